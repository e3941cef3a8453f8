/*
 * Starts programs from Windows command lines on a Linux host, with a few related services: opening
 * a document, finding the running program's path and sleeping. Prepare splits the command line,
 * finds the file with FindProgram and builds the argument vector with ExecutableArgv.
 * RunCommandLine and StartSuccessor hand that vector to their spawn function, and ResultOf turns
 * the outcome into a RunResult. A failure on the way comes back as kStartFailed with a Windows
 * error code.
 */
#include "platform/process.h"

#include <errno.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/environment.h"
#include "platform/linux/child_process.h"
#include "platform/linux/command_line.h"
#include "platform/linux/drive_mapping.h"
#include "platform/linux/windows_error_from_errno.h"
#include "platform/windows_errors.h"
#include "shared/fixed_text.h"

extern char** environ;

namespace korvant::platform {
namespace fs = std::filesystem;

namespace {

// A start's failures beyond the file system's: a file that is no program, a command line too long.
std::uint32_t WindowsErrorOf(int error) {
  if (error == ENOEXEC) return kErrorBadExeFormat;
  if (error == E2BIG) return kErrorFilenameExcedRange;
  return WindowsErrorFromErrno(error);
}

bool IsPlainFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// A dot counts only within the last path component: in "C:\v1.2\setup" a separator follows the
// last dot, so there is no extension, while "setup.exe" has one.
bool HasExtension(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot != std::string_view::npos && name.find_first_of("\\/", dot) == std::string_view::npos;
}

// A program named without a folder is looked for where Windows looks: the program's own folder,
// the current folder, then PATH; a name without extension also as name + ".exe".
std::optional<fs::path> FindProgram(const std::string& name) {
  std::vector<std::string> names = {name};
  if (!HasExtension(name)) names.push_back(name + ".exe");
  // A colon also makes a name count as a path, as in "C:setup.exe". Such names are tried only
  // where they point, without the folder search.
  const bool bare = name.find_first_of("\\/:") == std::string::npos;
  if (!bare) {
    for (const auto& candidate : names) {
      if (const fs::path host = NamedHostPath(candidate); IsPlainFile(host)) return host;
    }
    return std::nullopt;
  }
  std::vector<fs::path> folders = {fs::path(OwnProgramPath()).parent_path(), fs::current_path()};
  const std::string path = EnvironmentValue("PATH").value_or("");
  // The condition allows start == size so that the last piece is handled, and empty pieces are
  // skipped. "/bin::/usr/bin" has 14 characters: the pieces end at 4, 5 and 14, the second is
  // empty, and start becomes 15, which ends the loop.
  for (std::size_t start = 0; start <= path.size();) {
    const auto end = std::min(path.find(':', start), path.size());
    if (end > start) folders.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  // Folders form the outer loop, so "setup.exe" in an earlier folder wins over a plain "setup" in
  // a later one.
  for (const auto& folder : folders) {
    for (const auto& candidate : names) {
      if (const fs::path host = folder / NamedHostPath(candidate); IsPlainFile(host)) return host;
    }
  }
  return std::nullopt;
}

// Windows has no execute permission: any program file can be started. A file that lacks the
// permission here (a setup just downloaded) still runs when it names its interpreter; any other
// file without it is no program this host can start.
std::optional<std::vector<std::string>> ExecutableArgv(const fs::path& program,
                                                       std::vector<std::string> args) {
  // `args` comes without the program's name; the host path found for it becomes the first
  // argument.
  if (::access(program.c_str(), X_OK) == 0) {
    args.insert(args.begin(), program.string());
    return args;
  }
  std::ifstream in(program, std::ios::binary);
  std::string first;
  std::getline(in, first);
  if (first.rfind("#!", 0) != 0) return std::nullopt;
  // Rebuilds what the kernel would do with the "#!" line. "#!/bin/sh -e" followed by CR gives
  // "/bin/sh", "-e", the script's path and then the caller's arguments.
  std::vector<std::string> interpreter;
  std::size_t i = 2;
  while (i < first.size() && (first[i] == ' ' || first[i] == '\t')) ++i;
  const auto end = first.find_first_of(" \t\r", i);
  interpreter.push_back(first.substr(i, end == std::string::npos ? std::string::npos : end - i));
  if (end != std::string::npos) {
    std::string rest(ClipBlanks(first.substr(end + 1)));
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\t')) rest.pop_back();
    const auto lead = rest.find_first_not_of(" \t");
    // Everything after the interpreter stays a single argument, as the Linux kernel passes it:
    // "#!/usr/bin/env python3 -u" yields "python3 -u" in one piece.
    if (lead != std::string::npos) interpreter.push_back(rest.substr(lead));
  }
  interpreter.push_back(program.string());
  interpreter.insert(interpreter.end(), args.begin(), args.end());
  return interpreter;
}

std::string ChildOutputPath() {
  // A started program's console output joins the debug output, when someone listens there.
  const auto target = EnvironmentValue("KORVANT_DEBUG_OUTPUT").value_or("");
  return target == "-" ? "/dev/stderr" : target;
}

// The program and arguments of a Windows command line, or the failed start's result.
struct Prepared {
  // Empty exactly when the start has already failed and `failure` holds the result. ExecutableArgv
  // puts at least the program's path into its vector, so a success is never mistaken for a
  // failure.
  std::vector<std::string> argv;
  RunResult failure;
};

// Relies on SplitWindowsCommandLine returning at least one word, since front() is taken without a
// check. A blank program name is reported as a file not found.
Prepared Prepare(std::string_view commandLine) {
  std::vector<std::string> words = SplitWindowsCommandLine(commandLine);
  Prepared prepared;
  const std::string name(ClipBlanks(words.front()));
  const auto program = name.empty() ? std::nullopt : FindProgram(name);
  if (!program) {
    prepared.failure = {kStartFailed, kErrorFileNotFound};
    return prepared;
  }
  // Drops the name as typed, because ExecutableArgv supplies the resolved host path in its place.
  words.erase(words.begin());
  auto argv = ExecutableArgv(*program, std::move(words));
  if (!argv) {
    prepared.failure = {kStartFailed, kErrorBadExeFormat};
    return prepared;
  }
  prepared.argv = std::move(*argv);
  return prepared;
}

// Our environment with `variables` set: each replaces one of ours of the same name.
std::vector<std::string> EnvironmentWith(const ChildVariables& variables) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    const bool replaced = std::any_of(variables.begin(), variables.end(),
                                      [&](const ChildVariable& v) { return v.name == name; });
    // Our entry is left out, not just followed by the new one, because a lookup may settle on the
    // first of two equal names. The comparison is case-sensitive.
    if (!replaced) environment.emplace_back(text);
  }
  for (const auto& variable : variables)
    environment.push_back(variable.name + "=" + variable.value);
  return environment;
}

RunResult ResultOf(const SpawnResult& spawned) {
  if (!spawned.started) return {kStartFailed, WindowsErrorOf(spawned.error)};
  return {spawned.exitCode, 0};
}

}  // namespace

