// What "Upload naar Korvant voltooid" rests on, against the real store: only the store's own "no
// such file" for the marker starts a migration; one run at a time puts an installation into a
// cloud folder, and a lock left by a run that died is taken over once; the marker arrives last
// and only over a cloud that holds exactly the staged items; a store that will not write into an
// old temporary file gets the file anew.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cloud_parts.h"
#include "curl_codes.h"
#include "file_bytes.h"
#include "platform/held_file.h"
#include "platform/recording/recording_ui.h"
#include "platform/stop_request.h"
#include "session/install_session.h"
#include "session/program_globals.h"
#include "support/host.h"
#include "support/sandbox.h"
#include "support/test_store.h"
#include "support/trace/trace_capture.h"
#include "support/zip_contents.h"
#include "transfer/steps/cloud_lock.h"
#include "transfer/steps/file_digest.h"
#include "transfer/steps/store_operations.h"
#include "transfer/steps/store_session.h"
#include "transfer/steps/whole_file_transfers.h"

namespace korvant {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;

const std::string kStaging = "C:\\Korvant\\.transfer";
constexpr int kCurlTimedOut = 28;
constexpr int kCurlQuoteError = 21;
constexpr int kCurlRemoteFileExists = 73;
constexpr int kCurlAborted = 42;

// Environment settings for one scope.
class Settings {
 public:
  explicit Settings(std::initializer_list<std::pair<std::string, std::string>> values) {
    for (const auto& [name, value] : values) {
      testing::SetEnvironment(name, value);
      names_.push_back(name);
    }
  }
  ~Settings() {
    for (const std::string& name : names_) testing::UnsetEnvironment(name);
  }
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

 private:
  std::vector<std::string> names_;
};

class CloudIntegrity : public ::testing::Test {
 protected:
  void SetUp() override {
    store_.Clear();
    InitialiseGlobals("/korvant/KorvantUploader");
  }

  void Stage(const std::string& name, const std::string& content) const {
    sandbox_.WriteFile(kStaging + "\\" + name, content);
  }
  int Upload(CloudUploadOutcome& outcome) {
    return UploadTransferFolder(session_, ui_, kStaging, store_.User(), store_.Password(),
                                &outcome);
  }
  fs::path Cloud(const std::string& name) const { return store_.CloudInstaller() / name; }
  std::set<std::string> CloudNames() const {
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(store_.CloudInstaller(), error), end; !error && it != end;
         it.increment(error)) {
      names.insert(it->path().filename().string());
    }
    return names;
  }
  // A folder of the cloud installer folder as another till's run would have made it.
  void MakeCloudFolder(const std::string& relative) const {
    store_.MakeCloudInstaller();
    const std::string installer =
        store_.Value("KORVANT_STORE_CLOUD") + "/" + store_.Prefix() + "/Installer";
    const std::string top = relative.substr(0, relative.find('/'));
    ASSERT_EQ(testing::RunLinuxShell("cd '" + installer + "' && mkdir -p '" + relative +
                                     "' && chown -R '" + store_.User() + "' '" + top + "'"),
              0);
  }
  bool WaitNoticeShown() const {
    for (const std::string& message : ui_.Messages()) {
      if (message.find("Een andere werkplek van deze winkel zet zijn installatie in Korvant") !=
          std::string::npos) {
        return true;
      }
    }
    return false;
  }

  testing::TestStore store_;
  Sandbox sandbox_;
  platform::RecordingUserInterface ui_;
  InstallSession session_;
};

