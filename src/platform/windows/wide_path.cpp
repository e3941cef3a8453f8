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

}  // namespace korvant::platform
