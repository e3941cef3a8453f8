/*
 * Keeps the pending stop reason in one process-wide atomic, so setting and reading it take no
 * lock.
 */
#include "platform/stop_request.h"

#include <atomic>

namespace korvant::platform {
namespace {

// Lock-free, so a signal handler may set it.
std::atomic<int> requested{static_cast<int>(StopReason::kNone)};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

StopReason StopRequested() {
  return static_cast<StopReason>(requested.load());
}

void RequestStop(StopReason reason) {
  int none = static_cast<int>(StopReason::kNone);
  // Swaps only while kNone is still stored, so an earlier kClosed survives a later kSessionEnds.
  requested.compare_exchange_strong(none, static_cast<int>(reason));
}

void ClearStopRequest() {
  requested.store(static_cast<int>(StopReason::kNone));
}

}  // namespace korvant::platform
