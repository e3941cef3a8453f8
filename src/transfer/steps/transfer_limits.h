#pragma once

#include <chrono>

#include "transfer/client/curl_class.h"

namespace korvant {

// How long a step on the store may wait on the line, and how often it is tried. No slow but
// working line meets these: a connection is made and logged in within seconds even at a few
// hundred milliseconds per round trip, and a transfer that moves nothing for a whole minute is
// not moving at all.
struct TransferLimits {
  // The TCP connection, the SSH handshake, the login and the start of SFTP, together.
  std::chrono::seconds connect{20};
  // Not one byte moved, in any phase of a transfer.
  std::chrono::seconds stall{60};
  // Tries per step (the listing, the probe, each file's download or upload).
  int attempts = 5;
  // The wait before attempt n + 1 lies between half and all of firstWait * 2^(n - 1), at most
  // longestWait: 1-2, 2-4, 4-8 and 8-16 s. The random part spreads workstations that lost the
  // store together, so they do not all come back in the same second.
  std::chrono::milliseconds firstWait{2000};
  std::chrono::milliseconds longestWait{16000};
  // No attempt starts later than this after the step's first failure; with the limits above, a
  // step that keeps failing ends at most three minutes after its first failure.
  std::chrono::seconds retryWindow{120};

  // Another workstation of the shop migrating: how often its progress is looked at, how long it
  // may show none before its lock counts as left by a run that died (longer than a step's retries
  // and stall limit together, so a live run on a bad line keeps its lock), and how long a run
  // waits for it at most.
  std::chrono::milliseconds lockPoll{5000};
  std::chrono::seconds lockStaleAfter{600};
  std::chrono::seconds lockWaitLimit{3600};
  // A lock that names no holder: its maker names itself in the same request, so one that stays
  // without a holder longer than a connection and a stalled step last was left so for good.
  std::chrono::seconds lockHolderlessAfter{110};
};

// The program's limits. Builds for the tests, the demo and the benchmarks
// (KORVANT_STORE_OVERRIDES) take KORVANT_CONNECT_TIMEOUT and KORVANT_STALL_TIMEOUT (seconds) and
// KORVANT_ATTEMPTS, KORVANT_LOCK_POLL_MS, KORVANT_LOCK_STALE_AFTER, KORVANT_LOCK_WAIT_LIMIT and
// KORVANT_LOCK_HOLDERLESS_AFTER (seconds) from the environment when they hold a number in range;
// the shipped program has only its own.
TransferLimits CurrentTransferLimits();

// Puts the connect and stall limits on the session: libcurl's connect time-out and low-speed
// limit, and the session's own watch for phases that libcurl does not time (opening a remote
// file, a rename, a listing). 0, or libcurl's code for the first option it refused.
int ApplyTransferLimits(TCurlClass& object, const TransferLimits& limits);

}  // namespace korvant