RunResult RunCommandLine(std::string_view commandLine, bool wait, const ChildVariables& variables) {
  const Prepared prepared = Prepare(commandLine);
  if (prepared.argv.empty()) return prepared.failure;
  const std::vector<std::string> environment =
      variables.empty() ? std::vector<std::string>() : EnvironmentWith(variables);
  return ResultOf(SpawnProgram(prepared.argv, wait, ChildOutputPath(), environment));
}

RunResult StartSuccessor(std::string_view commandLine) {
  const Prepared prepared = Prepare(commandLine);
  if (prepared.argv.empty()) return prepared.failure;
  return ResultOf(SpawnProgramInOurPlace(prepared.argv));
}

// KORVANT_OPEN replaces the default opener. A name without "/" is looked up in PATH here; if
// nothing matches, the bare name is passed on as it is. The spawn's result is dropped, so the
// caller gets no word of a failure.
void OpenDocument(std::string_view path) {
  const std::string opener = EnvironmentValue("KORVANT_OPEN").value_or("xdg-open");
  std::string program = opener;
  if (opener.find('/') == std::string::npos) {
    const std::string searchPath = EnvironmentValue("PATH").value_or("/usr/bin:/bin");
    for (std::size_t start = 0; start <= searchPath.size();) {
      const auto end = std::min(searchPath.find(':', start), searchPath.size());
      const fs::path candidate = fs::path(searchPath.substr(start, end - start)) / opener;
      // An empty PATH piece would make the candidate relative to the current folder, so it is not
      // accepted.
      if (end > start && ::access(candidate.c_str(), X_OK) == 0) {
        program = candidate.string();
        break;
      }
      start = end + 1;
    }
  }
  SpawnProgram({program, NamedHostPath(path).string()}, false, ChildOutputPath());
}

std::string OwnProgramPath() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.string();
}

void SleepMilliseconds(std::uint32_t milliseconds) {
  // 2500 ms becomes 2 s and 500,000,000 ns. The remainder is at most 999 ms, which keeps the
  // nanoseconds below the full second that nanosleep() would reject.
  timespec remaining{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
  // An interrupted nanosleep() stores the time still to go in `remaining`, so the next round
  // sleeps only the rest.
  while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

}  // namespace korvant::platform
