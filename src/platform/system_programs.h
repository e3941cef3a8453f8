#pragma once

#include <string>

namespace korvant::platform {

// The programs of the system the workflow starts, by their full path: a program found by its bare
// name could be one that somebody left in the program's own folder or the current folder.

// PowerShell: Windows' own, <system folder>\WindowsPowerShell\v1.0\powershell.exe. Builds with the
// environment overrides (tests, demo) take KORVANT_POWERSHELL, the stand-in, when it is set; the
// Linux layer, which has no PowerShell, starts the stand-in by its name.
std::string PowerShellProgram();

}  // namespace korvant::platform
