// What the program runs, copies to every desktop or opens is the store's copy of this run: the
// local copy in C:\Korvant is compared with the store's, size then content, and fetched again when
// it differs; it is held while it is used. Against the real store.
#include "transfer/steps/store_copy.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>

#include "curl_codes.h"
#include "platform/held_file.h"
#include "platform/recording/recording_ui.h"
#include "session/install_session.h"
#include "session/program_globals.h"
#include "support/sandbox.h"
#include "support/test_store.h"
#include "support/trace/trace_capture.h"
#include "transfer/client/store_connections.h"
#include "transfer/steps/run_fetches.h"
#include "transfer/steps/store_operations.h"
#include "transfer/steps/store_session.h"
#include "transfer/steps/whole_file_transfers.h"

namespace korvant {
namespace {

namespace fs = std::filesystem;
using testing::CurlText;
using testing::Sandbox;

constexpr int kRemoteFileNotFound = 78;
constexpr const char* kName = "Setup-RemoteAppClient.exe";
constexpr const char* kLocal = "C:\\Korvant\\Setup-RemoteAppClient.exe";

class StoreCopy : public ::testing::Test {
 protected:
  void SetUp() override { store_.Clear(); }

  int Hold(const std::string& user, const std::string& password) {
    return HoldStoreCopy(ui_, user, password, kName, held_, errorText_);
  }
  int Hold() { return Hold(store_.User(), store_.Password()); }
  // The held file's bytes, read through the hold.
  std::string HeldBytes() const {
    std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(held_.Size(), 0)), '\0');
    if (!bytes.empty()) held_.ReadAt(0, bytes.data(), bytes.size());
    return bytes;
  }

  testing::TestStore store_;
  Sandbox sandbox_;
  platform::RecordingUserInterface ui_;
  platform::HeldFile held_;
  std::string errorText_;
};

// The local copy before the check, and what is there after it: always the store's.
struct LocalCase {
  const char* name;
  std::optional<std::string> local;  // nothing: missing
  bool fetched;                      // the store's copy was fetched again
};

TEST_F(StoreCopy, TheLocalCopyBecomesTheStoresAndIsHeld) {
  const std::string theStores = "MZ the store's setup, " + std::string(100000, 's') + " end";
  std::string sameSize = theStores;
  sameSize[70000] = 'x';  // within, where neither its head nor its tail shows it
  const std::array<LocalCase, 5> cases = {{
      {"the store's own", theStores, false},
      {"another of the same size", sameSize, true},
      {"another of another size", "MZ planted", true},
      {"missing", std::nullopt, true},
      {"a part left beside a missing copy", std::nullopt, true},
  }};
  store_.AddToInstallationSet(kName, theStores);
  for (const LocalCase& c : cases) {
    SCOPED_TRACE(c.name);
    held_.Release();
    std::error_code ignored;
    fs::remove_all(sandbox_.Host("C:\\Korvant"), ignored);
    fs::create_directories(sandbox_.Host("C:\\Korvant"));
    if (c.local) sandbox_.WriteFile(kLocal, *c.local);
    if (std::string(c.name).find("a part") == 0) {
      // A temporary file as a cut download leaves it, with planted bytes after the store's start.
      sandbox_.WriteFile(std::string(kLocal) + ".part", theStores.substr(0, 70000) + "planted");
    }
    const testing::TraceCapture trace;

    EXPECT_EQ(Hold(), 0) << errorText_;
    EXPECT_TRUE(held_.Held());
    EXPECT_EQ(HeldBytes(), theStores);
    EXPECT_EQ(Sandbox::ReadFile(sandbox_.Host(kLocal)), theStores);
    EXPECT_EQ(trace.AnyStartsWith("[libcurl] C:\\Korvant\\Setup-RemoteAppClient.exe is not the "
                                  "store's"),
              c.fetched);
    EXPECT_FALSE(fs::exists(sandbox_.Host(std::string(kLocal) + ".part")));
  }
}

TEST_F(StoreCopy, ALinkInThePlaceOfTheCopyIsReplacedAndWhatItLeadsToStays) {
  store_.AddToInstallationSet(kName, "MZ the store's setup");
  const fs::path elsewhere = sandbox_.WriteFile("C:\\Elders\\eigen.exe", "MZ someone's own");
  fs::create_directories(sandbox_.Host("C:\\Korvant"));
  std::error_code error;
  fs::create_symlink(elsewhere, sandbox_.Host(kLocal), error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();

  EXPECT_EQ(Hold(), 0) << errorText_;
  EXPECT_FALSE(fs::is_symlink(sandbox_.Host(kLocal)));
  EXPECT_EQ(Sandbox::ReadFile(sandbox_.Host(kLocal)), "MZ the store's setup");
  EXPECT_EQ(Sandbox::ReadFile(elsewhere), "MZ someone's own");
}

// Nothing is held, and the local copy stays as it was, when there is no store's copy to hold.
struct RefusalCase {
  const char* name;
  std::optional<std::string> theStores;  // nothing: the set has no such file
  bool wrongPassword;
  int code;
};

TEST_F(StoreCopy, WithoutTheStoresCopyNothingIsHeld) {
  const std::array<RefusalCase, 3> cases = {{
      {"the set has no such file", std::nullopt, false, kRemoteFileNotFound},
      {"the set's file is empty", std::string(), false, kRemoteFileNotFound},
      {"the store refuses the login", std::string("MZ the store's"), true,
       testing::kCurlLoginDenied},
  }};
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    store_.Clear();
    if (c.theStores) store_.AddToInstallationSet(kName, *c.theStores);
    sandbox_.WriteFile(kLocal, "MZ planted");

    EXPECT_EQ(Hold(store_.User(), c.wrongPassword ? "wrong" : store_.Password()), c.code);
    EXPECT_FALSE(held_.Held());
    EXPECT_EQ(errorText_, CurlText(c.code));
    EXPECT_EQ(Sandbox::ReadFile(sandbox_.Host(kLocal)), "MZ planted");
  }
}

