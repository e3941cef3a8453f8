/*
 * Wraps one Win32 file handle, stored as an integer, that can append but not overwrite. Open must
 * succeed before Append can write; while closed, Append fails and Size reports 0. Open first
 * closes an earlier handle, and Close does nothing when repeated, so the destructor calls it
 * unconditionally.
 */
#include "platform/append_only_file.h"

#include <windows.h>

namespace korvant::platform {

namespace {
HANDLE Native(std::intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}
}  // namespace

AppendOnlyFile::~AppendOnlyFile() {
  Close();
}

bool AppendOnlyFile::Open(const std::filesystem::path& file) {
  Close();
  // Appending only: every write lands at the end, whatever others appended. A reparse point at
  // the name is opened itself, not what it points to, and then refused.
  const HANDLE handle =
      ::CreateFileW(file.c_str(), FILE_APPEND_DATA | SYNCHRONIZE | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  // The attributes are read from the open handle, not from the path again, so what is checked is
  // the very object that later writes reach.
  if (!::GetFileInformationByHandle(handle, &information) ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
    ::CloseHandle(handle);
    return false;
  }
  native_ = reinterpret_cast<std::intptr_t>(handle);
  return true;
}

bool AppendOnlyFile::Append(std::string_view text) {
  if (!IsOpen()) return false;
  // Empty text succeeds without a system call, so it only tells whether the file is open.
  if (text.empty()) return true;
  DWORD written = 0;
  return ::WriteFile(Native(native_), text.data(), static_cast<DWORD>(text.size()), &written,
                     nullptr) &&
         written == text.size();
}

std::uint64_t AppendOnlyFile::Size() const {
  LARGE_INTEGER size{};
  if (!IsOpen() || !::GetFileSizeEx(Native(native_), &size)) return 0;
  return static_cast<std::uint64_t>(size.QuadPart);
}

void AppendOnlyFile::Close() {
  if (!IsOpen()) return;
  ::CloseHandle(Native(native_));
  native_ = kClosed;
}

}  // namespace korvant::platform
