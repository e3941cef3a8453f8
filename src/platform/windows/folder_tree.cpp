#include <windows.h>

#include <string>

#include "platform/file_system.h"
#include "platform/windows/folder_removal.h"
#include "platform/windows/owned_handle.h"
#include "platform/windows/wide_path.h"
#include "shared/fixed_text.h"

namespace korvant::platform {

bool RemoveFolderTree(std::string_view path) {
  std::string folder(ClipBlanks(path));
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  const std::wstring wide = LongWidePath(folder).wstring();
  // The folder itself, never a link in its place; held while it is emptied, then deleted through
  // its handle.
  const OwnedHandle held(OpenEntryItself(wide, true));
  if (!held.Valid()) return false;
  const DWORD attributes = AttributesOf(held.Get());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return false;
  }
  ClearReadOnly(held.Get(), attributes);
  return RemoveInsideFolder(held.Get(), wide) && DeleteWhenClosed(held.Get());
}

}  // namespace korvant::platform
