#include "platform/file_system.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/linux/drive_mapping.h"
#include "platform/linux/file_descriptor.h"
#include "platform/linux/folder_removal.h"
#include "platform/linux/windows_error_from_errno.h"
#include "platform/windows_errors.h"
#include "shared/windows1252.h"

namespace korvant::platform {
namespace fs = std::filesystem;

bool PathExists(std::string_view path) {
  std::error_code error;
  return fs::exists(HostPath(path), error);
}

bool IsFolder(std::string_view path) {
  std::error_code error;
  return fs::is_directory(HostPath(path), error);
}

bool IsLink(std::string_view path) {
  std::error_code error;
  return fs::is_symlink(fs::symlink_status(HostPath(path), error));
}

bool RemoveFile(std::string_view path) {
  const fs::path host = HostPath(path);
  std::error_code error;
  if (fs::is_directory(fs::symlink_status(host, error))) return false;
  return ::unlink(host.c_str()) == 0;
}

std::uint32_t MoveFileReplacing(std::string_view from, std::string_view to) {
  const fs::path source = HostPath(from);
  std::error_code error;
  if (fs::is_directory(fs::symlink_status(source, error))) return kErrorAccessDenied;
  if (::rename(source.c_str(), HostPath(to).c_str()) != 0) return WindowsErrorFromErrno(errno);
  return 0;
}

bool MakeOrdinaryFile(std::string_view path) {
  const fs::path host = HostPath(path);
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(host, error))) return false;
  fs::permissions(host, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add,
                  error);
  return !error;
}

bool RemoveEmptyFolder(std::string_view path) {
  return ::rmdir(HostPath(path).c_str()) == 0;
}

bool RemoveFolderTree(std::string_view path) {
  // Relative to the parent, never through a link: not at its last name, nor at any depth, nor
  // where an entry becomes a link after its folder was listed.
  const fs::path host = HostPath(path);
  fs::path parent = host.parent_path();
  std::string name = host.filename().string();
  if (name.empty() || name == ".") {
    // A path that ends in a separator, or a held folder's own path.
    std::error_code error;
    const fs::path where = fs::read_symlink(host.parent_path(), error);
    if (error && name == ".") return false;
    const fs::path folder = error ? host.parent_path() : where;
    parent = folder.parent_path();
    name = folder.filename().string();
  }
  const FileDescriptor parentFolder(
      ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return parentFolder.Valid() && RemoveFolderAt(parentFolder.Get(), name.c_str());
}

namespace {

// The names of a folder's entries that pass `keep`, as Windows lists them: a leading dot is this
// host's hidden attribute, and NTFS lists a folder in the order of its names, letter case ignored.
template <typename Keep>
std::vector<std::string> ListEntries(std::string_view folder, Keep keep) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(HostPath(folder), error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    if (!keep(*it)) continue;
    names.push_back(Utf8ToWindows1252(name));
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return UpperCase1252(a) < UpperCase1252(b);
  });
  return names;
}

}  // namespace

std::vector<std::string> ListPlainFiles(std::string_view folder) {
  // Sockets, devices and folders are no plain files.
  return ListEntries(folder, [](const fs::directory_entry& entry) {
    std::error_code error;
    return entry.is_regular_file(error);
  });
}

std::vector<std::string> ListSubFolders(std::string_view folder) {
  return ListEntries(folder, [](const fs::directory_entry& entry) {
    std::error_code error;
    return entry.is_directory(error);
  });
}

}  // namespace korvant::platform
