#pragma once

#include <filesystem>
#include <string_view>

namespace korvant::platform {

// A path as the ANSI functions take it (the program's Windows-1252 text on the workstations) as
// the wide path std::filesystem and the wide functions take, so both name the same file.
std::filesystem::path WidePath(std::string_view ansiPath);

}  // namespace korvant::platform
