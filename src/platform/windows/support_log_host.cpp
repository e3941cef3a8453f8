/*
 * Asks Windows for the user's local data folder and turns wide paths and the local clock into
 * narrow text; the functions share no state and need no order of calls.
 */
#include "platform/support_log_host.h"

#include <windows.h>
// After windows.h.
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>

namespace korvant::platform {

std::optional<std::filesystem::path> SupportLogBaseFolder() {
  // %LOCALAPPDATA%: the user's own, not roaming with the profile.
  PWSTR folder = nullptr;
  std::optional<std::filesystem::path> found;
  // On failure the result stays empty instead of holding an empty path; the buffer is freed either
  // way, as CoTaskMemFree accepts null.
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder))) {
    found = std::filesystem::path(folder);
  }
  ::CoTaskMemFree(folder);
  return found;
}

std::filesystem::path SupportLogFolderName() {
  return L"Korvant";
}

std::string ShownPath(const std::filesystem::path& path) {
  // The messages are Windows-1252; a letter without a form there shows as "?".
  const std::wstring wide = path.wstring();
  // This call only measures. Passing the explicit size keeps the terminating NUL out of the count;
  // an empty path gives 0 and so an empty string.
  const int length = ::WideCharToMultiByte(1252, 0, wide.c_str(), static_cast<int>(wide.size()),
                                           nullptr, 0, "?", nullptr);
  std::string shown(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  ::WideCharToMultiByte(1252, 0, wide.c_str(), static_cast<int>(wide.size()), shown.data(), length,
                        "?", nullptr);
  return shown;
}

std::string LocalTimestamp() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  char text[64];
  // Zero padding keeps the width fixed: 23 characters plus the NUL for a four-digit year.
  std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u.%03u", now.wYear, now.wMonth,
                now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
  return text;
}

}  // namespace korvant::platform
