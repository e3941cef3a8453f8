#include "platform/held_folder.h"

#include <windows.h>

#include <string>
#include <utility>

#include "platform/windows/folder_removal.h"
#include "platform/windows/wide_path.h"
#include "platform/windows_errors.h"
#include "shared/fixed_text.h"

namespace korvant::platform {
namespace {

HANDLE AsHandle(std::intptr_t native) {
  return reinterpret_cast<HANDLE>(native);
}

// The folder itself, held without delete sharing: nobody else may rename or remove it, nor put
// anything in its place. Not opened for deletion: other programs (the shell's copy, PowerShell)
// open the folder too, some of them without delete sharing. 0 or the Windows error code.
std::uint32_t OpenHeld(const std::string& path, std::intptr_t& native) {
  const HANDLE folder = OpenEntryItself(LongWidePath(path).wstring(), false);
  if (folder == INVALID_HANDLE_VALUE) return ::GetLastError();
  const DWORD attributes = AttributesOf(folder);
  std::uint32_t refused = kErrorSuccess;
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    refused = ::GetLastError();
  } else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    refused = kErrorAccessDenied;
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    refused = kErrorDirectory;
  }
  if (refused != kErrorSuccess) {
    ::CloseHandle(folder);
    return refused;
  }
  native = reinterpret_cast<std::intptr_t>(folder);
  return kErrorSuccess;
}

}  // namespace

// Makes the folder when `make` and it is missing, then holds it by `path`.
std::uint32_t HeldFolder::HoldAt(const std::string& windowsPath, bool make) {
  if (make && !::CreateDirectoryW(LongWidePath(windowsPath).c_str(), nullptr) &&
      ::GetLastError() != ERROR_ALREADY_EXISTS) {
    return ::GetLastError();
  }
  const std::uint32_t opened = OpenHeld(windowsPath, native_);
  if (opened == kErrorSuccess) path_ = windowsPath;
  return opened;
}

void HeldFolder::Release() {
  if (Held()) ::CloseHandle(AsHandle(native_));
  native_ = kNone;
  path_.clear();
}

bool HeldFolder::RemoveContents() const {
  return Held() && RemoveInsideFolder(AsHandle(native_), LongWidePath(path_).wstring());
}

bool HeldFolder::RemoveIfEmpty() {
  if (!Held()) return false;
  // Let go first: the hold shares no deletion, not even with this program. Whatever has its name
  // in the held "C:\\Korvant" the moment after is removed only when it is an empty folder or a
  // link itself, never what a link leads to.
  const std::string path = path_;
  Release();
  return ::RemoveDirectoryW(LongWidePath(path).c_str()) != FALSE;
}

}  // namespace korvant::platform
