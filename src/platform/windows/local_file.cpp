#include "platform/local_file.h"

#include <windows.h>

#include <string>

#include "platform/windows_errors.h"
#include "shared/fixed_text.h"

// Files are opened without buffering of our own: ReadFile and WriteFile move the handle's 64-bit
// file pointer, so a stream reads and writes past 4 GiB like anywhere else.

namespace korvant::platform {
namespace {

HANDLE AsHandle(std::intptr_t native) {
  return reinterpret_cast<HANDLE>(native);
}

}  // namespace

LocalFileHandle::~LocalFileHandle() {
  Close();
}

bool LocalFileHandle::OpenForRead(std::string_view path) {
  if (IsOpen()) Close();
  const std::string name(ClipBlanks(path));
  const HANDLE file = ::CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    lastError_ = ::GetLastError();
    return false;
  }
  native_ = reinterpret_cast<std::intptr_t>(file);
  lastError_ = kErrorSuccess;
  return true;
}

bool LocalFileHandle::OpenForWrite(std::string_view path) {
  if (IsOpen()) Close();
  const std::string name(ClipBlanks(path));
  const HANDLE file = ::CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    lastError_ = ::GetLastError();
    return false;
  }
  native_ = reinterpret_cast<std::intptr_t>(file);
  lastError_ = kErrorSuccess;
  return true;
}

bool LocalFileHandle::Read(void* buffer, std::uint32_t count, std::uint32_t& bytesRead) {
  bytesRead = 0;
  if (!IsOpen()) {
    lastError_ = kErrorInvalidHandle;
    return false;
  }
  DWORD got = 0;
  if (!::ReadFile(AsHandle(native_), buffer, count, &got, nullptr)) {
    lastError_ = ::GetLastError();
    bytesRead = got;
    return false;
  }
  bytesRead = got;
  lastError_ = kErrorSuccess;
  return true;
}

bool LocalFileHandle::Write(const void* buffer, std::uint32_t count, std::uint32_t& bytesWritten) {
  bytesWritten = 0;
  if (!IsOpen()) {
    lastError_ = kErrorInvalidHandle;
    return false;
  }
  DWORD put = 0;
  if (!::WriteFile(AsHandle(native_), buffer, count, &put, nullptr)) {
    lastError_ = ::GetLastError();
    bytesWritten = put;
    return false;
  }
  bytesWritten = put;
  lastError_ = kErrorSuccess;
  return true;
}

bool LocalFileHandle::Close() {
  if (!IsOpen()) return true;
  const HANDLE file = AsHandle(native_);
  // A handle whose closing failed is not used again: it may already name another object.
  native_ = kClosed;
  if (!::CloseHandle(file)) {
    lastError_ = ::GetLastError();
    return false;
  }
  lastError_ = kErrorSuccess;
  return true;
}

}  // namespace korvant::platform
