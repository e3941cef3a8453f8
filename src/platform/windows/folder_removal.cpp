#include "platform/windows/folder_removal.h"

#include <vector>

#include "platform/folder_removal_cue.h"
#include "platform/windows/owned_handle.h"

namespace korvant::platform {
namespace {

// The names in the open folder, read through its own handle: a second open of the folder by its
// name could meet another folder, and would be refused while this one is held for deletion.
// False when the folder cannot be listed to its end.
bool EntryNames(HANDLE folder, std::vector<std::wstring>& names) {
  alignas(8) unsigned char buffer[16 * 1024];
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  while (::GetFileInformationByHandleEx(folder, kind, buffer, sizeof buffer)) {
    kind = FileIdBothDirectoryInfo;
    for (std::size_t offset = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + offset);
      const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(WCHAR));
      if (name != L"." && name != L"..") names.push_back(name);
      if (entry->NextEntryOffset == 0) break;
      offset += entry->NextEntryOffset;
    }
  }
  return ::GetLastError() == ERROR_NO_MORE_FILES;
}

bool RemoveEntry(const std::wstring& path) {
  const OwnedHandle entry(OpenEntryItself(path, true));
  if (!entry.Valid()) return false;
  const DWORD attributes = AttributesOf(entry.Get());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  ClearReadOnly(entry.Get(), attributes);
  // A link (junction, symbolic link) goes itself; only a real folder is emptied first.
  const bool realFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                          (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  if (realFolder && !RemoveInsideFolder(entry.Get(), path)) return false;
  return DeleteWhenClosed(entry.Get());
}

}  // namespace

HANDLE OpenEntryItself(const std::wstring& path, bool forDeletion) {
  const DWORD access = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE |
                       (forDeletion ? DELETE | FILE_WRITE_ATTRIBUTES : 0);
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                       nullptr);
}

DWORD AttributesOf(HANDLE entry) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &tag, sizeof tag)) {
    return INVALID_FILE_ATTRIBUTES;
  }
  return tag.FileAttributes;
}

void ClearReadOnly(HANDLE entry, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return;
  FILE_BASIC_INFO basic{};  // times of 0 stay as they are
  basic.FileAttributes = attributes & ~FILE_ATTRIBUTE_READONLY;
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  ::SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic);
}

bool DeleteWhenClosed(HANDLE entry) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  return ::SetFileInformationByHandle(entry, FileDispositionInfo, &disposition,
                                      sizeof disposition) != FALSE;
}

bool RemoveInsideFolder(HANDLE folder, const std::wstring& path) {
  std::vector<std::wstring> names;
  if (!EntryNames(folder, names)) return false;
  RunFolderListedCue();
  bool removed = true;
  for (const std::wstring& name : names) removed = RemoveEntry(path + L"\\" + name) && removed;
  return removed;
}

}  // namespace korvant::platform
