/*
 * Runs one step again and again until it succeeds or a reason to stop turns up. A failure is first
 * classified, then weighed against a stop request, then against the number of attempts and the
 * time window; only when it passes all three does the loop wait and try again. The waits double up
 * to a ceiling and are partly random. The caller gets the code of the last attempt that ran.
 */
#include "transfer/steps/retried_step.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "platform/stop_request.h"
#include "transfer/client/curl_trace.h"
#include "transfer/steps/store_refusal.h"

namespace korvant {
namespace {

using Clock = std::chrono::steady_clock;

// Workstations started together must not draw the same waits.
std::uint64_t RandomNumber() {
  static std::mt19937_64 random{std::random_device{}()};
  return random();
}

std::string Cause(TCurlClass& object, int code) {
  std::string cause = object.StrError(code);
  const std::string detail = object.LastErrorDetail();
  if (!detail.empty() && detail != cause) cause += " (" + detail + ")";
  cause += ", code " + std::to_string(code);
  if (object.SessionBrokeOff()) cause += ", the session broke off";
  return cause;
}

std::string Seconds(std::chrono::milliseconds wait) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(wait.count()) / 1000.0);
  return text;
}

}  // namespace

std::chrono::milliseconds RetryWait(const TransferLimits& limits, int failedAttempt,
                                    std::uint64_t random) {
  // The ceiling doubles once per earlier failure and the loop ends once it reaches the longest
  // wait, so a high attempt number cannot overflow it. With a first wait of 1000 ms and a longest
  // of 8000 ms, attempt 3 gives 4000 ms, and the result lies from 2000 to 4000 ms.
  std::chrono::milliseconds ceiling = limits.firstWait;
  for (int n = 1; n < failedAttempt && ceiling < limits.longestWait; ++n) ceiling *= 2;
  ceiling = std::min(ceiling, limits.longestWait);
  const auto floor = ceiling / 2;
  // The added 1 makes the ceiling itself reachable and keeps the modulo below from dividing by
  // zero when the ceiling is 0.
  const auto spread = static_cast<std::uint64_t>((ceiling - floor).count()) + 1;
  return floor + std::chrono::milliseconds(static_cast<std::int64_t>(random % spread));
}

std::string RetryNotice(FailureKind kind, int nextAttempt, int attempts) {
  std::string what;
  switch (kind) {
    case FailureKind::kNoConnection:
      what = "Geen verbinding met Korvant";
      break;
    case FailureKind::kNoAnswer:
      what = "Korvant reageert niet";
      break;
    default:
      what = "Verbinding met Korvant verbroken";
      break;
  }
  return what + ", opnieuw proberen (" + std::to_string(nextAttempt) + " van " +
         std::to_string(attempts) + ") ...";
}

int RetryTransient(TCurlClass& object, platform::ProgressWindow& ui, std::string_view step,
                   const std::function<int()>& attempt, const TransferLimits& limits) {
  const int attempts = std::max(limits.attempts, 1);
  Clock::time_point firstFailure;
  for (int n = 1;; ++n) {
    const int code = attempt();
    if (code == 0) return 0;
    const FailureKind kind =
        ClassifyFailure(code, object.LastErrorDetail(), object.SessionBrokeOff());
    const std::string failed = "Attempt " + std::to_string(n) + " of " + std::to_string(attempts) +
                               " (" + std::string(step) + ") failed: " + Cause(object, code);
    if (kind == FailureKind::kFinal) {
      CurlTrace(failed + "; not retried");
      NoteFailedStep(code, object.LastErrorDetail());
      return code;
    }
    // A stopped run returns its code without noting a failed step, unlike the two ways of giving
    // up.
    if (platform::StopRequested() != platform::StopReason::kNone) {
      CurlTrace(failed + "; stopped on request");
      return code;
    }
    const Clock::time_point now = Clock::now();
    if (n == 1) firstFailure = now;
    const std::chrono::milliseconds wait = RetryWait(limits, n, RandomNumber());
    // The window counts from the first failure, not from the start of the first attempt, and
    // includes the wait to come: with a window of 60 s, a failure 58 s after the first and a wait
    // of 3 s ends it.
    if (n >= attempts || now + wait - firstFailure > limits.retryWindow) {
      CurlTrace(failed + "; giving up");
      NoteFailedStep(code, object.LastErrorDetail());
      return code;
    }
    CurlTrace(failed + "; attempt " + std::to_string(n + 1) + " in " + Seconds(wait));
    // Read afresh for each wait and put back after it, so retry lines do not pile up.
    const std::string message = ui.Message();
    ui.SetMessage(message + "\r\n" + RetryNotice(kind, n + 1, attempts));
    ui.WaitAnswering(wait);
    ui.SetMessage(message);
    // The stop may have come during the wait.
    if (platform::StopRequested() != platform::StopReason::kNone) {
      CurlTrace("Attempt " + std::to_string(n + 1) + " (" + std::string(step) +
                ") not started: stopped on request");
      return code;
    }
  }
}

}  // namespace korvant
