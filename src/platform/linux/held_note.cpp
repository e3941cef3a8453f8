/*
 * Keeps a small text file that is locked for as long as its writer holds it. Write opens, checks,
 * locks and fills the file, in that order; Remove deletes it, while LetGo and the destructor leave
 * it on disk.
 */
#include "platform/held_note.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/linux/drive_mapping.h"
#include "platform/linux/file_descriptor.h"

namespace korvant::platform {

HeldNote::~HeldNote() {
  LetGo();
}

bool HeldNote::Write(std::string_view path, std::string_view text) {
  LetGo();
  const std::string host = HostPath(path).string();
  FileDescriptor fd(
      ::open(host.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
  struct stat status {};
  if (!fd.Valid() || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  // Another run's note is left to it.
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return false;
  // Emptied only once the lock is held: O_TRUNC in the open would wipe a note that another run
  // still holds.
  if (::ftruncate(fd.Get(), 0) != 0 ||
      ::pwrite(fd.Get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    return false;
  }
  native_ = fd.Release();
  path_ = host;
  return true;
}

void HeldNote::Remove() {
  if (!Held()) return;
  // Only the file we hold goes: a name that leads elsewhere now is not ours.
  struct stat ours {};
  struct stat there {};
  if (::fstat(static_cast<int>(native_), &ours) == 0 && ::lstat(path_.c_str(), &there) == 0 &&
      ours.st_dev == there.st_dev && ours.st_ino == there.st_ino) {
    ::unlink(path_.c_str());
  }
  LetGo();
}

// Closing the descriptor also gives up the lock, which is why Remove unlinks the file before it
// comes here.
void HeldNote::LetGo() {
  if (Held()) ::close(static_cast<int>(native_));
  native_ = kNone;
  path_.clear();
}

}  // namespace korvant::platform
