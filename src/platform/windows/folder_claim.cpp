#include "platform/folder_claim.h"

#include <windows.h>

#include <string>

#include "platform/windows/wide_path.h"
#include "platform/windows_errors.h"
#include "shared/fixed_text.h"

namespace korvant::platform {

FolderClaim::~FolderClaim() {
  Release();
}

// Opened without any sharing: while this handle is open every other open of the file fails with
// a sharing violation, and Windows closes it when the process ends, removing the file with it.
std::uint32_t FolderClaim::Take(const HeldFolder& parent, std::string_view name) {
  Release();
  if (!parent.Held()) return kErrorInvalidHandle;
  const std::string path = parent.Path() + "\\" + std::string(ClipBlanks(name));
  const HANDLE file = ::CreateFileW(
      LongWidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ::GetLastError();
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(file, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A link of that name is no claim: it goes itself as the handle closes, never what it leads to.
    ::CloseHandle(file);
    return kErrorAccessDenied;
  }
  native_ = reinterpret_cast<std::intptr_t>(file);
  path_ = path;
  return kErrorSuccess;
}

void FolderClaim::Release() {
  if (Held()) ::CloseHandle(reinterpret_cast<HANDLE>(native_));
  native_ = kNone;
  path_.clear();
}

}  // namespace korvant::platform
