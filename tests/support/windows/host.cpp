#include "support/host.h"

#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace korvant::testing {

namespace fs = std::filesystem;

void SetEnvironment(const std::string& name, const std::string& value) {
  // Both the C runtime's copy (getenv) and the process's own (GetEnvironmentVariableA).
  _putenv_s(name.c_str(), value.c_str());
  SetEnvironmentVariableA(name.c_str(), value.c_str());
}

void UnsetEnvironment(const std::string& name) {
  _putenv_s(name.c_str(), "");
  SetEnvironmentVariableA(name.c_str(), nullptr);
}

fs::path LinuxPath(const std::string& path) {
  // Wine names the Linux files by their UTF-8 names.
  return fs::path(u8"Z:") += Utf8Name(path);
}

void MarkHidden(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    ::SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
  }
}

bool HostNamesAreWindowsNames() {
  return true;
}

namespace {

// One argument of a Windows command line, quoted so the C runtime's rules give it back unchanged.
std::string Quoted(const std::string& argument) {
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

fs::path NewFolderIn(const fs::path& base) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const fs::path folder = base / ("korvant-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                    std::to_string(++counter));
    if (fs::create_directory(folder)) return folder;
  }
  throw std::runtime_error("cannot make a folder in " + base.string());
}

}  // namespace

int RunLinuxShell(const std::string& command) {
  // Wine starts a Linux program named on a command line, but neither waits for it nor learns its
  // exit status: the shell leaves the status in a file, which appears only when it is complete.
  const std::string linuxFolder = "/tmp";
  const fs::path folder = NewFolderIn(LinuxPath(linuxFolder));
  const std::string status = linuxFolder + "/" + folder.filename().string() + "/status";
  // The command travels in a file, byte for byte: on the command line Wine would read it in the
  // ANSI code page and hand the shell another encoding of every byte above 0x7F.
  std::ofstream(folder / "command", std::ios::binary)
      << "(" << command << "); echo $? > '" << status << ".part' && mv '" << status << ".part' '"
      << status << "'\n";
  std::string line =
      "/bin/sh " + Quoted(linuxFolder + "/" + folder.filename().string() + "/command");
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  int result = -1;
  if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                     &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!fs::exists(folder / "status") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(folder / "status");
    if (!(in >> result)) result = -1;
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return result;
}

namespace {

// A word of the Linux shell's command line that stands for `text` unchanged.
std::string ShellWord(const std::string& text) {
  std::string word = "'";
  for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

}  // namespace

void PutLinuxFile(const std::string& path, const std::string& content, unsigned mode) {
  // Written through Wine into a file of a plain name, then given its name, mode and place there.
  const fs::path folder = NewFolderIn(LinuxPath("/tmp"));
  std::ofstream(folder / "content", std::ios::binary) << content;
  const std::string staged = "/tmp/" + folder.filename().string() + "/content";
  const std::string parent = fs::path(path).parent_path().generic_string();
  char octal[8];
  snprintf(octal, sizeof octal, "%o", mode);
  const int status =
      RunLinuxShell("mkdir -p " + ShellWord(parent) + " && chmod " + octal + " " +
                    ShellWord(staged) + " && mv " + ShellWord(staged) + " " + ShellWord(path));
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  if (status != 0) throw std::runtime_error("cannot write " + path);
}

void MakeOpenLinuxFolder(const std::string& path) {
  const std::string parent = fs::path(path).parent_path().generic_string();
  if (RunLinuxShell("mkdir -p " + ShellWord(path) + " && chmod 777 " + ShellWord(path) + " " +
                    ShellWord(parent)) != 0) {
    throw std::runtime_error("cannot make " + path);
  }
}

void EmptyLinuxFolder(const std::string& path) {
  // On the Linux machine: through drive Z:, Wine cannot name what Windows cannot hold ("a<b").
  RunLinuxShell("find " + ShellWord(path) + " -mindepth 1 -delete");
}

// Wine keeps byte-range locks in its server, so they hold between the programs of one prefix: the
// only case that needs them (tests of several prefixes get a store each).
HeldLinuxFileLock::HeldLinuxFileLock(const std::string& path, std::chrono::seconds limit) {
  const HANDLE file = ::CreateFileW(LinuxPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open the lock file " + path);
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    OVERLAPPED at{};
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
      break;
    if (std::chrono::steady_clock::now() > end) {
      ::CloseHandle(file);
      throw std::runtime_error("the lock " + path + " stayed taken");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
}

HeldLinuxFileLock::~HeldLinuxFileLock() {
  // Closing the handle gives the lock back.
  ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

fs::path MakeTemporaryFolder() {
  return NewFolderIn(fs::temp_directory_path());
}

}  // namespace korvant::testing
