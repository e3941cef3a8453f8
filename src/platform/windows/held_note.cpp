#include "platform/held_note.h"

#include <windows.h>

#include "platform/windows/owned_handle.h"
#include "platform/windows/wide_path.h"

namespace korvant::platform {

HeldNote::~HeldNote() {
  LetGo();
}

bool HeldNote::Write(std::string_view path, std::string_view text) {
  LetGo();
  // The name itself is opened, never what a link there leads to; others may only read it while
  // it is held.
  OwnedHandle file(::CreateFileW(LongWidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                 FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.Valid()) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(file.Get(), &information) ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
          0) {
    return false;
  }
  DWORD written = 0;
  if (!::SetEndOfFile(file.Get()) ||
      !::WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
      written != text.size()) {
    return false;
  }
  native_ = reinterpret_cast<std::intptr_t>(file.Release());
  return true;
}

void HeldNote::Remove() {
  if (!Held()) return;
  // Through the handle: the file held goes, whatever its name leads to now.
  FILE_DISPOSITION_INFO disposition{TRUE};
  ::SetFileInformationByHandle(reinterpret_cast<HANDLE>(native_), FileDispositionInfo, &disposition,
                               sizeof(disposition));
  LetGo();
}

void HeldNote::LetGo() {
  if (Held()) ::CloseHandle(reinterpret_cast<HANDLE>(native_));
  native_ = kNone;
  path_.clear();
}

}  // namespace korvant::platform
