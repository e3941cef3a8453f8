#include "platform/system_programs.h"

namespace korvant::platform {

// No PowerShell here: the stand-in, found where this layer finds a program named without a folder
// (the program's folder, the current folder, then PATH), which is how tests choose their
// PowerShell.
std::string PowerShellProgram() {
  return "Powershell";
}

}  // namespace korvant::platform
