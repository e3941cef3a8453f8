#include <signal.h>

#include <array>

#include "platform/stop_request.h"

namespace korvant::platform {
namespace {

constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};

// The actions before the outermost watch, given back when it ends.
std::array<struct sigaction, kStopSignals.size()> previousActions{};
int watches = 0;

void OnStopSignal(int) {
  RequestStop(StopReason::kSessionEnds);
}

}  // namespace

StopSignalWatch::StopSignalWatch() {
  if (watches++ > 0) return;
  struct sigaction action {};
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted waits go on: the run looks at the request at its own points.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    ::sigaction(kStopSignals[i], &action, &previousActions[i]);
    // A signal the program was told to ignore (nohup) stays ignored.
    if (previousActions[i].sa_handler == SIG_IGN) {
      ::sigaction(kStopSignals[i], &previousActions[i], nullptr);
    }
  }
}

StopSignalWatch::~StopSignalWatch() {
  if (--watches > 0) return;
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    ::sigaction(kStopSignals[i], &previousActions[i], nullptr);
  }
}

}  // namespace korvant::platform
