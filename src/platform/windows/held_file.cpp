/*
 * Holds one file open by its handle and reads its size and its bytes at a given offset. Hold must
 * succeed first; until then, and after Release, Size and ReadAt answer -1. Moving hands the handle
 * over and leaves kNone behind, so just one object closes it.
 */
#include "platform/held_file.h"

#include <windows.h>

#include <string>
#include <utility>

#include "platform/windows_errors.h"
#include "shared/fixed_text.h"

namespace korvant::platform {
namespace {

HANDLE AsHandle(std::intptr_t native) {
  return reinterpret_cast<HANDLE>(native);
}

}  // namespace

HeldFile::~HeldFile() {
  Release();
}

HeldFile::HeldFile(HeldFile&& other) noexcept : native_(std::exchange(other.native_, kNone)) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  // Moving onto itself would otherwise close the very handle it is meant to keep.
  if (this != &other) {
    Release();
    native_ = std::exchange(other.native_, kNone);
  }
  return *this;
}

std::uint32_t HeldFile::Hold(std::string_view path) {
  // The earlier file is let go first, so a failed Hold leaves nothing held.
  Release();
  const std::string name(ClipBlanks(path));
  // The link itself is opened, never what it leads to; others may only read the file while we
  // hold it.
  const HANDLE file =
      ::CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ::GetLastError();
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(file, &information) ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
          0) {
    ::CloseHandle(file);
    return kErrorAccessDenied;
  }
  native_ = reinterpret_cast<std::intptr_t>(file);
  return kErrorSuccess;
}

void HeldFile::Release() {
  if (Held()) ::CloseHandle(AsHandle(native_));
  // Makes a second Release, such as the destructor's, do nothing.
  native_ = kNone;
}

std::int64_t HeldFile::Size() const {
  LARGE_INTEGER size{};
  if (!Held() || !::GetFileSizeEx(AsHandle(native_), &size)) return -1;
  return size.QuadPart;
}

std::int64_t HeldFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count) const {
  if (!Held() || offset < 0) return -1;
  // The offset travels with each read, so reads need no order among them. It is split into halves:
  // 0x100000005 gives Offset 5 and OffsetHigh 1.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  // One call reads at most 1 GiB; for more, the caller goes on from the count returned.
  const DWORD wanted = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
  DWORD read = 0;
  if (!::ReadFile(AsHandle(native_), buffer, wanted, &read, &at)) {
    // A read starting at or past the end fails with this code and counts as 0 bytes, apart from a
    // real failure's -1.
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }
  return read;
}

}  // namespace korvant::platform
