#pragma once

namespace korvant::platform {

// Why the run was asked to stop from outside its workflow. The front end or a signal sets it;
// the transfers, their retries and the wait for another till's lock read it and end the run
// early, so that it gives the shop's lock back while it can.
enum class StopReason {
  kNone,
  kClosed,       // the user closed the window while the run waited for another till
  kSessionEnds,  // the user's session ends (log-off, shut-down), or a signal to end (Linux)
};

StopReason StopRequested();
// The first request stands; later ones change nothing. Safe to call from a signal handler.
void RequestStop(StopReason reason);
// Forgets the request: for a process that runs the workflow more than once (the tests).
void ClearStopRequest();
// While it lives, where the host asks processes to end by signals (Linux: SIGINT, SIGTERM,
// SIGHUP), they request a stop instead of ending the program at once; afterwards they do what they
// did before. Nothing where the host has no such signals (Windows: the window hears the session's
// end).
class StopSignalWatch {
 public:
  StopSignalWatch();
  ~StopSignalWatch();
  StopSignalWatch(const StopSignalWatch&) = delete;
  StopSignalWatch& operator=(const StopSignalWatch&) = delete;
};

}  // namespace korvant::platform
