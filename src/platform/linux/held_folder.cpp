#include "platform/held_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

#include "platform/linux/drive_mapping.h"
#include "platform/linux/file_descriptor.h"
#include "platform/linux/folder_removal.h"
#include "platform/linux/windows_error_from_errno.h"
#include "platform/windows_errors.h"
#include "shared/fixed_text.h"

namespace korvant::platform {
namespace fs = std::filesystem;
namespace {

// Opens the folder `name` of `parent` without following a link; the descriptor, or -Windows code.
int OpenFolderAt(int parent, const std::string& name) {
  const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return fd;
  const int opened = errno;
  struct stat status {};
  if (::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(status.st_mode)) return -static_cast<int>(kErrorAccessDenied);
    if (!S_ISDIR(status.st_mode)) return -static_cast<int>(kErrorDirectory);
  }
  return -static_cast<int>(WindowsErrorFromErrno(opened));
}

}  // namespace

// The parent is reached by the mapped path, so a held parent is reached through its descriptor.
std::uint32_t HeldFolder::HoldAt(const std::string& windowsPath, bool make) {
  const fs::path host = HostPath(windowsPath);
  // The last name as this host spells it (the same letters in another case, if there is one).
  const std::string name = host.filename().string();
  FileDescriptor parent(::open(host.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.Valid()) return WindowsErrorFromErrno(errno);
  if (make && ::mkdirat(parent.Get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
    return WindowsErrorFromErrno(errno);
  }
  const int fd = OpenFolderAt(parent.Get(), name);
  if (fd < 0) return static_cast<std::uint32_t>(-fd);
  native_ = fd;
  path_ = windowsPath;
  RegisterHeldFolder(path_, fd);
  return kErrorSuccess;
}

void HeldFolder::Release() {
  if (Held()) {
    ForgetHeldFolder(static_cast<int>(native_));
    ::close(static_cast<int>(native_));
  }
  native_ = kNone;
  path_.clear();
}

bool HeldFolder::RemoveContents() const {
  return Held() && RemoveInsideFolder(static_cast<int>(native_));
}

bool HeldFolder::RemoveIfEmpty() {
  if (!Held()) return false;
  // Removed by its name where it is now, and only while that name is still this folder.
  std::error_code error;
  const fs::path where =
      fs::read_symlink("/proc/self/fd/" + std::to_string(static_cast<int>(native_)), error);
  FileDescriptor parent(
      error ? -1 : ::open(where.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const std::string name = where.filename().string();
  struct stat held {};
  struct stat named {};
  const bool removed = parent.Valid() && ::fstat(static_cast<int>(native_), &held) == 0 &&
                       ::fstatat(parent.Get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                       held.st_dev == named.st_dev && held.st_ino == named.st_ino &&
                       ::unlinkat(parent.Get(), name.c_str(), AT_REMOVEDIR) == 0;
  Release();
  return removed;
}

}  // namespace korvant::platform