// Within a run, a copy the run fetched whole and that still holds the bytes that arrived is the
// store's: it is held without reading the store's file again (a change on the store after the
// download does not show), over the run's one session. A copy changed since, or one continued
// from an earlier run's part, is compared with the store's as ever.
struct FetchedCase {
  const char* name;
  bool partBefore;  // an earlier run left the start of the store's file as a part
  bool plantAfter;  // the local copy was replaced (same size) after the download
  bool readAgain;   // the check reads the store's file
};

TEST_F(StoreCopy, WithinARunWhatTheRunFetchedIsNotReadAgain) {
  const std::string fetched = "MZ the store's setup, " + std::string(100000, 's') + " end";
  std::string changed = fetched;
  changed[70000] = 'c';
  const std::array<FetchedCase, 3> cases = {{
      {"fetched whole, untouched", false, false, false},
      {"fetched whole, replaced since", false, true, true},
      {"continued from an earlier part", true, false, true},
  }};
  for (const FetchedCase& c : cases) {
    SCOPED_TRACE(c.name);
    held_.Release();
    store_.Clear();
    store_.AddToInstallationSet(kName, fetched);
    std::error_code ignored;
    fs::remove_all(sandbox_.Host("C:\\Korvant"), ignored);
    fs::create_directories(sandbox_.Host("C:\\Korvant"));
    if (c.partBefore) sandbox_.WriteFile(std::string(kLocal) + ".part", fetched.substr(0, 60000));
    const int loginsBefore = store_.Logins();
    const StoreConnections connections;
    const RunFetches fetches;
    {
      TCurlClass object;
      OpenStoreRoot(object, ui_, store_.User(), store_.Password());
      ASSERT_EQ(DownloadWholeFile(object, std::string(kInstallationFolder) + kName, kLocal), 0);
    }
    ASSERT_EQ(Sandbox::ReadFile(sandbox_.Host(kLocal)), fetched);
    std::string planted = fetched;
    planted[50000] = 'p';
    if (c.plantAfter) sandbox_.WriteFile(kLocal, planted);
    // The store's file changes after the download: only a check that reads it sees that.
    store_.AddToInstallationSet(kName, changed);
    const testing::TraceCapture trace;

    EXPECT_EQ(Hold(), 0) << errorText_;
    EXPECT_EQ(HeldBytes(), c.readAgain ? changed : fetched);
    EXPECT_EQ(
        trace.AnyStartsWith("[libcurl] C:\\Korvant\\Setup-RemoteAppClient.exe holds the bytes "
                            "this run fetched"),
        !c.readAgain);
    // A comparison that meets a difference ends its transfer early, and libcurl closes a session
    // whose transfer was ended so: the fetch after it logs in again.
    EXPECT_EQ(store_.Logins() - loginsBefore, c.readAgain ? 2 : 1);
  }
}

// Within a run, a local copy the set's listing already shows to be of another size is fetched
// without reading the store's first; one of the same size is compared, and a comparison that meets
// a difference ends its transfer early, which costs the session.
struct ListedCase {
  const char* name;
  std::string local;
  int logins;
};

TEST_F(StoreCopy, WithinARunACopyOfAnotherSizeThanTheListingGaveIsFetchedAtOnce) {
  InitialiseGlobals("/korvant/KorvantUploader");
  const std::string theStores = "MZ the store's setup, " + std::string(100000, 's') + " end";
  std::string sameSize = theStores;
  sameSize[70000] = 'x';
  const std::array<ListedCase, 2> cases = {{
      {"another size", "MZ an older setup", 1},
      {"the same size", sameSize, 2},
  }};
  store_.AddToInstallationSet(kName, theStores);
  for (const ListedCase& c : cases) {
    SCOPED_TRACE(c.name);
    held_.Release();
    sandbox_.WriteFile(kLocal, c.local);
    const int loginsBefore = store_.Logins();
    const StoreConnections connections;
    const RunFetches fetches;
    InstallSession session;
    // The run's listing of the set; the copy that is there is not downloaded.
    ASSERT_EQ(DownloadInstallationSet(session, ui_, store_.User(), store_.Password()), 0);
    const testing::TraceCapture trace;

    EXPECT_EQ(Hold(), 0) << errorText_;
    EXPECT_EQ(HeldBytes(), theStores);
    EXPECT_TRUE(
        trace.AnyStartsWith("[libcurl] C:\\Korvant\\Setup-RemoteAppClient.exe is not the store's"));
    EXPECT_EQ(store_.Logins() - loginsBefore, c.logins);
  }
}

}  // namespace
}  // namespace korvant
