/*
 * Starts programs by fork and exec and learns from a close-on-exec pipe how that went: end of file
 * is read as a start, an errno as a failure. Spawn builds the argument and environment arrays
 * before the fork; afterwards the parent reads the pipe first and reaps its child second. When the
 * caller does not wait, the program runs as a grandchild.
 */
#include "platform/linux/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/linux/drive_mapping.h"

extern char** environ;

namespace korvant::platform {
namespace {

// A pipe whose both ends close on exec; closed on scope exit.
class ErrorPipe {
 public:
  ErrorPipe() { ok_ = ::pipe2(ends_, O_CLOEXEC) == 0; }
  ~ErrorPipe() {
    CloseRead();
    CloseWrite();
  }
  ErrorPipe(const ErrorPipe&) = delete;
  ErrorPipe& operator=(const ErrorPipe&) = delete;
  bool ok() const { return ok_; }
  int read_end() const { return ends_[0]; }
  int write_end() const { return ends_[1]; }
  void CloseRead() { Close(ends_[0]); }
  void CloseWrite() { Close(ends_[1]); }

 private:
  static void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    // The -1 makes a second close do nothing, so the destructor may follow CloseWrite.
    fd = -1;
  }
  int ends_[2] = {-1, -1};
  bool ok_ = false;
};

int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A death by signal is reported as shells do it: signal 9 gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Runs in the child: set up the standard streams (kept as they are without `outputPath`), then
// exec, with `envp` as the environment when given. Reports errno through the pipe.
[[noreturn]] void ExecChild(char* const* argv, char* const* envp, int errorFd,
                            const char* outputPath, const std::vector<int>& inherited) {
  // Takes close-on-exec off, so the held folders stay open in the new program under the numbers
  // that its environment lists.
  for (const int fd : inherited) ::fcntl(fd, F_SETFD, 0);
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGPIPE, SIG_DFL);
  if (outputPath != nullptr) {
    const int input = ::open("/dev/null", O_RDONLY);
    // An empty path means /dev/null here, while a null one has skipped this block.
    const int output =
        ::open(*outputPath != '\0' ? outputPath : "/dev/null", O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (input >= 0) ::dup2(input, STDIN_FILENO);
    if (output >= 0) {
      ::dup2(output, STDOUT_FILENO);
      ::dup2(output, STDERR_FILENO);
    }
  }
  if (envp != nullptr) {
    ::execve(argv[0], argv, envp);
  } else {
    ::execv(argv[0], argv);
  }
  const int error = errno;
  // So few bytes go into a pipe in one piece, so the parent never sees half an errno.
  [[maybe_unused]] auto written = ::write(errorFd, &error, sizeof error);
  ::_exit(127);
}

SpawnResult Spawn(const std::vector<std::string>& args, bool wait, const char* outputPath,
                  const std::vector<std::string>& environment) {
  SpawnResult result;
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // Made before the fork: the child may only call what is safe between fork and exec.
  // The folders this program holds reach the child as they reach us (see HeldFoldersToInherit).
  const HeldFoldersForChild held = HeldFoldersToInherit();
  std::vector<char*> envp;
  if (!held.variable.empty()) {
    // The equals sign is part of the compared text, so a variable whose longer name merely begins
    // the same way is kept.
    const std::string_view name =
        std::string_view(held.variable).substr(0, held.variable.find('=') + 1);
    const auto keep = [&](const char* variable) {
      if (std::string_view(variable).starts_with(name)) return;
      envp.push_back(const_cast<char*>(variable));
    };
    if (environment.empty()) {
      // An environment given to execve replaces ours entirely, so ours has to be copied when the
      // caller named none.
      for (char** variable = environ; *variable != nullptr; ++variable) keep(*variable);
    }
    for (const auto& variable : environment) keep(variable.c_str());
    envp.push_back(const_cast<char*>(held.variable.c_str()));
  } else {
    for (const auto& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
  }
  envp.push_back(nullptr);
  // A lone closing null means that nothing was set; the null pointer then makes ExecChild use
  // execv, which passes our environment on.
  char* const* const childEnvironment = envp.size() == 1 ? nullptr : envp.data();

  ErrorPipe errors;
  if (!errors.ok()) {
    result.error = errno;
    return result;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    result.error = errno;
    return result;
  }
  if (child == 0) {
    if (wait) {
      ExecChild(argv.data(), childEnvironment, errors.write_end(), outputPath, held.descriptors);
    }
    // Not waited for: the grandchild runs on, adopted by init once this intermediate ends.
    const pid_t grandchild = ::fork();
    if (grandchild < 0) {
      const int error = errno;
      [[maybe_unused]] auto written = ::write(errors.write_end(), &error, sizeof error);
      ::_exit(127);
    }
    if (grandchild == 0) {
      ExecChild(argv.data(), childEnvironment, errors.write_end(), outputPath, held.descriptors);
    }
    ::_exit(0);
  }
  // While our own write end is open, the read below would never reach end of file.
  errors.CloseWrite();

  int error = 0;
  ssize_t got;
  do {
    // Blocks until exec closes the last write end or an errno arrives, so the start of a
    // grandchild is known here too.
    got = ::read(errors.read_end(), &error, sizeof error);
  } while (got < 0 && errno == EINTR);

  // Done before the error is looked at, so a failed start leaves no zombie either. Without
  // waiting, this reaps the intermediate.
  const int code = WaitFor(child);
  if (got == static_cast<ssize_t>(sizeof error)) {
    result.error = error;
    return result;
  }
  result.started = true;
  result.exitCode = wait ? code : 0;
  return result;
}

}  // namespace

SpawnResult SpawnProgram(const std::vector<std::string>& argv, bool wait,
                         const std::string& outputPath,
                         const std::vector<std::string>& environment) {
  return Spawn(argv, wait, outputPath.c_str(), environment);
}

SpawnResult SpawnProgramInOurPlace(const std::vector<std::string>& argv) {
  return Spawn(argv, true, nullptr, {});
}

}  // namespace korvant::platform
