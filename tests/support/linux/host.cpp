/*
 * Gives the tests direct access to the machine they run on: here that is the Linux machine itself,
 * so paths pass through unchanged and the shell, files and environment are reached by plain system
 * calls.
 */
#include "support/host.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <thread>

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
  // system gives a wait status, not an exit code: an exit with 3 arrives as 768 and is unpacked to
  // 3. A shell ended by a signal counts as -1.
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void PutLinuxFile(const std::string& path, const std::string& content, unsigned mode) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
  // Set after writing, because the umask limits the mode at creation and a read-only mode would
  // keep the content out.
  fs::permissions(path, fs::perms(mode));
}

void MakeOpenLinuxFolder(const std::string& path) {
  fs::create_directories(path);
  fs::permissions(path, fs::perms::all);
  fs::permissions(fs::path(path).parent_path(), fs::perms::all);
}

void EmptyLinuxFolder(const std::string& path) {
  // With the error code, a missing folder gives an empty loop instead of an exception.
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(path, ignored)) {
    fs::remove_all(entry.path(), ignored);
  }
}

HeldLinuxFileLock::HeldLinuxFileLock(const std::string& path, std::chrono::seconds limit) {
  // The lock belongs to the open file, which child processes would share; close-on-exec keeps a
  // started program from holding it on.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot open the lock file " + path);
  const auto end = std::chrono::steady_clock::now() + limit;
  // A blocking flock knows no time limit, so this asks again every 100 ms until the limit has
  // passed.
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > end) {
      close(fd);
      throw std::runtime_error("the lock " + path + " stayed taken");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  handle_ = fd;
}

HeldLinuxFileLock::~HeldLinuxFileLock() {
  close(static_cast<int>(handle_));
}

fs::path MakeTemporaryFolder() {
  std::string pattern = (fs::temp_directory_path() / "korvant-test-XXXXXX").string();
  // mkdtemp writes the name it chose over the X's, so pattern then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace korvant::testing
