/*
 * Runs a function in a forked child without root's rights and hands back its result as an exit
 * status.
 */
#include "support/unprivileged.h"

#include <sys/wait.h>
#include <unistd.h>

namespace korvant::testing {

int RunUnprivileged(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    // The group goes first: after setuid the process may no longer change it.
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(255);
    // An exit status holds eight bits, so 256 would come back as 0.
    _exit(body() & 0xFF);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace korvant::testing
