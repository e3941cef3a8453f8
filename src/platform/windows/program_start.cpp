#include "platform/windows/program_start.h"

#include <shellapi.h>

#include <vector>

#include "platform/windows/com_scope.h"
#include "platform/windows/owner_window.h"
#include "platform/windows/process_wait.h"
#include "platform/windows_errors.h"

namespace korvant::platform {

ProgramAndParameters SplitProgramAndParameters(std::string_view commandLine) {
  ProgramAndParameters parts;
  std::size_t i = 0;
  while (i < commandLine.size() && (commandLine[i] == ' ' || commandLine[i] == '\t')) ++i;
  std::size_t end;
  if (i < commandLine.size() && commandLine[i] == '"') {
    const std::size_t close = commandLine.find('"', i + 1);
    end = close == std::string_view::npos ? commandLine.size() : close;
    parts.program = std::string(commandLine.substr(i + 1, end - i - 1));
    if (end < commandLine.size()) ++end;  // past the closing quote
  } else {
    end = commandLine.find_first_of(" \t", i);
    if (end == std::string_view::npos) end = commandLine.size();
    parts.program = std::string(commandLine.substr(i, end - i));
  }
  while (end < commandLine.size() && (commandLine[end] == ' ' || commandLine[end] == '\t')) ++end;
  parts.parameters = std::string(commandLine.substr(end));
  return parts;
}

RunResult StartProgram(std::string_view commandLine, bool wait, const ProgramStarters& starters) {
  StartOutcome outcome = starters.createProcess(commandLine);
  if (outcome.error == kErrorElevationRequired) {
    outcome = starters.shellOpen(SplitProgramAndParameters(commandLine));
  }
  RunResult result;
  if (outcome.error != 0) {
    result.code = kStartFailed;
    result.error = outcome.error;
    return result;
  }
  // Not waited for: the handle closes here, so nothing of the started program stays with us.
  if (!wait || !outcome.process.Valid()) return result;
  WaitRepainting(outcome.process.Get());
  DWORD exitCode = 0;
  if (!::GetExitCodeProcess(outcome.process.Get(), &exitCode)) {
    result.code = kStartFailed;
    result.error = ::GetLastError();
    return result;
  }
  // Exit codes are 32 bits; a program's ExitProcess(-1) reads back as -1.
  result.code = static_cast<std::int32_t>(exitCode);
  return result;
}

StartOutcome CreateProcessNormal(std::string_view commandLine, const std::wstring* environment) {
  StartOutcome outcome;
  // CreateProcessA may write into the command line: it gets a copy of its own.
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process{};
  // The block is UTF-16, so the variables' values mean what our ANSI paths mean on any code page.
  void* const block = environment == nullptr ? nullptr : const_cast<wchar_t*>(environment->c_str());
  const DWORD flags = environment == nullptr ? 0 : CREATE_UNICODE_ENVIRONMENT;
  if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, flags, block, nullptr,
                        &startup, &process)) {
    outcome.error = ::GetLastError();
    return outcome;
  }
  ::CloseHandle(process.hThread);
  outcome.process.Reset(process.hProcess);
  return outcome;
}

StartOutcome ShellOpenProgram(const ProgramAndParameters& command) {
  StartOutcome outcome;
  SHELLEXECUTEINFOA execute{};
  execute.cbSize = sizeof execute;
  // The failure is reported by the caller (-4 and the error's text), not by a shell dialog; a
  // refused elevation prompt is ERROR_CANCELLED.
  execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  execute.hwnd = OwnerWindow();
  execute.lpVerb = "open";
  execute.lpFile = command.program.c_str();
  execute.lpParameters = command.parameters.empty() ? nullptr : command.parameters.c_str();
  execute.nShow = SW_SHOWNORMAL;
  const ComScope com;
  if (!::ShellExecuteExA(&execute)) {
    outcome.error = ::GetLastError();
    if (outcome.error == 0) outcome.error = kErrorFileNotFound;
    return outcome;
  }
  outcome.process.Reset(execute.hProcess);
  return outcome;
}

ProgramStarters WindowsStarters() {
  return {[](std::string_view line) { return CreateProcessNormal(line); }, ShellOpenProgram};
}

}  // namespace korvant::platform