TEST_F(CloudIntegrity, OnlyTheStoresNoSuchFileStartsAMigration) {
  struct Case {
    const char* name;
    std::function<void(const testing::TestStore&)> arrange;
    std::string password;  // empty: the right one
    int answer;
    const char* error;  // the start of session.TransferError, for an unknown answer
  };
  const std::array<Case, 6> cases = {{
      {"no cloud folder", [](const testing::TestStore&) {}, "", kCloudInstallationMissing, ""},
      {"the folder without its marker",
       [](const testing::TestStore& store) { store.MakeCloudInstaller(); }, "",
       kCloudInstallationMissing, ""},
      {"the marker there",
       [](const testing::TestStore& store) {
         store.AddToCloud("Connection.ini", "[con1]\r\nremote=1\r\n");
       },
       "", kCloudInstallationPresent, ""},
      {"the marker there in a folder closed to the account",
       [](const testing::TestStore& store) {
         store.AddToCloud("Connection.ini", "[con1]\r\nremote=1\r\n");
         ASSERT_EQ(testing::RunLinuxShell("chown root:root '" + store.Value("KORVANT_STORE_CLOUD") +
                                          "/" + store.Prefix() + "/Installer' && chmod 700 '" +
                                          store.Value("KORVANT_STORE_CLOUD") + "/" +
                                          store.Prefix() + "/Installer'"),
                   0);
       },
       "", kCloudInstallationUnknown, "Access denied"},
      {"the login refused", [](const testing::TestStore&) {}, "fout", kCloudInstallationUnknown,
       "Login denied"},
      {"the marker there, the store gone",
       [](const testing::TestStore& store) {
         store.AddToCloud("Connection.ini", "[con1]\r\nremote=1\r\n");
         store.MakeUnreachable();
       },
       "", kCloudInstallationUnknown, "Couldn't connect"},
  }};
  const Settings once({{"KORVANT_ATTEMPTS", "1"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestStore store;  // points the program at the store again
    store.Clear();
    c.arrange(store);
    session_ = InstallSession{};
    const std::string password = c.password.empty() ? store.Password() : c.password;
    EXPECT_EQ(CloudInstallationExists(session_, ui_, store.User(), password), c.answer);
    EXPECT_EQ(session_.TransferError.Clip().rfind(c.error, 0), 0u) << session_.TransferError.Clip();
  }
}

// Only a plain file with content marks a cloud installation. Whatever else stands at the marker's
// name is neither an installation nor room for one: the check, and the upload that asks again
// under the lock, end red with what is there, and nothing is sent. Only an empty folder, which a
// commit cut between its fence's mkdir and rmdir leaves, goes under the lock.
TEST_F(CloudIntegrity, OnlyAPlainFileWithContentIsAMarker) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int answer;
    const char* error;  // session.TransferError
  };
  // Made on the store's host, as the store sees it (the Windows tests cannot make a Linux link).
  const auto link = [this](const std::string& target) {
    store_.MakeCloudInstaller();
    const std::string installer =
        store_.Value("KORVANT_STORE_CLOUD") + "/" + store_.Prefix() + "/Installer";
    ASSERT_EQ(testing::RunLinuxShell("cd '" + installer + "' && ln -s '" + target +
                                     "' Connection.ini && chown -h '" + store_.User() +
                                     "' Connection.ini"),
              0);
  };
  const std::array<Case, 7> cases = {{
      {"missing", [this] { store_.MakeCloudInstaller(); }, kCloudInstallationMissing, ""},
      {"a file with content",
       [this] { store_.AddToCloud("Connection.ini", "[con1]\r\nremote=1\r\n"); },
       kCloudInstallationPresent, ""},
      {"a folder holding something", [this] { MakeCloudFolder("Connection.ini/notities"); },
       kCloudInstallationUnknown, "Connection.ini in Korvant is een map, geen bestand"},
      // What a commit's fence leaves when its run ends between its mkdir and rmdir: it goes.
      {"an empty folder", [this] { MakeCloudFolder("Connection.ini"); }, kCloudInstallationMissing,
       ""},
      {"an empty file", [this] { store_.AddToCloud("Connection.ini", ""); },
       kCloudInstallationUnknown, "Connection.ini in Korvant is een leeg bestand"},
      {"a link to a file",
       [&] {
         store_.AddToCloud("elders.ini", "[con1]\r\nremote=1\r\n");
         link("elders.ini");
       },
       kCloudInstallationUnknown, "Connection.ini in Korvant is een koppeling, geen bestand"},
      {"a link leading nowhere", [&] { link("nergens.ini"); }, kCloudInstallationUnknown,
       "Connection.ini in Korvant is een koppeling, geen bestand"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_.Clear();
    c.arrange();
    session_ = InstallSession{};
    EXPECT_EQ(CloudInstallationExists(session_, ui_, store_.User(), store_.Password()), c.answer);
    EXPECT_EQ(session_.TransferError.Clip(), c.error);
    if (c.answer == kCloudInstallationMissing) {
      EXPECT_EQ(CloudNames(), std::set<std::string>{});  // the lock gone with the folder
    }
    if (c.answer != kCloudInstallationUnknown) continue;
    const std::set<std::string> before = CloudNames();
    Stage("Connection.ini", "[con1]\r\nremote=1\r\n");
    Stage("data.zip", "data");
    session_ = InstallSession{};
    CloudUploadOutcome outcome = CloudUploadOutcome::kCommitted;
    EXPECT_EQ(Upload(outcome), kCurlRemoteFileExists);
    EXPECT_EQ(session_.TransferError.Clip(), c.error);
    EXPECT_EQ(CloudNames(), before);  // nothing sent, and the lock gone
    EXPECT_TRUE(fs::exists(sandbox_.Host(kStaging + "\\data.zip")));
  }
}

// The dead run's holder goes with the takeover, also when the run died in its commit, between its
// fence's entry inside the holder's folder and the lock's release.
TEST_F(CloudIntegrity, ALockThatShowsNoProgressIsTakenOverOnce) {
  const Settings quick({{"KORVANT_LOCK_STALE_AFTER", "1"}, {"KORVANT_LOCK_POLL_MS", "100"}});
  for (const char* left : {"holder-5eed-KASSA9", "holder-5eed-KASSA9/committing"}) {
    SCOPED_TRACE(left);
    store_.Clear();
    ui_ = platform::RecordingUserInterface{};
    MakeCloudFolder(std::string(".migration.lock/") + left);
    Stage("Connection.ini", "[con1]\r\nremote=1\r\n");
    Stage("data.zip", "data");
    testing::TraceCapture trace;
    CloudUploadOutcome outcome = CloudUploadOutcome::kCompletedElsewhere;
    ASSERT_EQ(Upload(outcome), 0) << session_.TransferError.Clip();
    EXPECT_EQ(outcome, CloudUploadOutcome::kCommitted);
    EXPECT_TRUE(trace.AnyStartsWith("[libcurl] Took over /C:/Installaties/" + store_.Prefix() +
                                    "/Installer/.migration.lock from holder-5eed-KASSA9"));
    EXPECT_TRUE(WaitNoticeShown());
    // The lock went with the run; the window has its message back.
    EXPECT_EQ(CloudNames(), (std::set<std::string>{"Connection.ini", "data.zip"}));
    EXPECT_EQ(ui_.Message().find("Een andere werkplek"), std::string::npos);
  }
}

TEST_F(CloudIntegrity, ALiveLockIsWaitedForWithinItsLimit) {
  const Settings quick({{"KORVANT_LOCK_WAIT_LIMIT", "1"}, {"KORVANT_LOCK_POLL_MS", "100"}});
  MakeCloudFolder(".migration.lock/holder-1ive-KASSA2");
  Stage("Connection.ini", "[con1]\r\nremote=1\r\n");
  CloudUploadOutcome outcome = CloudUploadOutcome::kCommitted;
  EXPECT_EQ(Upload(outcome), kCurlTimedOut);
  EXPECT_EQ(session_.TransferError.Clip(),
            "Een andere werkplek van deze winkel is nog bezig met de upload, probeer het later "
            "opnieuw");
  EXPECT_TRUE(WaitNoticeShown());
  // Nothing sent, nothing taken: the other run's lock stands, the staged file stays.
  EXPECT_EQ(CloudNames(), (std::set<std::string>{".migration.lock"}));
  EXPECT_TRUE(fs::exists(Cloud(".migration.lock/holder-1ive-KASSA2")));
  EXPECT_TRUE(fs::exists(sandbox_.Host(kStaging + "\\Connection.ini")));
}

// Another till completes the cloud before this run takes the lock, or, not locking (an older
// program), while this run uploads: what it put there stays, this run's temporary files and its
// lock go.
TEST_F(CloudIntegrity, ACloudCompletedMeanwhileIsLeftAsItIs) {
  for (const bool duringTheUpload : {false, true}) {
    SCOPED_TRACE(duringTheUpload ? "during the upload" : "before the lock");
    store_.Clear();
    const auto completeElsewhere = [&] {
      store_.AddToCloud("Connection.ini", "[con1]\r\ntill=1\r\n");
      store_.AddToCloud("data.zip", "till 1");
    };
    if (!duringTheUpload) completeElsewhere();
    ui_.OnPosition([&](int position) {
      if (duringTheUpload && position == 1 && !fs::exists(Cloud("Connection.ini"))) {
        completeElsewhere();
      }
    });
    Stage("Connection.ini", "[con1]\r\ntill=2\r\n");
    Stage("data.zip", "till 2");
    Stage("pdf.zip", "till 2");
    const testing::TraceCapture trace;
    CloudUploadOutcome outcome = CloudUploadOutcome::kCommitted;
    ASSERT_EQ(Upload(outcome), 0) << session_.TransferError.Clip();
    EXPECT_EQ(outcome, CloudUploadOutcome::kCompletedElsewhere);
    EXPECT_TRUE(trace.AnyStartsWith("[libcurl] /C:/Installaties/" + store_.Prefix() +
                                    "/Installer holds Connection.ini already"));
    EXPECT_EQ(CloudNames(), (std::set<std::string>{"Connection.ini", "data.zip"}));
    EXPECT_EQ(Sandbox::ReadFile(Cloud("Connection.ini")), "[con1]\r\ntill=1\r\n");
    EXPECT_EQ(Sandbox::ReadFile(Cloud("data.zip")), "till 1");
  }
}

// A run that stalled so long that another till took its lock over commits nothing, and the lock
// stays its new holder's.
TEST_F(CloudIntegrity, ALockTakenOverDuringTheUploadStaysWithItsNewHolder) {
  Stage("Connection.ini", "[con1]\r\ntill=2\r\n");
  Stage("data.zip", "till 2");
  const fs::path lock = Cloud(".migration.lock");
  ui_.OnPosition([&](int position) {
    if (position != 1 || fs::exists(lock / "holder-7a4e-KASSA1")) return;
    // The other till's takeover, as it makes it: its marker naming our holder, our holder gone,
    // its own holder.
    for (const auto& entry : fs::directory_iterator(lock)) {
      const std::string ours = entry.path().filename().string();
      MakeCloudFolder(".migration.lock/takeover-" + ours);
      fs::remove(entry.path());
    }
    MakeCloudFolder(".migration.lock/holder-7a4e-KASSA1");
  });
  CloudUploadOutcome outcome = CloudUploadOutcome::kCommitted;
  EXPECT_EQ(Upload(outcome), kCurlQuoteError);
  EXPECT_EQ(session_.TransferError.Clip(),
            "Een andere werkplek van deze winkel heeft de upload overgenomen, er is niets "
            "vastgelegd");
  EXPECT_FALSE(fs::exists(Cloud("Connection.ini")));
  EXPECT_TRUE(fs::exists(lock / "holder-7a4e-KASSA1"));
  EXPECT_TRUE(fs::exists(sandbox_.Host(kStaging + "\\Connection.ini")));
}

// The lock goes with one request while it is this run's; what the request finds otherwise decides:
// a holder already gone by a try whose answer the line lost, and nothing else there, is still
// ours to remove; a takeover of ours, under way or done, leaves the lock to the other run.
struct ReleaseCase {
  const char* name;
  bool ourHolderGone;
  bool takeoverOfOurs;
  bool theirHolder;
  bool lockStays;
};

TEST_F(CloudIntegrity, TheLockGoesOnlyWhileItIsStillThisRuns) {
  const std::array<ReleaseCase, 4> cases = {{
      {"untouched", false, false, false, false},
      {"our holder gone by a lost try", true, false, false, false},
      {"a takeover of ours under way", false, true, false, true},
      {"taken over", true, true, true, true},
  }};
  for (const ReleaseCase& c : cases) {
    SCOPED_TRACE(c.name);
    store_.Clear();
    store_.MakeCloudInstaller();
    TCurlFtpClass object;
    OpenStoreRoot(object, ui_, store_.User(), store_.Password());
    CloudLock lock(object, ui_, "/C:/Installaties/" + store_.Prefix() + "/Installer");
    std::string failure;
    ASSERT_EQ(lock.Take(failure), 0) << failure;
    const fs::path folder = Cloud(".migration.lock");
    ASSERT_TRUE(fs::exists(folder / lock.Holder()));
    if (c.takeoverOfOurs) MakeCloudFolder(".migration.lock/takeover-" + lock.Holder());
    if (c.ourHolderGone) fs::remove(folder / lock.Holder());
    if (c.theirHolder) MakeCloudFolder(".migration.lock/holder-7a4e-KASSA1");

    EXPECT_EQ(lock.Release(), 0);
    EXPECT_FALSE(lock.Held());
    EXPECT_EQ(fs::exists(folder), c.lockStays);
    if (c.theirHolder) {
      EXPECT_TRUE(fs::exists(folder / "holder-7a4e-KASSA1"));
    }
    if (c.takeoverOfOurs) {
      EXPECT_TRUE(fs::exists(folder / ("takeover-" + lock.Holder())));
    }
  }
}

// A lock that names no holder, as a lost answer leaves it (its maker's line broke between the
// mkdir of the lock and that of its holder, or a takeover's did), is taken over once it has stayed
// so, whatever such episodes left before: each episode's takeover has a name of its own.
struct HolderlessCase {
  const char* name;
  std::vector<std::string> inLock;
  const char* takeover;
};

TEST_F(CloudIntegrity, ALockWithoutAHolderIsTakenOverInEveryEpisode) {
  const Settings quick({{"KORVANT_LOCK_HOLDERLESS_AFTER", "1"},
                        {"KORVANT_LOCK_POLL_MS", "100"},
                        {"KORVANT_LOCK_WAIT_LIMIT", "30"}});
  const std::vector<HolderlessCase> cases = {
      {"the maker's holder never made", {}, "takeover-none-1"},
      {"an older program's takeover left", {"takeover-none"}, "takeover-none-2"},
      {"two episodes before", {"takeover-none-1", "takeover-none-2"}, "takeover-none-3"},
      {"a takeover whose new holder was never made",
       {"holder-5eed-KASSA9", "takeover-holder-5eed-KASSA9"},
       "takeover-none-1"},
  };
  for (const HolderlessCase& c : cases) {
    SCOPED_TRACE(c.name);
    store_.Clear();
    store_.MakeCloudInstaller();
    MakeCloudFolder(".migration.lock");
    for (const std::string& entry : c.inLock) MakeCloudFolder(".migration.lock/" + entry);
    Stage("Connection.ini", "[con1]\r\nremote=1\r\n");
    Stage("data.zip", "data");
    const testing::TraceCapture trace;
    CloudUploadOutcome outcome = CloudUploadOutcome::kCompletedElsewhere;
    ASSERT_EQ(Upload(outcome), 0) << session_.TransferError.Clip();
    EXPECT_EQ(outcome, CloudUploadOutcome::kCommitted);
    EXPECT_TRUE(trace.Contains("[libcurl] Took over /C:/Installaties/" + store_.Prefix() +
                               "/Installer/.migration.lock from a run that named no holder (" +
                               c.takeover + ")"));
    // Whatever the episodes left went with the lock.
    EXPECT_EQ(CloudNames(), (std::set<std::string>{"Connection.ini", "data.zip"}));
  }
}

// The session's note of the lock is data: it names a run that can only be taken over at once when
// that run is proven gone. A second session of the shop on this machine, the same session started
// twice, a note naming the live run or another workstation's: each waits, and the live lock stays.
struct LiveLockCase {
  const char* name;
  const char* session;
  bool noteNamesTheLiveRun;  // else a note naming another workstation's holder of the lock
};

TEST_F(CloudIntegrity, ALiveLockIsNeverTakenOverFromTheSessionsNote) {
  fs::create_directories(sandbox_.Host("C:\\Korvant"));  // where the notes go
  const Settings quick({{"KORVANT_LOCK_WAIT_LIMIT", "1"}, {"KORVANT_LOCK_POLL_MS", "100"}});
  const std::string folder = "/C:/Installaties/" + store_.Prefix() + "/Installer";
  const std::vector<LiveLockCase> cases = {
      {"another session, its note naming the live run", "two", true},
      {"the same session started twice", "one", true},
      {"a note naming another workstation's run", "two", false},
  };
  for (const LiveLockCase& c : cases) {
    SCOPED_TRACE(c.name);
    store_.Clear();
    store_.MakeCloudInstaller();
    testing::SetEnvironment("KORVANT_SESSION", "one");
    TCurlFtpClass liveObject;
    OpenStoreRoot(liveObject, ui_, store_.User(), store_.Password());
    CloudLock live(liveObject, ui_, folder);
    std::string failure;
    ASSERT_EQ(live.Take(failure), 0) << failure;
    std::string holder = live.Holder();
    if (!c.noteNamesTheLiveRun) {
      holder = "holder-0123456789abcdef-KASSA2";
      live.Release();
      MakeCloudFolder(".migration.lock/" + holder);
    }

    testing::SetEnvironment("KORVANT_SESSION", c.session);
    TCurlFtpClass object;
    OpenStoreRoot(object, ui_, store_.User(), store_.Password());
    CloudLock second(object, ui_, folder);
    if (std::string(c.session) != "one") sandbox_.WriteFile(second.LocalRecord(), holder);
    EXPECT_EQ(second.Take(failure), kCurlTimedOut) << failure;
    EXPECT_TRUE(fs::exists(Cloud(".migration.lock/" + holder)));
    EXPECT_FALSE(fs::exists(Cloud(".migration.lock/" + second.Holder())));
  }
  testing::UnsetEnvironment("KORVANT_SESSION");
}

// A run that ended without giving its lock back (the store away when it tried, or killed): the
// next run of its session takes the lock over at once, long before it would go stale; a run of
// another session waits for it to go stale.
TEST_F(CloudIntegrity, ALockOfAGoneRunOfTheSessionIsTakenOverAtOnce) {
  fs::create_directories(sandbox_.Host("C:\\Korvant"));  // where the notes go
  const Settings quick({{"KORVANT_LOCK_WAIT_LIMIT", "2"}, {"KORVANT_LOCK_POLL_MS", "100"}});
  const std::string folder = "/C:/Installaties/" + store_.Prefix() + "/Installer";
  for (const char* session : {"two", "one"}) {
    SCOPED_TRACE(session);
    store_.Clear();
    store_.MakeCloudInstaller();
    testing::SetEnvironment("KORVANT_SESSION", "one");
    std::string gone;
    {
      TCurlFtpClass object;
      OpenStoreRoot(object, ui_, store_.User(), store_.Password());
      CloudLock died(object, ui_, folder);
      std::string failure;
      ASSERT_EQ(died.Take(failure), 0) << failure;
      gone = died.Holder();
      died.Abandon();
    }
    ASSERT_TRUE(fs::exists(Cloud(".migration.lock/" + gone)));

    testing::SetEnvironment("KORVANT_SESSION", session);
    TCurlFtpClass object;
    OpenStoreRoot(object, ui_, store_.User(), store_.Password());
    CloudLock next(object, ui_, folder);
    std::string failure;
    const testing::TraceCapture trace;
    if (std::string(session) == "one") {
      ASSERT_EQ(next.Take(failure), 0) << failure;
      EXPECT_TRUE(trace.AnyStartsWith("[libcurl] " + next.LockFolder() + " is held by " + gone +
                                      ", an earlier run of this session that ended"));
      EXPECT_FALSE(fs::exists(Cloud(".migration.lock/" + gone)));
      EXPECT_EQ(next.Release(), 0);
      EXPECT_FALSE(fs::exists(sandbox_.Host(next.LocalRecord())));
    } else {
      EXPECT_EQ(next.Take(failure), kCurlTimedOut) << failure;
      EXPECT_TRUE(fs::exists(Cloud(".migration.lock/" + gone)));
    }
  }
  testing::UnsetEnvironment("KORVANT_SESSION");
}

// What ended runs left beside a complete installation goes with the next run's look at it, under
// the lock, taken only where that needs no wait: the lock of this session's ended run (killed
// after its commit) or one naming no holder (a store that made it after its run gave up), and
// temporary files (opened after their run gave up). A lock a live run holds keeps everything for
// a later run. The installation itself is never touched.
struct LeftBesideCase {
  const char* name;
  enum class Lock { kNone, kEndedRunOfThisSession, kNoHolder, kLiveRunElsewhere } lock;
  bool tidied;
};

TEST_F(CloudIntegrity, WhatEndedRunsLeftBesideACompleteInstallationGoes) {
  fs::create_directories(sandbox_.Host("C:\\Korvant"));  // where the notes go
  const Settings quick({{"KORVANT_LOCK_POLL_MS", "100"}});
  const std::string folder = "/C:/Installaties/" + store_.Prefix() + "/Installer";
  const std::set<std::string> installation = {"Connection.ini", "data.zip", "pdf.zip"};
  const std::vector<std::string> parts = {"data.zip.0123456789abcdef.part", "pdf.zip.part"};
  using Lock = LeftBesideCase::Lock;
  const LeftBesideCase cases[] = {
      {"temporary files, no lock", Lock::kNone, true},
      {"the lock of an ended run of this session", Lock::kEndedRunOfThisSession, true},
      {"a lock naming no holder", Lock::kNoHolder, true},
      {"a lock a live run of another workstation holds", Lock::kLiveRunElsewhere, false},
  };
  testing::SetEnvironment("KORVANT_SESSION", "one");
  for (const LeftBesideCase& c : cases) {
    SCOPED_TRACE(c.name);
    store_.Clear();
    store_.MakeCloudInstaller();
    for (const std::string& name : installation) store_.AddToCloud(name, "whole " + name);
    for (const std::string& part : parts) store_.AddToCloud(part, "left");
    if (c.lock == Lock::kEndedRunOfThisSession) {
      TCurlFtpClass object;
      OpenStoreRoot(object, ui_, store_.User(), store_.Password());
      CloudLock ended(object, ui_, folder);
      std::string failure;
      ASSERT_EQ(ended.Take(failure), 0) << failure;
      ended.Abandon();
    } else if (c.lock == Lock::kNoHolder) {
      MakeCloudFolder(".migration.lock");
    } else if (c.lock == Lock::kLiveRunElsewhere) {
      MakeCloudFolder(".migration.lock/holder-0123456789abcdef-KASSA2");
    }
    std::set<std::string> before = CloudNames();

    EXPECT_EQ(CloudInstallationExists(session_, ui_, store_.User(), store_.Password()),
              kCloudInstallationPresent);
    EXPECT_EQ(CloudNames(), c.tidied ? installation : before);
    for (const std::string& name : installation) {
      EXPECT_EQ(Sandbox::ReadFile(Cloud(name)), "whole " + name);
    }
  }
  testing::UnsetEnvironment("KORVANT_SESSION");
}

// Asked to stop (a signal, the session ending, the window closed) while it waits for another
// till: the wait ends red at once with the Dutch reason; nothing of this run is on the store.
TEST_F(CloudIntegrity, AStopEndsTheWaitForAnotherTill) {
  const Settings quick({{"KORVANT_LOCK_POLL_MS", "100"}});
  MakeCloudFolder(".migration.lock/holder-1ive-KASSA2");
  Stage("Connection.ini", "[con1]\r\nremote=1\r\n");
  ui_.OnMessage([](const std::string& message) {
    if (message.find("Een andere werkplek van deze winkel zet") != std::string::npos) {
      platform::RequestStop(platform::StopReason::kClosed);
    }
  });
  CloudUploadOutcome outcome = CloudUploadOutcome::kCommitted;
  EXPECT_EQ(Upload(outcome), kCurlAborted);
  platform::ClearStopRequest();
  EXPECT_EQ(session_.TransferError.Clip(), "Gestopt op verzoek, er is niets naar Korvant gestuurd");
  EXPECT_EQ(CloudNames(), (std::set<std::string>{".migration.lock"}));
  EXPECT_TRUE(fs::exists(Cloud(".migration.lock/holder-1ive-KASSA2")));
}

TEST_F(CloudIntegrity, TheCloudHoldsExactlyTheStagedItemsAndTheMarkerComesLast) {
  // An earlier, unfinished migration of another installation, and temporary files of runs that
  // died; planted files beside the staged items.
  store_.AddToCloud("pdf.zip", "an older installation's");
  store_.AddToCloud("data.zip.part", "old");
  store_.AddToCloud("data.zip.0123456789abcdef.part", "old");
  store_.AddToCloud("Connection.ini.part", "old");
  Stage("Connection.ini", "[con1]\r\nremote=1\r\n");
  Stage("data.zip", "new data");
  Stage("planted.txt", "not of this installation");
  const std::string dataPart = testing::PartNameOf(kStaging + "\\data.zip", "data.zip");
  std::set<std::string> whileSending;
  ui_.OnPosition([&](int position) {
    if (position == 1) whileSending = CloudNames();  // data.zip sent, Connection.ini not yet
  });
  CloudUploadOutcome outcome = CloudUploadOutcome::kCompletedElsewhere;
  ASSERT_EQ(Upload(outcome), 0) << session_.TransferError.Clip();
  ui_.OnPosition({});
  // What runs before left went under the lock before the first byte: the store needs room for one
  // installation only.
  EXPECT_EQ(whileSending, (std::set<std::string>{".migration.lock", dataPart}));
  EXPECT_EQ(CloudNames(), (std::set<std::string>{"Connection.ini", "data.zip"}));
  EXPECT_EQ(Sandbox::ReadFile(Cloud("data.zip")), "new data");
  EXPECT_TRUE(fs::exists(sandbox_.Host(kStaging + "\\planted.txt")));
  EXPECT_FALSE(fs::exists(sandbox_.Host(kStaging + "\\data.zip")));

  // A commit the store refuses part-way (a folder where pdf.zip should go): no marker, everything
  // still staged for the next run.
  store_.Clear();
  MakeCloudFolder("pdf.zip/x");
  Stage("Connection.ini", "[con1]\r\nremote=1\r\n");
  Stage("data.zip", "new data");
  Stage("pdf.zip", "new pdf");
  EXPECT_EQ(Upload(outcome), kCurlQuoteError);
  EXPECT_FALSE(fs::exists(Cloud("Connection.ini")));
  EXPECT_FALSE(fs::exists(Cloud(".migration.lock")));
  for (const char* name : {"Connection.ini", "data.zip", "pdf.zip"}) {
    EXPECT_TRUE(fs::exists(sandbox_.Host(kStaging + "\\" + name))) << name;
  }
}

// What a staging reports decides what goes: only what the installation lacks leaves the cloud,
// and staged items without their Connection.ini send nothing (they would stand there as no run's
// installation, and the cloud would lose what the installation was said to lack).
TEST_F(CloudIntegrity, OnlyWhatTheInstallationLacksLeavesTheCloudAndNothingGoesWithoutItsMarker) {
  store_.AddToCloud("data.zip", "an older installation's");
  store_.AddToCloud("pdf.zip", "an older installation's");
  Stage("Connection.ini", "[con1]\r\nremote=1\r\n");
  Stage("data.zip", "new data");
  Stage("pdf.zip", "staged by another run");
  EXPECT_EQ(UploadStagedItems(session_, ui_, kStaging, {{"data.zip"}, {"pdf.zip"}, {}},
                              store_.User(), store_.Password()),
            testing::kCurlReadError);
  EXPECT_EQ(Sandbox::ReadFile(Cloud("data.zip")), "an older installation's");
  EXPECT_EQ(Sandbox::ReadFile(Cloud("pdf.zip")), "an older installation's");
  EXPECT_FALSE(fs::exists(Cloud("Connection.ini")));

  ASSERT_EQ(
      UploadStagedItems(session_, ui_, kStaging, {{"Connection.ini", "data.zip"}, {"pdf.zip"}, {}},
                        store_.User(), store_.Password()),
      0)
      << session_.TransferError.Clip();
  EXPECT_EQ(CloudNames(), (std::set<std::string>{"Connection.ini", "data.zip"}));
  EXPECT_EQ(Sandbox::ReadFile(Cloud("data.zip")), "new data");
  // Not this run's: it stays where it was, unsent.
  EXPECT_TRUE(fs::exists(sandbox_.Host(kStaging + "\\pdf.zip")));
}

// Some stores let the account remove its temporary file but not write into it again: the part
// goes and the file is sent from its start.
TEST_F(CloudIntegrity, APartTheStoreWillNotWriteIntoIsSentAnew) {
  const std::string data(1 << 20, 'd');
  Stage("Connection.ini", "[con1]\r\nremote=1\r\n");
  Stage("data.zip", data);
  platform::HeldFile held;
  ASSERT_EQ(held.Hold(kStaging + "\\data.zip"), 0u);
  const std::string part =
      PartName("data.zip", FileSha256(held).value_or("")).substr(std::string("data.zip").size());
  held.Release();
  store_.MakeCloudInstaller();
  const std::string partPath =
      store_.Value("KORVANT_STORE_CLOUD") + "/" + store_.Prefix() + "/Installer/data.zip" + part;
  testing::PutLinuxFile(partPath, data.substr(0, data.size() / 2), 0644);
  ASSERT_EQ(testing::RunLinuxShell("chown root:root '" + partPath + "'"), 0);

  testing::TraceCapture trace;
  CloudUploadOutcome outcome = CloudUploadOutcome::kCompletedElsewhere;
  ASSERT_EQ(Upload(outcome), 0) << session_.TransferError.Clip();
  EXPECT_TRUE(trace.AnyStartsWith("[libcurl] The store refuses to write into "));
  EXPECT_EQ(Sandbox::ReadFile(Cloud("data.zip")), data);
  EXPECT_EQ(CloudNames(), (std::set<std::string>{"Connection.ini", "data.zip"}));
}

// A stored ZIP archive of a few files of random bytes, as the staging makes them: its bytes, and
// the files it holds.
std::string StoredZip(const fs::path& scratch, std::map<std::string, std::string>& files) {
  for (unsigned i = 0; i < 4; ++i) {
    files["folder/file" + std::to_string(i) + ".dat"] = testing::RandomBytes(192u << 10, 40 + i);
  }
  int error = 0;
  zip_t* zip = zip_open(scratch.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(zip, nullptr);
  if (zip == nullptr) return {};
  for (const auto& [name, data] : files) {
    zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
    const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    EXPECT_GE(index, 0);
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  EXPECT_EQ(zip_close(zip), 0);
  return Sandbox::ReadFile(scratch);
}

// What a refused write in the middle of a pipelined upload leaves: the part under this file's
// digest name, a stretch of zeros where the refused write belonged, the later writes after it. Its
// size (whole or short) proves nothing: the part is read back, found to differ, and sent anew.
TEST_F(CloudIntegrity, APartWithAStretchOfZerosIsNeverContinued) {
  std::map<std::string, std::string> files;
  const std::string archive = StoredZip(sandbox_.Root() / "data.zip", files);
  ASSERT_GT(archive.size(), 512u << 10);
  constexpr std::size_t kHole = 14 * 4096;  // fourteen refused 4 KiB blocks
  struct Case {
    const char* name;
    std::size_t partSize;
  };
  const std::array<Case, 2> cases = {{
      {"the part of the file's size", archive.size()},
      {"a part shorter than the file", archive.size() * 3 / 4},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_.Clear();
    Stage("Connection.ini", "[con1]\r\nremote=1\r\n");
    Stage("data.zip", archive);
    std::string part = archive.substr(0, c.partSize);
    part.replace(archive.size() / 2 - kHole, kHole, kHole, '\0');
    store_.AddToCloud(testing::PartNameOf(kStaging + "\\data.zip", "data.zip"), part);

    testing::TraceCapture trace;
    CloudUploadOutcome outcome = CloudUploadOutcome::kCompletedElsewhere;
    ASSERT_EQ(Upload(outcome), 0) << session_.TransferError.Clip();
    EXPECT_EQ(outcome, CloudUploadOutcome::kCommitted);
    const auto& lines = trace.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.rfind("[libcurl] Read back ", 0) == 0 &&
             line.find(": other bytes than ") != std::string::npos;
    }));
    EXPECT_TRUE(testing::HoldsBytes(Cloud("data.zip"), archive));
    EXPECT_EQ(testing::ZipContents(Cloud("data.zip")), files);  // every entry passes its CRC
    EXPECT_EQ(CloudNames(), (std::set<std::string>{"Connection.ini", "data.zip"}));
  }
}

// Another till's run reaches the cloud folder just before this run's commit: it took the lock over
// and put its whole installation there, or, not locking (an older program), put it there beside
// the lock. The commit's request renames nothing then, and the cloud holds the other till's
// installation whole.
TEST_F(CloudIntegrity, ACommitMeetingAnotherTillsInstallationRenamesNothing) {
  struct Case {
    const char* name;
    bool takeover;
    int result;
    CloudUploadOutcome outcome;
  };
  const std::array<Case, 2> cases = {{
      {"a takeover", true, kCurlQuoteError, CloudUploadOutcome::kCommitted},
      {"another till's marker", false, 0, CloudUploadOutcome::kCompletedElsewhere},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_.Clear();
    session_ = InstallSession{};
    Stage("Connection.ini", "[con1]\r\ntill=2\r\n");
    Stage("data.zip", "till 2 data");
    Stage("pdf.zip", "till 2 pdf");
    const fs::path lock = Cloud(".migration.lock");
    ui_.OnPosition([&](int position) {
      if (position != 3) return;
      if (c.takeover) {
        for (const auto& entry : fs::directory_iterator(lock)) {
          MakeCloudFolder(".migration.lock/takeover-" + entry.path().filename().string());
          fs::remove(entry.path());
        }
        MakeCloudFolder(".migration.lock/holder-7a4e-KASSA1");
      }
      store_.AddToCloud("data.zip", "till 1 data");
      store_.AddToCloud("pdf.zip", "till 1 pdf");
      store_.AddToCloud("Connection.ini", "[con1]\r\ntill=1\r\n");
    });
    CloudUploadOutcome outcome = CloudUploadOutcome::kCommitted;
    EXPECT_EQ(Upload(outcome), c.result) << session_.TransferError.Clip();
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(Sandbox::ReadFile(Cloud("Connection.ini")), "[con1]\r\ntill=1\r\n");
    EXPECT_EQ(Sandbox::ReadFile(Cloud("data.zip")), "till 1 data");
    EXPECT_EQ(Sandbox::ReadFile(Cloud("pdf.zip")), "till 1 pdf");
    EXPECT_EQ(fs::exists(lock / "holder-7a4e-KASSA1"), c.takeover);
    EXPECT_TRUE(fs::exists(sandbox_.Host(kStaging + "\\data.zip")));
    ui_.OnPosition({});
  }
}

}  // namespace
}  // namespace korvant
