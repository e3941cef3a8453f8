// Lines that drop, stall or lose the store part-way through a transfer, against the real store
// through the line relay, the faults on cue at a byte: a fault another attempt can mend is mended
// within the same run, sending only what was missing; one that lasts ends the step red with its
// reason once the attempts are spent; one that no attempt can mend ends it at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cloud_parts.h"
#include "curl_codes.h"
#include "file_bytes.h"
#include "platform/recording/recording_ui.h"
#include "session/install_session.h"
#include "session/program_globals.h"
#include "shared/colours.h"
#include "support/line.h"
#include "support/sandbox.h"
#include "support/test_store.h"
#include "support/trace/trace_capture.h"
#include "transfer/steps/store_operations.h"

namespace korvant {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::CurlText;
using testing::HoldsBytes;
using testing::Sandbox;

constexpr std::size_t kFile = 64u << 20;
constexpr int kAttempts = 5;
const std::string kStaging = "C:\\Korvant\\.transfer";

// What the line does, given for either direction ("DIR" stands for "up" or "down").
struct Fault {
  const char* name;
  std::vector<std::string> events;
  bool storeEndsSessions;  // at each freeze the store ends its sessions and the line thaws
  bool shortLimits;        // seconds instead of a minute before a stall or a connect gives up
  bool realWaits;          // the pauses between attempts take their time
  int result;              // of the whole operation: 0 or the last attempt's code
  int fewestAttempts;
  int mostAttempts;
};

const std::array<Fault, 7> kFaults = {{
    {"the line drops once", {"DIR:20000000:cut"}, false, false, false, 0, 2, 2},
    {"the store ends the session once", {"DIR:20000000:freeze"}, true, false, false, 0, 2, 2},
    {"the store ends the session twice",
     {"DIR:20000000:freeze", "DIR:40000000:freeze"},
     true,
     false,
     false,
     0,
     3,
     3},
    // The first attempt stalls, the next ones find no answer until the line moves again.
    {"the line stands still for six seconds",
     {"DIR:20000000:freeze=6"},
     false,
     true,
     false,
     0,
     2,
     kAttempts},
    {"the store is down for three seconds",
     {"DIR:20000000:outage=3"},
     false,
     false,
     true,
     0,
     2,
     kAttempts},
    {"the line stays frozen",
     {"DIR:20000000:freeze"},
     false,
     true,
     false,
     testing::kCurlTimedOut,
     kAttempts,
     kAttempts},
    {"the store is gone for good",
     {"DIR:20000000:outage"},
     false,
     false,
     false,
     testing::kCurlCouldntConnect,
     kAttempts,
     kAttempts},
}};

std::vector<std::string> EventsFor(const Fault& fault, const std::string& direction) {
  std::vector<std::string> events;
  for (std::string event : fault.events) events.push_back(event.replace(0, 3, direction));
  return events;
}

// The attempts the trace tells of for one step, and the bytes its "Sent"/"Received" lines add up
// to.
struct StepTrace {
  int failed = 0;
  int notRetried = 0;
  std::int64_t moved = 0;
  std::int64_t readBack = 0;  // what proving the step's parts cost
  bool resumed = false;
};

StepTrace TraceOf(const testing::TraceCapture& trace, const std::string& step,
                  const std::string& verb, const std::string& file) {
  StepTrace seen;
  for (const std::string& line : trace.Lines()) {
    if (line.rfind("[libcurl] Attempt ", 0) == 0 &&
        line.find("(" + step + ")") != std::string::npos) {
      ++seen.failed;
      if (line.ends_with("; not retried")) ++seen.notRetried;
    }
    if (line.rfind("[libcurl] " + verb + " ", 0) == 0 && line.find(file) != std::string::npos) {
      seen.moved += std::stoll(line.substr(verb.size() + 11));
    }
    // Only an upload reads back, and only its parts.
    if (line.rfind("[libcurl] Read back ", 0) == 0) seen.readBack += std::stoll(line.substr(20));
    if (line.rfind("[libcurl] Resuming ", 0) == 0 && line.find(file) != std::string::npos) {
      seen.resumed = true;
    }
  }
  return seen;
}

class RetryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_.Clear();
    InitialiseGlobals("/korvant/KorvantUploader");
  }

  // The line and what goes with the fault, for one operation.
  struct Conditions {
    Conditions(RetryTest& test, const Fault& fault, const std::string& direction)
        : line(test.store_, {.events = EventsFor(fault, direction)}) {
      if (fault.storeEndsSessions) {
        ends = std::make_unique<testing::StoreEndsSessionsAtFreezes>(test.store_, line);
      }
      if (fault.shortLimits) limits = std::make_unique<testing::ShortTimeLimits>(3s, 3s);
      test.ui_ = platform::RecordingUserInterface{};
      test.ui_.WaitForReal(fault.realWaits);
      test.session_ = InstallSession{};
    }
    testing::Line line;
    std::unique_ptr<testing::StoreEndsSessionsAtFreezes> ends;
    std::unique_ptr<testing::ShortTimeLimits> limits;
  };

  // One operation under the fault, its message in the window first: what the step's attempts came
  // to, checked against the fault's bounds and result and against what the window showed.
  StepTrace RunUnder(const Fault& fault, const std::string& direction, const std::string& message,
                     const std::function<int()>& operation, const std::string& step,
                     const std::string& verb, const std::string& file) {
    testing::TraceCapture trace;
    int result = -1;
    std::vector<std::string> happened;
    {
      Conditions conditions(*this, fault, direction);
      ui_.SetMessage(message);
      result = operation();
      happened = conditions.line.Happened();
    }
    EXPECT_FALSE(happened.empty()) << "the fault never came";
    const StepTrace seen = TraceOf(trace, step, verb, file);
    const int attempts = seen.failed + (result == 0 ? 1 : 0);
    std::cout << "  " << fault.name << ": " << attempts << " attempts, " << seen.moved
              << " bytes moved of " << kFile << "\n";
    EXPECT_GE(attempts, fault.fewestAttempts);
    EXPECT_LE(attempts, fault.mostAttempts);
    EXPECT_EQ(seen.notRetried, 0);
    ExpectTheWindowSaidSo(message, attempts - 1);
    EXPECT_EQ(result, fault.result) << session_.TransferError.Clip();
    return seen;
  }

  // What the window showed: the step's message, the notice below it while each retry waited, and
  // the message again after it; the bar in the transfer colour throughout.
  void ExpectTheWindowSaidSo(const std::string& message, int retries) {
    EXPECT_EQ(ui_.Message(), message);
    EXPECT_EQ(static_cast<int>(ui_.Waits().size()), retries);
    int notices = 0;
    for (const std::string& shown : ui_.Messages()) {
      if (shown == message) continue;
      ++notices;
      EXPECT_EQ(shown.rfind(message + "\r\n", 0), 0u) << shown;
      EXPECT_NE(shown.find(", opnieuw proberen (" + std::to_string(notices + 1) + " van 5) ..."),
                std::string::npos)
          << shown;
    }
    EXPECT_EQ(notices, retries);
  }

  testing::TestStore store_;
  Sandbox sandbox_;
  platform::RecordingUserInterface ui_;
  InstallSession session_;
  const std::string bytes_ = testing::RandomBytes(kFile, 7);
};

