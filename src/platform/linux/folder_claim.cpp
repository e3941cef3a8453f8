#include "platform/folder_claim.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/linux/drive_mapping.h"
#include "platform/linux/file_descriptor.h"
#include "platform/linux/windows_error_from_errno.h"
#include "platform/windows_errors.h"
#include "shared/fixed_text.h"

namespace korvant::platform {
namespace {

// A lock taken on a file that was removed and made anew meanwhile (its last holder letting it go)
// claims nothing: the name must still be the locked file.
bool StillNamed(int fd, const std::string& path) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

FolderClaim::~FolderClaim() {
  Release();
}

std::uint32_t FolderClaim::Take(const HeldFolder& parent, std::string_view name) {
  Release();
  if (!parent.Held()) return kErrorInvalidHandle;
  const std::string path = HostPath(parent.Path() + "\\" + std::string(ClipBlanks(name))).string();
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Every user's run may need to claim it: readable and writable by all, as the folder is.
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.Valid()) {
      return errno == ELOOP ? kErrorAccessDenied : WindowsErrorFromErrno(errno);
    }
    ::fchmod(fd.Get(), 0666);  // whatever the umask left
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
      return errno == EWOULDBLOCK ? kErrorSharingViolation : WindowsErrorFromErrno(errno);
    }
    if (!StillNamed(fd.Get(), path)) continue;
    native_ = fd.Release();
    path_ = path;
    return kErrorSuccess;
  }
  return kErrorSharingViolation;
}

void FolderClaim::Release() {
  if (!Held()) return;
  // Removed while still locked, so nobody can take the old file for a live claim.
  if (StillNamed(static_cast<int>(native_), path_)) ::unlink(path_.c_str());
  ::close(static_cast<int>(native_));
  native_ = kNone;
  path_.clear();
}

}  // namespace korvant::platform
