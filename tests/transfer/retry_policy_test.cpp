// Which failures a store step tries again, how long it waits in between, and what the window and
// the trace say meanwhile. The steps here are scripted results; the real faults are in
// retry_test.cpp, against the store.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/recording/recording_ui.h"
#include "support/trace/trace_capture.h"
#include "transfer/client/curl_class.h"
#include "transfer/client/failure_kind.h"
#include "transfer/steps/retried_step.h"

namespace korvant {
namespace {

using namespace std::chrono_literals;

// libcurl's codes, by the names its header gives them.
constexpr int kFailedInit = 2;
constexpr int kCouldntResolveHost = 6;
constexpr int kCouldntConnect = 7;
constexpr int kRemoteAccessDenied = 9;
constexpr int kPartialFile = 18;
constexpr int kQuoteError = 21;
constexpr int kWriteError = 23;
constexpr int kReadError = 26;
constexpr int kTimedOut = 28;
constexpr int kGotNothing = 52;
constexpr int kSendError = 55;
constexpr int kRecvError = 56;
constexpr int kPeerFailedVerification = 60;
constexpr int kLoginDenied = 67;
constexpr int kRemoteDiskFull = 70;
constexpr int kRemoteFileNotFound = 78;
constexpr int kSsh = 79;

TEST(RetryPolicy, OnlyFailuresAnotherAttemptCanMendAreTriedAgain) {
  struct Case {
    int code;
    const char* detail;
    bool sessionBrokeOff;
    FailureKind kind;
  };
  const std::array<Case, 31> cases = {{
      {kCouldntResolveHost, "Could not resolve host: store.example", false,
       FailureKind::kNoConnection},
      {kCouldntConnect, "Failed to connect to 127.0.0.1 port 1", false, FailureKind::kNoConnection},
      // A store past its limit of connections not yet logged in drops the handshake.
      {kFailedInit, "Failure establishing ssh session: -13, Failed getting banner", false,
       FailureKind::kNoConnection},
      {kTimedOut, "Connection timed out after 20001 milliseconds", false, FailureKind::kNoAnswer},
      {kTimedOut, "No byte moved for 60 seconds", false, FailureKind::kNoAnswer},
      {kSendError, "", true, FailureKind::kConnectionLost},
      {kRecvError, "Recv failure: Connection reset by peer", false, FailureKind::kConnectionLost},
      {kGotNothing, "", false, FailureKind::kConnectionLost},
      {kPartialFile, "", false, FailureKind::kConnectionLost},
      // libcurl's SSH error: the session broke off under a request, or the server refused it.
      {kSsh, "", true, FailureKind::kConnectionLost},
      {kSsh, "Upload failed: ssh error (0/-7)", true, FailureKind::kConnectionLost},
      {kSsh, "Could not open remote file for reading: Connection to SFTP server lost :: -43", true,
       FailureKind::kConnectionLost},
      // ... though libcurl kept the connection as if intact: libssh2's own error, no SFTP status.
      {kSsh, "Could not open remote file for reading: Unknown error in libssh2", false,
       FailureKind::kConnectionLost},
      {kSsh, "Could not open directory for reading: Unknown error in libssh2", false,
       FailureKind::kConnectionLost},
      {kSsh, "Upload failed: ssh error (0/-43)", false, FailureKind::kConnectionLost},
      // A full disk under a write: no text, and the session closes in order.
      {kSsh, "", false, FailureKind::kFinal},
      {kSsh, "Upload failed: Operation failed (4/-31)", false, FailureKind::kFinal},
      {kSsh, "Could not open directory for reading: Permission denied", true, FailureKind::kFinal},
      // No key exchange both sides speak: the same next time.
      {kFailedInit, "Failure establishing ssh session: -5, Unable to exchange encryption keys",
       false, FailureKind::kFinal},
      {kFailedInit, "Failure establishing ssh session: -13, Unable to exchange encryption keys",
       true, FailureKind::kNoConnection},
      {kLoginDenied, "Authentication failure", false, FailureKind::kFinal},
      // The line dropped while the password was checked, or under a rename.
      {kLoginDenied, "Authentication failure", true, FailureKind::kConnectionLost},
      {kQuoteError, "rename command failed: Operation failed", true, FailureKind::kConnectionLost},
      {kPeerFailedVerification, "Denied establishing ssh session: mismatch sha256 fingerprint",
       false, FailureKind::kFinal},
      {kRemoteAccessDenied, "", false, FailureKind::kFinal},
      {kRemoteFileNotFound, "", false, FailureKind::kFinal},
      {kQuoteError, "rename command failed: Operation failed", false, FailureKind::kFinal},
      {kRemoteDiskFull, "", false, FailureKind::kFinal},
      {kWriteError, "Failure writing output to destination", false, FailureKind::kFinal},
      {kReadError, "", false, FailureKind::kFinal},
      {kReadError, "", true, FailureKind::kFinal},
  }};
  for (const auto& c : cases) {
    EXPECT_EQ(ClassifyFailure(c.code, c.detail, c.sessionBrokeOff), c.kind)
        << c.code << " " << c.detail << " " << c.sessionBrokeOff;
  }
}

TEST(RetryPolicy, WaitsGrowWithEachFailureWithinAHalfOfTheirRange) {
  const TransferLimits limits;
  struct Case {
    int failedAttempt;
    std::chrono::milliseconds shortest;
    std::chrono::milliseconds longest;
  };
  const std::array<Case, 6> cases = {{
      {1, 1000ms, 2000ms},
      {2, 2000ms, 4000ms},
      {3, 4000ms, 8000ms},
      {4, 8000ms, 16000ms},
      {5, 8000ms, 16000ms},   // at most the longest wait
      {40, 8000ms, 16000ms},  // no overflow however many
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failedAttempt);
    EXPECT_EQ(RetryWait(limits, c.failedAttempt, 0), c.shortest);
    EXPECT_EQ(RetryWait(limits, c.failedAttempt,
                        static_cast<std::uint64_t>(c.longest.count() - c.shortest.count())),
              c.longest);
  }
  // The longest of all waits and the window together end a step that keeps failing within three
  // minutes of its first failure.
  std::chrono::milliseconds all{0};
  for (int n = 1; n < limits.attempts; ++n) all += 2 * RetryWait(limits, n, 0);
  EXPECT_LE(all, 30s);
  EXPECT_LE(limits.retryWindow + limits.stall, 3min);
}

TEST(RetryPolicy, TheNoticeSaysWhatHappenedAndWhichAttemptComes) {
  EXPECT_EQ(RetryNotice(FailureKind::kConnectionLost, 2, 5),
            "Verbinding met Korvant verbroken, opnieuw proberen (2 van 5) ...");
  EXPECT_EQ(RetryNotice(FailureKind::kNoConnection, 3, 5),
            "Geen verbinding met Korvant, opnieuw proberen (3 van 5) ...");
  EXPECT_EQ(RetryNotice(FailureKind::kNoAnswer, 5, 5),
            "Korvant reageert niet, opnieuw proberen (5 van 5) ...");
}

// The trace lines of the retried step without their cause and the wait's length: "Attempt 1 of
// 5 (step) attempt 2", "Attempt 5 of 5 (step) giving up".
std::vector<std::string> AttemptLines(const testing::TraceCapture& trace) {
  std::vector<std::string> lines;
  for (const std::string& line : trace.Lines()) {
    if (line.rfind("[libcurl] Attempt ", 0) != 0) continue;
    const auto cause = line.find(" failed: ");
    std::string outcome = line.substr(line.rfind("; ") + 2);
    outcome = outcome.substr(0, outcome.find(" in "));
    lines.push_back(line.substr(10, cause - 10) + " " + outcome);
  }
  return lines;
}

TEST(RetryPolicy, AStepIsTriedUntilItWorksFailsForGoodOrRunsOutOfAttempts) {
  struct Case {
    const char* name;
    std::vector<int> results;  // of the attempts in turn
    int attempts;              // the limit
    std::chrono::seconds window;
    int result;
    std::vector<std::string> traced;  // AttemptLines
  };
  const std::array<Case, 7> cases = {{
      {"works at once", {0}, 5, 120s, 0, {}},
      {"a lost connection, then it works",
       {kRecvError, 0},
       5,
       120s,
       0,
       {"Attempt 1 of 5 (step) attempt 2"}},
      {"no store for good",
       {kCouldntConnect, kCouldntConnect, kCouldntConnect, kCouldntConnect, kCouldntConnect},
       5,
       120s,
       kCouldntConnect,
       {"Attempt 1 of 5 (step) attempt 2", "Attempt 2 of 5 (step) attempt 3",
        "Attempt 3 of 5 (step) attempt 4", "Attempt 4 of 5 (step) attempt 5",
        "Attempt 5 of 5 (step) giving up"}},
      {"login denied",
       {kLoginDenied},
       5,
       120s,
       kLoginDenied,
       {"Attempt 1 of 5 (step) not retried"}},
      {"a time-out, then another host key",
       {kTimedOut, kPeerFailedVerification},
       5,
       120s,
       kPeerFailedVerification,
       {"Attempt 1 of 5 (step) attempt 2", "Attempt 2 of 5 (step) not retried"}},
      {"one attempt allowed",
       {kSendError},
       1,
       120s,
       kSendError,
       {"Attempt 1 of 1 (step) giving up"}},
      {"no time left for another",
       {kSendError},
       5,
       0s,
       kSendError,
       {"Attempt 1 of 5 (step) giving up"}},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransferLimits limits;
    limits.attempts = c.attempts;
    limits.retryWindow = c.window;
    TCurlClass object;
    platform::RecordingUserInterface ui;
    ui.SetMessage("Downloaden van installatie");
    testing::TraceCapture trace;
    std::size_t made = 0;
    const int result = RetryTransient(
        object, ui, "step", [&] { return made < c.results.size() ? c.results[made++] : -1; },
        limits);

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(made, c.results.size());
    EXPECT_EQ(AttemptLines(trace), c.traced);
    // One wait per retry, each within its range; the window said so and got its message back.
    ASSERT_EQ(ui.Waits().size(), made - 1);
    for (std::size_t n = 0; n < ui.Waits().size(); ++n) {
      EXPECT_GE(ui.Waits()[n], RetryWait(limits, static_cast<int>(n + 1), 0));
      EXPECT_LE(ui.Waits()[n], 2 * RetryWait(limits, static_cast<int>(n + 1), 0));
    }
    EXPECT_EQ(ui.Message(), "Downloaden van installatie");
    EXPECT_EQ(ui.Messages().size(), 1 + 2 * ui.Waits().size());
    if (!ui.Waits().empty()) {
      EXPECT_EQ(ui.Messages()[1].rfind("Downloaden van installatie\r\n", 0), 0u);
      EXPECT_NE(
          ui.Messages()[1].find("opnieuw proberen (2 van " + std::to_string(c.attempts) + ") ..."),
          std::string::npos)
          << ui.Messages()[1];
    }
    // The bar is the step's own: a retry draws nothing on it.
    for (const std::string& line : ui.Log()) EXPECT_EQ(line.rfind("message: ", 0), 0u) << line;
  }
}

}  // namespace
}  // namespace korvant