TEST_F(RetryTest, FaultsDuringTheDownloadOfTheInstallationSet) {
  const std::string step = "download of /C:/SFTP/Installation/big.bin";
  const fs::path local = sandbox_.Host("C:\\Korvant\\big.bin");
  const fs::path part = sandbox_.Host("C:\\Korvant\\big.bin.part");
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    store_.Clear();
    store_.AddToInstallationSet("big.bin", bytes_);
    fs::remove_all(sandbox_.Host("C:\\Korvant"));
    fs::create_directories(sandbox_.Host("C:\\Korvant"));
    const auto download = [&] {
      return DownloadInstallationSet(session_, ui_, store_.User(), store_.Password());
    };
    const StepTrace seen = RunUnder(fault, "down", "Downloaden van installatie", download, step,
                                    "Received", "big.bin into ");
    EXPECT_EQ(ui_.Colours(), std::vector<std::uint32_t>{kTransferColour});
    if (fault.result == 0) {
      // Every byte came once: each attempt went on where the one before had stopped.
      EXPECT_TRUE(HoldsBytes(local, bytes_));
      EXPECT_FALSE(fs::exists(part));
      EXPECT_EQ(seen.moved, static_cast<std::int64_t>(kFile));
      EXPECT_TRUE(seen.resumed);
      EXPECT_FALSE(ui_.Mirrored());
    } else {
      EXPECT_EQ(session_.TransferError.Clip(), CurlText(fault.result));
      // Nothing under the final name that is not whole; what arrived waits for the next run.
      EXPECT_FALSE(fs::exists(local));
      EXPECT_GT(testing::SizeOf(part), 0u);
      EXPECT_EQ(testing::SizeOf(part), static_cast<std::uintmax_t>(seen.moved));
      EXPECT_TRUE(ui_.Mirrored());
    }
  }
}

