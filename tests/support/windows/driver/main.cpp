// korvant_window_driver: the person at the desk for the whole runs under Wine.
//
//   korvant_window_driver --record FILE [--user U --password P | --cancel-login] [--take TEXT]
//       [--open-file PATH] [--close-failed] [--timeout SECONDS] [--shots LINUX-FOLDER]
//       [--positions] [--read-memory] [--own-program-only] [--log-off-when PATH]
//       [-- PROGRAM ARGUMENTS...]
//   korvant_window_driver --opened FILE DOCUMENT
//
// The second form is the application registered for a document type: it appends
// "opened DOCUMENT" to FILE, so a test sees what the program asked the shell to open.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "desk.h"
#include "record.h"

namespace {

int Usage() {
  std::fputs(
      "usage: korvant_window_driver --record FILE [orders] [-- PROGRAM ARGS...]\n"
      "       korvant_window_driver --opened FILE DOCUMENT\n",
      stderr);
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  using korvant::driver::Orders;
  if (argc == 4 && std::string(argv[1]) == "--opened") {
    korvant::driver::Record(argv[2]).Line(std::string("opened ") + argv[3]);
    return 0;
  }
  Orders orders;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const bool hasValue = i + 1 < argc;
    if (option == "--") {
      for (++i; i < argc; ++i) orders.program.emplace_back(argv[i]);
    } else if (option == "--cancel-login") {
      orders.cancelLogin = true;
    } else if (option == "--close-failed") {
      orders.closeFailed = true;
    } else if (option == "--positions") {
      orders.positions = true;
    } else if (option == "--read-memory") {
      orders.readMemory = true;
    } else if (option == "--own-program-only") {
      orders.ownProgramOnly = true;
    } else if (!hasValue) {
      return Usage();
    } else if (option == "--record") {
      orders.record = argv[++i];
    } else if (option == "--user") {
      orders.user = argv[++i];
    } else if (option == "--password") {
      orders.password = argv[++i];
    } else if (option == "--take") {
      orders.take = argv[++i];
    } else if (option == "--open-file") {
      orders.openFile = argv[++i];
    } else if (option == "--timeout") {
      orders.timeoutSeconds = std::atoi(argv[++i]);
    } else if (option == "--shots") {
      orders.shots = argv[++i];
    } else if (option == "--log-off-when") {
      orders.logOffWhen = argv[++i];
    } else {
      return Usage();
    }
  }
  if (orders.record.empty() || orders.timeoutSeconds <= 0) return Usage();
  return korvant::driver::Sit(orders);
}
