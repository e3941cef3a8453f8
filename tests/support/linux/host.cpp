#include "support/host.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <stdexcept>

namespace korvant::testing {

namespace fs = std::filesystem;

void SetEnvironment(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

void UnsetEnvironment(const std::string& name) {
  unsetenv(name.c_str());
}

fs::path LinuxPath(const std::string& path) {
  return path;
}

bool HostNamesAreWindowsNames() {
  return false;
}

void MarkHidden(const std::filesystem::path&) {}

int RunLinuxShell(const std::string& command) {
  const int status = system(command.c_str());
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void PutLinuxFile(const std::string& path, const std::string& content, unsigned mode) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
  fs::permissions(path, fs::perms(mode));
}

void MakeOpenLinuxFolder(const std::string& path) {
  fs::create_directories(path);
  fs::permissions(path, fs::perms::all);
  fs::permissions(fs::path(path).parent_path(), fs::perms::all);
}

void EmptyLinuxFolder(const std::string& path) {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(path, ignored)) {
    fs::remove_all(entry.path(), ignored);
  }
}

fs::path MakeTemporaryFolder() {
  std::string pattern = (fs::temp_directory_path() / "korvant-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace korvant::testing
