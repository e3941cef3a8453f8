#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvant::platform {

// The folder that holds this host's Windows drives: $KORVANT_DRIVES, or "korvant/drives" under the
// user's XDG data folder.
std::filesystem::path DrivesFolder();

// Where a Windows path (Windows-1252 text) lives on this host:
//   "C:\X\Y"            -> <drives>/C/X/Y (any drive letter, upper-cased)
//   "\\TSCLIENT\C\X"    -> <drives>/TSCLIENT/C/X (server and share upper-cased)
//   "\X"                -> <drives>/C/X (the root of the current drive, always C: here)
//   ".\name", "name"    -> relative to the current folder
//   "/host/path"        -> unchanged: a host path, such as the program's own location
// Both "\" and "/" separate; "." and ".." are resolved as Windows resolves them, never above the
// drive's root. Letter case is Windows': an existing name matches in any case. Names become the
// host's UTF-8. The folder of drive C is made when missing: a Windows machine always has drive C.
// A folder held by the program (HeldFolder) is reached through its descriptor: a path into it maps
// to "/proc/self/fd/<fd>/..." (the folder itself to "/proc/self/fd/<fd>/."), so it leads into the
// held folder even after someone renamed it and put something else under its name.
std::filesystem::path HostPath(std::string_view windowsPath);

// HostPath for another program, which has no descriptors of ours: a held folder by the name it
// has now.
std::filesystem::path NamedHostPath(std::string_view windowsPath);

// Paths at and below `windowsPath` (a drive path, "C:\...") go through the descriptor `fd` until
// it is forgotten.
void RegisterHeldFolder(std::string_view windowsPath, int fd);
void ForgetHeldFolder(int fd);

// What a started program needs to reach the held folders as this one does, as Windows' share
// modes give every program: their descriptors, to be inherited, and the variable that names them
// ("KORVANT_HELD_FOLDERS=<fd> <path>\n..."), which the drive mapping of a program of ours reads at
// its start. Empty when nothing is held.
struct HeldFoldersForChild {
  std::vector<int> descriptors;
  std::string variable;
};
HeldFoldersForChild HeldFoldersToInherit();

}  // namespace korvant::platform
