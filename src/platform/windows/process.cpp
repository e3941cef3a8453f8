#include "platform/process.h"

#include <windows.h>
// The shell's declarations build on windows.h.
#include <shellapi.h>

#include <vector>

#include "platform/windows/child_environment.h"
#include "platform/windows/com_scope.h"
#include "platform/windows/owner_window.h"
#include "platform/windows/program_start.h"
#include "platform/windows_errors.h"
#include "shared/fixed_text.h"

namespace korvant::platform {

RunResult RunCommandLine(std::string_view commandLine, bool wait, const ChildVariables& variables) {
  if (variables.empty()) return StartProgram(commandLine, wait, WindowsStarters());
  const std::wstring environment = ChildEnvironmentBlock(variables);
  ProgramStarters starters;
  starters.createProcess = [&environment](std::string_view line) {
    return CreateProcessNormal(line, &environment);
  };
  // An elevated start through the shell takes no environment of ours: without the variables the
  // program would do something else, so it is not started.
  starters.shellOpen = [](const ProgramAndParameters&) {
    StartOutcome refused;
    refused.error = kErrorElevationRequired;
    return refused;
  };
  return StartProgram(commandLine, wait, starters);
}

void OpenDocument(std::string_view path) {
  const std::string document(ClipBlanks(path));
  const ComScope com;
  ::ShellExecuteA(OwnerWindow(), "open", document.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

std::string OwnProgramPath() {
  // The whole path, however long: a cut path would name another program.
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

void SleepMilliseconds(std::uint32_t milliseconds) {
  ::Sleep(milliseconds);
}

}  // namespace korvant::platform
