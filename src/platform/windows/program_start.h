#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "platform/windows/owned_handle.h"

namespace korvant::platform {

// What one way of starting a program gave: the process to wait for, or the Windows error code
// of the failure. A start that succeeded without a process handle (the shell handed the file to
// a running program) has neither.
struct StartOutcome {
  std::uint32_t error = 0;
  OwnedHandle process;
};

// A command line as the shell takes it: the program, and the parameters after it.
struct ProgramAndParameters {
  std::string program;
  std::string parameters;
};

// The two ways to start a program. The real ones call CreateProcessA and ShellExecuteExA; tests
// put their own in to reach the answers Windows gives only on some machines.
struct ProgramStarters {
  std::function<StartOutcome(std::string_view commandLine)> createProcess;
  std::function<StartOutcome(const ProgramAndParameters& command)> shellOpen;
};

// Splits a command line where CreateProcess ends the program's name: at the closing quote of a
// quoted name, else at the first blank or tab. The quotes are not part of the program.
ProgramAndParameters SplitProgramAndParameters(std::string_view commandLine);

// Starts the command line through `starters.createProcess`; when Windows answers that the
// program needs elevation, once more through `starters.shellOpen`, which lets the system ask.
// Waited for: the exit code as a signed 32-bit number, the program's windows repainting
// meanwhile. Not waited for: 0 once started, no handle kept. kStartFailed with the Windows
// error code when neither way started it.
RunResult StartProgram(std::string_view commandLine, bool wait, const ProgramStarters& starters);

// The real starters: CreateProcessA with a normal window, and ShellExecuteExA's "open".
// `environment`, when given, is the child's whole environment block (UTF-16), else it inherits
// ours.
StartOutcome CreateProcessNormal(std::string_view commandLine,
                                 const std::wstring* environment = nullptr);
StartOutcome ShellOpenProgram(const ProgramAndParameters& command);
ProgramStarters WindowsStarters();

}  // namespace korvant::platform