TEST_F(RetryTest, FaultsDuringTheUploadOfTheStagedFiles) {
  const std::string step = "upload of " + kStaging + "\\data.zip";
  const fs::path cloud = store_.CloudInstaller();
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    store_.Clear();
    sandbox_.WriteFile(kStaging + "\\Connection.ini", "[con1]\r\nremote=1\r\n");
    sandbox_.WriteFile(kStaging + "\\data.zip", bytes_);
    const auto upload = [&] {
      return UploadTransferFolder(session_, ui_, kStaging, store_.User(), store_.Password());
    };
    const StepTrace seen =
        RunUnder(fault, "up", "Uploaden naar Korvant", upload, step, "Sent", "data.zip to ");
    if (fault.result == 0) {
      EXPECT_TRUE(HoldsBytes(cloud / "data.zip", bytes_));
      EXPECT_EQ(testing::PartIn(cloud, "data.zip"), fs::path());
      EXPECT_TRUE(fs::exists(cloud / "Connection.ini"));
      EXPECT_FALSE(fs::exists(sandbox_.Host(kStaging + "\\data.zip")));
      // About one file in all, not one per attempt: each attempt after a fault sends only what
      // had not arrived, and a cut loses no more than what was on its way.
      EXPECT_TRUE(seen.resumed);
      EXPECT_LT(seen.moved, static_cast<std::int64_t>(kFile + kFile / 4));
      // The part continued after the fault is read back once, no more.
      EXPECT_LE(seen.readBack, static_cast<std::int64_t>(kFile));
      EXPECT_GT(seen.readBack, 0);
      EXPECT_EQ(ui_.Colours(), (std::vector<std::uint32_t>{kTransferColour, kBlue}));
    } else {
      EXPECT_EQ(session_.TransferError.Clip(), CurlText(fault.result));
      // The cloud is not marked complete, nothing is under a final name that is not whole, and
      // everything stays staged for the next run.
      EXPECT_FALSE(fs::exists(cloud / "Connection.ini"));
      EXPECT_FALSE(fs::exists(cloud / "data.zip"));
      EXPECT_GT(testing::SizeOf(testing::PartIn(cloud, "data.zip")), 0u);
      EXPECT_TRUE(HoldsBytes(sandbox_.Host(kStaging + "\\data.zip"), bytes_));
      EXPECT_TRUE(fs::exists(sandbox_.Host(kStaging + "\\Connection.ini")));
      EXPECT_EQ(ui_.Colours(), std::vector<std::uint32_t>{kTransferColour});
    }
  }
}

// The store answers, and says no: trying again would only ask again. Each step ends at its first
// attempt, without a pause.
TEST_F(RetryTest, WhatNoAttemptCanMendEndsAtOnce) {
  store_.AddToInstallationSet("a.txt", "alpha");
  // A whole staging, so the upload goes as far as the store's answer.
  sandbox_.WriteFile(kStaging + "\\Connection.ini", "[con1]\r\nremote=1\r\n");
  sandbox_.WriteFile(kStaging + "\\data.zip", "data");
  fs::create_directories(sandbox_.Host("C:\\Korvant"));
  struct Case {
    const char* name;
    bool otherHostKey;
    std::string password;
    int result;
  };
  const std::array<Case, 2> cases = {{
      {"login denied", false, "fout", testing::kCurlLoginDenied},
      {"another host key", true, store_.Password(), testing::kCurlPeerFailedVerification},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<testing::WrongHostKey> otherKey;
    if (c.otherHostKey) otherKey = std::make_unique<testing::WrongHostKey>();
    ui_ = platform::RecordingUserInterface{};
    testing::TraceCapture trace;
    EXPECT_EQ(DownloadInstallationSet(session_, ui_, store_.User(), c.password), -1);
    EXPECT_EQ(session_.TransferError.Clip(), CurlText(c.result));
    EXPECT_EQ(UploadTransferFolder(session_, ui_, kStaging, store_.User(), c.password), c.result);
    EXPECT_EQ(CloudInstallationExists(session_, ui_, store_.User(), c.password),
              kCloudInstallationUnknown);

    std::vector<std::string> attempts;
    for (const std::string& line : trace.Lines()) {
      if (line.rfind("[libcurl] Attempt ", 0) == 0) attempts.push_back(line);
    }
    ASSERT_EQ(attempts.size(), 3u) << ::testing::PrintToString(attempts);
    for (const std::string& line : attempts) {
      EXPECT_EQ(line.rfind("[libcurl] Attempt 1 of 5 (", 0), 0u) << line;
      EXPECT_NE(line.find(") failed: " + CurlText(c.result)), std::string::npos) << line;
      EXPECT_TRUE(line.ends_with(", code " + std::to_string(c.result) + "; not retried")) << line;
    }
    EXPECT_TRUE(ui_.Waits().empty());
    EXPECT_TRUE(fs::exists(sandbox_.Host(kStaging + "\\data.zip")));
  }
}

// The store is away for a moment when the workstation asks whether the user's installation is in
// the cloud: the question is asked again, so a user who is there is not migrated a second time.
TEST_F(RetryTest, TheCloudInstallationIsFoundAcrossAShortOutage) {
  store_.AddToCloud("Connection.ini", "[con1]\r\nremote=1\r\n");
  const testing::Line line(store_, {.events = {"up:0:outage=2"}});
  ui_.WaitForReal();
  testing::TraceCapture trace;
  EXPECT_EQ(CloudInstallationExists(session_, ui_, store_.User(), store_.Password()), 1);
  EXPECT_EQ(line.Happened().front(), "outage");
  EXPECT_GE(ui_.Waits().size(), 1u);
  EXPECT_TRUE(trace.AnyStartsWith("[libcurl] Attempt 1 of 5 (listing of /C:/Installaties/" +
                                  store_.Prefix() + "/Installer) failed: "));
}

}  // namespace
}  // namespace korvant
