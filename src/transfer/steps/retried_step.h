#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/user_interface.h"
#include "transfer/client/curl_class.h"
#include "transfer/client/failure_kind.h"
#include "transfer/steps/transfer_limits.h"

namespace korvant {

// Runs `attempt`, one try of a step on the store through `object` (a listing, a probe, one file's
// download or upload), until it succeeds, fails in a way another try cannot mend, or the limits
// are reached; each try after the first continues what the one before left (the transfers resume
// from their temporary files). Between tries the window shows the retry under its message, keeps
// answering while it waits, and gets its message back; the bar stays as it is. Every failed try
// writes a trace line with its cause and number. The result of the last try.
int RetryTransient(TCurlClass& object, platform::ProgressWindow& ui, std::string_view step,
                   const std::function<int()>& attempt,
                   const TransferLimits& limits = CurrentTransferLimits());

// The wait after failed attempt n (1 for the first): between half and all of
// limits.firstWait * 2^(n - 1), at most limits.longestWait; `random` picks the place.
std::chrono::milliseconds RetryWait(const TransferLimits& limits, int failedAttempt,
                                    std::uint64_t random);

// The line the window shows while the next attempt waits, in Windows-1252.
std::string RetryNotice(FailureKind kind, int nextAttempt, int attempts);

}  // namespace korvant
