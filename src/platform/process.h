#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvant::platform {

inline constexpr std::int32_t kStartFailed = -4;

struct RunResult {
  // The process's exit code; kStartFailed when it could not be started (then `error` holds the
  // Windows error code of the failure). Without waiting, 0 once started.
  std::int32_t code = 0;
  std::uint32_t error = 0;
};

// A variable put into one started program's environment, beside (or in place of one of the same
// name) what it inherits from us: texts reach the program there without being read as part of its
// command line. The value is text as the program's paths are (the ANSI code page on Windows).
struct ChildVariable {
  std::string name;
  std::string value;
  bool operator==(const ChildVariable&) const = default;
};
using ChildVariables = std::vector<ChildVariable>;

// Starts a Windows command line: the program part is a path or a bare name, searched the way
// Windows searches (the program's own folder, the current folder, then PATH). The program's
// environment is ours plus `variables`. A program that asks for elevation is started through the
// shell only without `variables`, as the shell would not pass them on.
RunResult RunCommandLine(std::string_view commandLine, bool wait,
                         const ChildVariables& variables = {});

// Starts the fresh copy of the program that the installer hand-off leaves the user with. Where
// each program has a window of its own, it is simply started; where the program's window is the
// console it was started from (a terminal), the copy keeps that console and this process stays,
// out of the way, until the copy ends, so the console is not handed back meanwhile.
RunResult StartSuccessor(std::string_view commandLine);

// Opens a document with the application registered for its type; not waited for.
void OpenDocument(std::string_view path);

// Full path of the program's own executable file.
std::string OwnProgramPath();

void SleepMilliseconds(std::uint32_t milliseconds);

}  // namespace korvant::platform
