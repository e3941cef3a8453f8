/*
 * Opens one file at a time through a Win32 handle kept as an integer in native_, then seeks,
 * measures, reads, writes and closes it. An open first closes the handle still held, so a failed
 * open leaves the object closed. Seek, Size, Read and Write share the handle's file pointer and
 * lastError_, and on a closed object they report kErrorInvalidHandle without calling Windows.
 */
#include "platform/local_file.h"

#include <windows.h>

#include <string>

#include "platform/windows_errors.h"
#include "shared/fixed_text.h"

// No buffering of our own: ReadFile and WriteFile move the handle's 64-bit file pointer, so a
// stream reads and writes past 4 GiB like anywhere else.

namespace korvant::platform {
namespace {

HANDLE AsHandle(std::intptr_t native) {
  return reinterpret_cast<HANDLE>(native);
}

// The handle, or INVALID_HANDLE_VALUE with the failure in `error`. Others may read the file
// meanwhile, never write it.
HANDLE OpenFile(std::string_view path, DWORD access, DWORD disposition, std::uint32_t& error) {
  const std::string name(ClipBlanks(path));
  const HANDLE file = ::CreateFileA(name.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  // CREATE_ALWAYS and OPEN_ALWAYS set ERROR_ALREADY_EXISTS even when they succeed on an existing
  // file, so the last error counts only without a handle.
  error = file == INVALID_HANDLE_VALUE ? ::GetLastError() : kErrorSuccess;
  return file;
}

}  // namespace

LocalFileHandle::~LocalFileHandle() {
  Close();
}

bool LocalFileHandle::OpenForRead(std::string_view path) {
  if (IsOpen()) Close();
  const HANDLE file = OpenFile(path, GENERIC_READ, OPEN_EXISTING, lastError_);
  if (file != INVALID_HANDLE_VALUE) native_ = reinterpret_cast<std::intptr_t>(file);
  return IsOpen();
}

bool LocalFileHandle::OpenForWrite(std::string_view path) {
  if (IsOpen()) Close();
  // CREATE_ALWAYS empties an existing file at once, before the first Write.
  const HANDLE file = OpenFile(path, GENERIC_WRITE, CREATE_ALWAYS, lastError_);
  if (file != INVALID_HANDLE_VALUE) native_ = reinterpret_cast<std::intptr_t>(file);
  return IsOpen();
}

bool LocalFileHandle::OpenForAppend(std::string_view path) {
  if (IsOpen()) Close();
  const HANDLE file = OpenFile(path, GENERIC_WRITE, OPEN_ALWAYS, lastError_);
  if (file == INVALID_HANDLE_VALUE) return false;
  native_ = reinterpret_cast<std::intptr_t>(file);
  // The pointer moves to the end only here: a later Seek makes the next Write overwrite from
  // there.
  if (!::SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_END)) {
    // Saved first, because Close puts its own result in lastError_.
    const std::uint32_t error = ::GetLastError();
    Close();
    lastError_ = error;
    return false;
  }
  return true;
}

// Counts from the file's start; a position past the end is accepted, a negative one fails.
bool LocalFileHandle::Seek(std::int64_t offset) {
  LARGE_INTEGER position{};
  position.QuadPart = offset;
  const bool moved =
      IsOpen() && ::SetFilePointerEx(AsHandle(native_), position, nullptr, FILE_BEGIN);
  lastError_ = moved ? kErrorSuccess : IsOpen() ? ::GetLastError() : kErrorInvalidHandle;
  return moved;
}

bool LocalFileHandle::Size(std::int64_t& size) {
  LARGE_INTEGER length{};
  const bool known = IsOpen() && ::GetFileSizeEx(AsHandle(native_), &length);
  size = known ? length.QuadPart : 0;
  lastError_ = known ? kErrorSuccess : IsOpen() ? ::GetLastError() : kErrorInvalidHandle;
  return known;
}

// The end of the file is a success with bytesRead 0: reading 100 bytes in blocks of 64 gives 64,
// 36, then 0.
bool LocalFileHandle::Read(void* buffer, std::uint32_t count, std::uint32_t& bytesRead) {
  DWORD got = 0;
  const bool read = IsOpen() && ::ReadFile(AsHandle(native_), buffer, count, &got, nullptr);
  bytesRead = got;
  lastError_ = read ? kErrorSuccess : IsOpen() ? ::GetLastError() : kErrorInvalidHandle;
  return read;
}

bool LocalFileHandle::Write(const void* buffer, std::uint32_t count, std::uint32_t& bytesWritten) {
  DWORD put = 0;
  const bool written = IsOpen() && ::WriteFile(AsHandle(native_), buffer, count, &put, nullptr);
  bytesWritten = put;
  lastError_ = written ? kErrorSuccess : IsOpen() ? ::GetLastError() : kErrorInvalidHandle;
  return written;
}

bool LocalFileHandle::Close() {
  // Closing twice is harmless and leaves lastError_ as it was.
  if (!IsOpen()) return true;
  const HANDLE file = AsHandle(native_);
  // A handle whose closing failed is not used again: it may already name another object.
  native_ = kClosed;
  const bool closed = ::CloseHandle(file) != FALSE;
  lastError_ = closed ? kErrorSuccess : ::GetLastError();
  return closed;
}

}  // namespace korvant::platform
