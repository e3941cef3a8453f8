#include <windows.h>

#include "platform/local_file.h"
#include "platform/windows_errors.h"

namespace korvant::platform {

// The archive writer's files: wide paths, so any name the file system holds can be read. Shared
// like OpenForRead: others may read the file meanwhile, and a file another program holds without
// sharing fails with 32.
bool LocalFileHandle::OpenHostFileForRead(const std::filesystem::path& file) {
  if (IsOpen()) Close();
  const HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    lastError_ = ::GetLastError();
    return false;
  }
  native_ = reinterpret_cast<std::intptr_t>(handle);
  lastError_ = kErrorSuccess;
  return true;
}

}  // namespace korvant::platform
