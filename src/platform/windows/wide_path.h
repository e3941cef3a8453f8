#pragma once

#include <filesystem>
#include <string_view>

namespace korvant::platform {

// A path as the ANSI functions take it (the program's Windows-1252 text on the workstations) as
// the wide path std::filesystem and the wide functions take, so both name the same file.
std::filesystem::path WidePath(std::string_view ansiPath);

// The same path in the form that reaches past MAX_PATH (260 characters): made absolute, "." and
// ".." resolved, then "\\?\C:\..." or "\\?\UNC\server\share\...". For the wide functions only;
// std::filesystem's status calls go through the C runtime, which refuses such names.
std::filesystem::path LongWidePath(std::string_view ansiPath);

}  // namespace korvant::platform
