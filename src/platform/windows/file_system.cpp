/*
 * Looks up, moves, deletes and lists files and folders through the ANSI Win32 calls. Each path is
 * first clipped by ClipBlanks and copied into a std::string, since a string_view need not end in
 * the NUL these calls want. Failures come back as false, as an empty list or, from the move, as a
 * Windows error code. Nothing is kept between calls, so an answer describes only the moment it was
 * asked for.
 */
#include "platform/file_system.h"

#include <windows.h>

#include "platform/windows_errors.h"
#include "shared/fixed_text.h"

namespace korvant::platform {
namespace {

// INVALID_FILE_ATTRIBUTES stands for every failure, so a missing path and one that cannot be
// queried look alike. For a link these are its own attributes, not its target's.
DWORD Attributes(std::string_view path) {
  return ::GetFileAttributesA(std::string(ClipBlanks(path)).c_str());
}

// FindFirstFile's handle is closed by FindClose, not CloseHandle.
class FindHandle {
 public:
  // Opening the search already fills `found` with the first entry, which must be used before Next
  // overwrites it.
  FindHandle(const std::string& pattern, WIN32_FIND_DATAA& found)
      : handle_(::FindFirstFileA(pattern.c_str(), &found)) {}
  ~FindHandle() {
    if (Valid()) ::FindClose(handle_);
  }
  // A copy would close the same search handle twice.
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool Next(WIN32_FIND_DATAA& found) { return ::FindNextFileA(handle_, &found) != FALSE; }

 private:
  HANDLE handle_;
};

}  // namespace

bool PathExists(std::string_view path) {
  return Attributes(path) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(std::string_view path) {
  const DWORD attributes = Attributes(path);
  // The failure value has every bit set, so without the first test a missing path would pass for a
  // folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsLink(std::string_view path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool RemoveFile(std::string_view path) {
  return ::DeleteFileA(std::string(ClipBlanks(path)).c_str()) != FALSE;
}

std::uint32_t MoveFileReplacing(std::string_view from, std::string_view to) {
  // Only files: MoveFileEx would move a whole folder too.
  if (IsFolder(from)) return kErrorAccessDenied;
  // Without MOVEFILE_COPY_ALLOWED a file is not moved to another volume; the call fails and its
  // error is returned.
  if (::MoveFileExA(std::string(ClipBlanks(from)).c_str(), std::string(ClipBlanks(to)).c_str(),
                    MOVEFILE_REPLACE_EXISTING)) {
    return kErrorSuccess;
  }
  return ::GetLastError();
}

bool MakeOrdinaryFile(std::string_view path) {
  const std::string name(ClipBlanks(path));
  const DWORD attributes = ::GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // Folders and links are refused before any attribute is changed.
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) return false;
  constexpr DWORD kSpecial =
      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  if ((attributes & kSpecial) == 0) return true;
  // The other attributes stay: read-only plus archive, 0x21, becomes 0x20.
  return ::SetFileAttributesA(name.c_str(), attributes & ~kSpecial) != FALSE;
}

bool RemoveEmptyFolder(std::string_view path) {
  return ::RemoveDirectoryA(std::string(ClipBlanks(path)).c_str()) != FALSE;
}

namespace {

// The names of a folder's entries, hidden and system ones left out, that have none of `without`
// and all of `with` among their attributes, in the order the file system lists them.
std::vector<std::string> ListEntries(std::string_view folder, DWORD without, DWORD with) {
  std::vector<std::string> names;
  std::string pattern(ClipBlanks(folder));
  // "C:\Data" and "C:\Data\" both become "C:\Data\*"; an empty folder name gives "*", the current
  // folder.
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA found{};
  FindHandle search(pattern, found);
  // A folder that cannot be searched gives the same empty list as one without matching entries.
  if (!search.Valid()) return names;
  const DWORD excluded = without | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  do {
    const std::string_view name = found.cFileName;
    if (name == "." || name == "..") continue;
    if ((found.dwFileAttributes & excluded) == 0 && (found.dwFileAttributes & with) == with) {
      names.emplace_back(name);
    }
  } while (search.Next(found));
  return names;
}

}  // namespace

std::vector<std::string> ListPlainFiles(std::string_view folder) {
  return ListEntries(folder, FILE_ATTRIBUTE_DIRECTORY, 0);
}

// A junction or symbolic link to a folder carries the directory attribute too, so it is listed;
// IsLink tells it apart.
std::vector<std::string> ListSubFolders(std::string_view folder) {
  return ListEntries(folder, 0, FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace korvant::platform
