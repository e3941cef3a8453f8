#include <signal.h>

#include "platform/stop_request.h"

namespace korvant::platform {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnStopSignal(int) {
  RequestStop(StopReason::kSessionEnds);
}

void Handle(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Interrupted waits go on: the run looks at the request at its own points.
  action.sa_flags = SA_RESTART;
  for (const int signal : kStopSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace

StopSignalWatch::StopSignalWatch() {
  Handle(&OnStopSignal);
}

StopSignalWatch::~StopSignalWatch() {
  Handle(SIG_DFL);
}

}  // namespace korvant::platform
