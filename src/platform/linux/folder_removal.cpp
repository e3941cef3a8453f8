/*
 * Empties and removes folders relative to open descriptors, so that renaming a parent midway does
 * not redirect the work. RemoveInsideFolder takes the whole list of names first and then removes
 * entry by entry; RemoveEntry passes a folder on to RemoveFolderAt, which calls RemoveInsideFolder
 * again. Each level of nesting keeps one more descriptor open.
 */
#include "platform/linux/folder_removal.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/folder_removal_cue.h"
#include "platform/linux/file_descriptor.h"

namespace korvant::platform {
namespace {

std::vector<std::string> EntryNames(int folder) {
  std::vector<std::string> names;
  // The stream gets a descriptor of its own, because closedir closes it while the caller still
  // needs `folder`.
  const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return names;
  DIR* const stream = ::fdopendir(listed);
  if (stream == nullptr) {
    ::close(listed);
    return names;
  }
  while (const dirent* entry = ::readdir(stream)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(stream);
  return names;
}

// An entry that unlink refuses as a folder is opened as one, never through a link.
bool RemoveEntry(int folder, const char* name) {
  if (::unlinkat(folder, name, 0) == 0) return true;
  if (errno != EISDIR && errno != EPERM) return false;
  return RemoveFolderAt(folder, name);
}

}  // namespace

bool RemoveInsideFolder(int folder) {
  const std::vector<std::string> names = EntryNames(folder);
  RunFolderListedCue();
  bool removed = true;
  // The removal stands before `&& removed`, so one entry that stays does not keep the rest from
  // being tried.
  for (const std::string& name : names) removed = RemoveEntry(folder, name.c_str()) && removed;
  return removed;
}

bool RemoveFolderAt(int parent, const char* name) {
  FileDescriptor folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.Valid()) return false;
  // A folder without write permission goes too, as Windows removes read-only items.
  struct stat status {};
  if (::fstat(folder.Get(), &status) == 0 && (status.st_mode & S_IWUSR) == 0) {
    ::fchmod(folder.Get(), status.st_mode | S_IWUSR | S_IXUSR);
  }
  const bool inside = RemoveInsideFolder(folder.Get());
  return inside && ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

}  // namespace korvant::platform
