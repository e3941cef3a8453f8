/*
 * Keeps one regular file open, so that its size and content are read from the very file that was
 * checked, whatever its name leads to later. Hold comes first; the object then owns the descriptor
 * until Release, a move or the destructor.
 */
#include "platform/held_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "platform/linux/drive_mapping.h"
#include "platform/linux/windows_error_from_errno.h"
#include "platform/windows_errors.h"

namespace korvant::platform {

HeldFile::~HeldFile() {
  Release();
}

HeldFile::HeldFile(HeldFile&& other) noexcept : native_(std::exchange(other.native_, kNone)) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  // Without this check a move onto itself would close the descriptor it is meant to keep.
  if (this != &other) {
    Release();
    native_ = std::exchange(other.native_, kNone);
  }
  return *this;
}

// This host has no share modes: the descriptor keeps the file that was checked, but others who
// may write it still can.
std::uint32_t HeldFile::Hold(std::string_view path) {
  Release();
  const std::string host = HostPath(path).string();
  // O_NOFOLLOW makes a link as the last name fail with ELOOP; O_NONBLOCK keeps a FIFO from
  // blocking the open until the type check below refuses it.
  const int fd = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ELOOP ? kErrorAccessDenied : WindowsErrorFromErrno(errno);
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return kErrorAccessDenied;
  }
  native_ = fd;
  return kErrorSuccess;
}

void HeldFile::Release() {
  if (Held()) ::close(static_cast<int>(native_));
  native_ = kNone;
}

std::int64_t HeldFile::Size() const {
  struct stat status {};
  if (!Held() || ::fstat(static_cast<int>(native_), &status) != 0) return -1;
  return status.st_size;
}

std::int64_t HeldFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count) const {
  if (!Held() || offset < 0) return -1;
  for (;;) {
    // Fewer than `count` bytes may come back, and 0 at the end of the file.
    const ssize_t read = ::pread(static_cast<int>(native_), buffer, count, offset);
    if (read >= 0) return read;
    if (errno != EINTR) return -1;
  }
}

}  // namespace korvant::platform
