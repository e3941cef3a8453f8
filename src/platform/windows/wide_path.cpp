#include "platform/windows/wide_path.h"

#include <windows.h>

#include <string>

namespace korvant::platform {

std::filesystem::path WidePath(std::string_view ansiPath) {
  if (ansiPath.empty()) return {};
  // The code page the ANSI functions convert with, so a name means what CreateFileA makes of it.
  const int size = static_cast<int>(ansiPath.size());
  const int length = ::MultiByteToWideChar(CP_ACP, 0, ansiPath.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, ansiPath.data(), size, wide.data(), length);
  return std::filesystem::path(std::move(wide));
}

std::filesystem::path LongWidePath(std::string_view ansiPath) {
  const std::wstring wide = WidePath(ansiPath).native();
  if (wide.empty()) return {};
  // Already in that form ("\\?\", or a device's "\\.\"): nothing to resolve.
  if (wide.rfind(L"\\\\?\\", 0) == 0 || wide.rfind(L"\\\\.\\", 0) == 0) return wide;
  // Names after "\\?\" are taken as they stand: "/", "." and ".." must be resolved first, which
  // GetFullPathNameW does for a text of any length.
  const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return wide;
  full.resize(length);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace korvant::platform
