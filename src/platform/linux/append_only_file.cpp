/*
 * Appends text to a plain file through one descriptor, which Open replaces and Close or the
 * destructor gives up.
 */
#include "platform/append_only_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvant::platform {

AppendOnlyFile::~AppendOnlyFile() {
  Close();
}

bool AppendOnlyFile::Open(const std::filesystem::path& file) {
  Close();
  // O_NOFOLLOW refuses a link as the last name, and O_APPEND puts each write at the current end,
  // even when another process appends too.
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat status {};
  // Asked of the open descriptor, not the name, so the file checked is the file written.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return false;
  }
  native_ = fd;
  return true;
}

bool AppendOnlyFile::Append(std::string_view text) {
  if (!IsOpen()) return false;
  if (text.empty()) return true;
  ssize_t written;
  do {
    written = ::write(static_cast<int>(native_), text.data(), text.size());
  } while (written < 0 && errno == EINTR);
  // A short write counts as a failure, though its bytes stay in the file.
  return written == static_cast<ssize_t>(text.size());
}

std::uint64_t AppendOnlyFile::Size() const {
  struct stat status {};
  if (!IsOpen() || ::fstat(static_cast<int>(native_), &status) != 0) return 0;
  return static_cast<std::uint64_t>(status.st_size);
}

void AppendOnlyFile::Close() {
  if (!IsOpen()) return;
  ::close(static_cast<int>(native_));
  native_ = kClosed;
}

}  // namespace korvant::platform
