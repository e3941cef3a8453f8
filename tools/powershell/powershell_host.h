#pragma once

#include <ctime>
#include <filesystem>
#include <string_view>

namespace korvant::powershell {

// Where the stand-in meets its host's files; one implementation per host (powershell_host_*.cpp).
// Paths come as PowerShell gets them: Windows paths in Windows-1252.

// The file or folder a Windows path names on this host.
std::filesystem::path HostPath(std::string_view windowsPath);

// Creates, or truncates, a file an archive entry is expanded into (where the host has symbolic
// links, never through one at its place); a C runtime file descriptor, or -1 with errno set.
int CreateEntryFile(const std::filesystem::path& file);

// Gives an expanded file the time its entry holds.
void SetEntryFileTime(int descriptor, std::time_t modified);

}  // namespace korvant::powershell
