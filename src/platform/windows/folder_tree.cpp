#include <windows.h>

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "shared/fixed_text.h"

namespace korvant::platform {
namespace {

struct Entry {
  std::string path;
  DWORD attributes = 0;
};

// The entries of a folder, listed before anything of it is removed.
std::vector<Entry> Entries(const std::string& folder) {
  std::vector<Entry> entries;
  WIN32_FIND_DATAA found{};
  const HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..")
      entries.push_back({folder + "\\" + name, found.dwFileAttributes});
  } while (::FindNextFileA(search, &found));
  ::FindClose(search);
  return entries;
}

bool RemoveEntry(const Entry& entry);

bool RemoveFolder(const std::string& folder) {
  bool removed = true;
  for (const Entry& entry : Entries(folder)) removed = RemoveEntry(entry) && removed;
  return removed && ::RemoveDirectoryA(folder.c_str()) != FALSE;
}

bool RemoveEntry(const Entry& entry) {
  // Read-only items go too, as the shell's delete without confirmation removes them.
  if ((entry.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    ::SetFileAttributesA(entry.path.c_str(), entry.attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return ::DeleteFileA(entry.path.c_str()) != FALSE;
  }
  // A link to a folder (junction or symbolic link) is removed itself; what it leads to stays.
  if ((entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return ::RemoveDirectoryA(entry.path.c_str()) != FALSE;
  }
  return RemoveFolder(entry.path);
}

}  // namespace

bool RemoveFolderTree(std::string_view path) {
  std::string folder(ClipBlanks(path));
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  const DWORD attributes = ::GetFileAttributesA(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return false;
  }
  return RemoveEntry({folder, attributes});
}

}  // namespace korvant::platform
