#include "platform/environment.h"

#include <windows.h>

#include <vector>

namespace korvant::platform {

std::optional<std::string> EnvironmentValue(std::string_view name) {
  const std::string key(name);
  std::vector<char> buffer(256);
  for (;;) {
    // 0 is both "not set" and an empty value; only the error code tells them apart.
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length =
        ::GetEnvironmentVariableA(key.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // Too small: the length asked for counts the terminating NUL.
    if (length >= buffer.size()) {
      buffer.resize(length);
      continue;
    }
    return std::string(buffer.data(), length);
  }
}

}  // namespace korvant::platform
