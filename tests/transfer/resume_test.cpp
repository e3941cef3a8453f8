// Transfers cut part-way, against the real store: a file is whole under its final name or not
// there at all, and the next run sends or fetches only what is missing. (Faults that the same run
// mends are in retry_test.cpp.)
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>

#include "cloud_parts.h"
#include "curl_codes.h"
#include "file_bytes.h"
#include "platform/recording/recording_ui.h"
#include "session/install_session.h"
#include "session/program_globals.h"
#include "support/line.h"
#include "support/sandbox.h"
#include "support/test_store.h"
#include "support/trace/trace_capture.h"
#include "transfer/steps/store_operations.h"

namespace korvant {
namespace {

namespace fs = std::filesystem;
using testing::CurlText;
using testing::HoldsBytes;
using testing::kCurlCouldntConnect;
using testing::RandomBytes;
using testing::Sandbox;
using testing::SizeOf;

constexpr std::size_t kBig = 64u << 20;
constexpr int kCurlQuoteError = 21;
const std::string kStaging = "C:\\Korvant\\.transfer";
const std::string kIni = "[con1]\r\nremote=1\r\n";

// How a first run is cut short: the store goes away for good once about half the file has
// passed, so its attempts are spent and the run ends.
std::vector<std::string> StoreGoneAtHalf(const char* direction) {
  return {std::string(direction) + ":" + std::to_string(kBig / 2) + ":outage"};
}

// The byte counts of the program's "Sent"/"Received" trace lines for one file: what moved, and
// from which byte.
struct Moved {
  std::int64_t bytes = -1;
  std::int64_t from = -1;
};
Moved MovedFor(const testing::TraceCapture& trace, const std::string& verb,
               const std::string& name) {
  Moved moved;
  for (const auto& line : trace.Lines()) {
    const std::string prefix = "[libcurl] " + verb + " ";
    if (line.rfind(prefix, 0) != 0 || line.find(name) == std::string::npos) continue;
    moved.bytes = std::stoll(line.substr(prefix.size()));
    moved.from = std::stoll(line.substr(line.rfind(' ') + 1));
  }
  return moved;
}

// The bytes the "Read back" trace lines for one file add up to.
std::int64_t ReadBackTotal(const testing::TraceCapture& trace, const std::string& name) {
  std::int64_t total = 0;
  const std::string prefix = "[libcurl] Read back ";
  for (const auto& line : trace.Lines()) {
    if (line.rfind(prefix, 0) == 0 && line.find(name) != std::string::npos) {
      total += std::stoll(line.substr(prefix.size()));
    }
  }
  return total;
}

class ResumeTest : public ::testing::Test {
 public:
  void SetUp() override {
    store_.Clear();
    InitialiseGlobals("/korvant/KorvantUploader");
  }

  fs::path Cloud(const std::string& name) const { return store_.CloudInstaller() / name; }
  // The temporary name of this test's data.zip upload.
  std::string DataPart() const { return testing::PartNameOf(kStaging + "\\data.zip", "data.zip"); }
  fs::path Staged(const std::string& name) const { return sandbox_.Host(kStaging + "\\" + name); }
  int Upload() {
    return UploadTransferFolder(session_, ui_, kStaging, store_.User(), store_.Password());
  }
  int Download() {
    return DownloadInstallationSet(session_, ui_, store_.User(), store_.Password());
  }

  testing::TestStore store_;
  Sandbox sandbox_;
  platform::RecordingUserInterface ui_;
  InstallSession session_;
  const std::string local_ = RandomBytes(kBig, 1);
};

struct UploadCase {
  const char* name;
  // What an earlier run left in the cloud; returns the byte the upload under test should resume
  // at (0: from the start, kBig: nothing left to send).
  std::function<std::int64_t(ResumeTest& test, const std::string& local)> before;
  const char* traceMark;  // a line of the run under test begins so ("" for none)
};

class UploadResume : public ResumeTest {
 public:
  void Run(const UploadCase& c);
};

void UploadResume::Run(const UploadCase& c) {
  store_.Clear();
  sandbox_.WriteFile(kStaging + "\\Connection.ini", kIni);
  sandbox_.WriteFile(kStaging + "\\data.zip", local_);
  const std::int64_t resumeAt = c.before(*this, local_);

  ui_ = platform::RecordingUserInterface{};
  testing::TraceCapture trace;
  ASSERT_EQ(Upload(), 0) << session_.TransferError.Clip();
  // The bar takes data.zip up where the earlier run left it.
  if (resumeAt < static_cast<std::int64_t>(kBig)) {
    ASSERT_FALSE(ui_.TransferShares().empty());
    EXPECT_EQ(ui_.TransferShares().front(),
              "0 + " + std::to_string(resumeAt * 100 / static_cast<std::int64_t>(kBig)) + "%");
  }
  EXPECT_TRUE(HoldsBytes(Cloud("data.zip"), local_));
  EXPECT_EQ(Sandbox::ReadFile(Cloud("Connection.ini")), kIni);
  // No temporary file is left, this run's or an earlier one's.
  EXPECT_EQ(testing::PartIn(store_.CloudInstaller(), "data.zip"), fs::path());
  EXPECT_EQ(testing::PartIn(store_.CloudInstaller(), "Connection.ini"), fs::path());
  EXPECT_FALSE(fs::exists(Cloud("data.zip.part")));
  EXPECT_FALSE(fs::exists(Staged("data.zip")));
  const Moved sent = MovedFor(trace, "Sent", "data.zip to ");
  if (resumeAt == static_cast<std::int64_t>(kBig)) {
    EXPECT_EQ(sent.bytes, -1) << "nothing was left to send";
  } else {
    EXPECT_EQ(sent.from, resumeAt);
    EXPECT_EQ(sent.bytes, static_cast<std::int64_t>(kBig) - resumeAt);
  }
  // What proving the earlier run's part cost: at most one reading of the file.
  EXPECT_LE(ReadBackTotal(trace, "data.zip."), static_cast<std::int64_t>(kBig));
  if (*c.traceMark != '\0') {
    EXPECT_TRUE(trace.AnyStartsWith(c.traceMark)) << c.traceMark;
  }
}

TEST_F(UploadResume, ASecondRunSendsOnlyWhatIsMissing) {
  const std::array<UploadCase, 8> cases = {{
      {"the store gone at about half, then a second run",
       [](ResumeTest& t, const std::string&) -> std::int64_t {
         int code = 0;
         {
           const testing::Line line(t.store_, {.events = StoreGoneAtHalf("up")});
           code = t.Upload();
           EXPECT_EQ(line.Happened().front(), "outage") << "the upload ended before the store went";
         }
         EXPECT_EQ(code, kCurlCouldntConnect);
         // Nothing under a final name that is not whole; everything still staged.
         EXPECT_FALSE(fs::exists(t.Cloud("data.zip")));
         EXPECT_FALSE(fs::exists(t.Cloud("Connection.ini")));
         EXPECT_TRUE(fs::exists(t.Staged("data.zip")));
         EXPECT_TRUE(fs::exists(t.Staged("Connection.ini")));
         const auto there = static_cast<std::int64_t>(SizeOf(t.Cloud(t.DataPart())));
         EXPECT_GT(there, 0);
         EXPECT_LT(there, static_cast<std::int64_t>(kBig));
         t.ui_ = platform::RecordingUserInterface{};
         return there;
       },
       "[libcurl] Resuming upload of C:\\Korvant\\.transfer\\data.zip to "},
      // A cut run, then the file changed in its middle (same size, same first and last bytes):
      // its part holds other bytes, and the file is sent from its start.
      {"a cut run of the file before a change in its middle",
       [](ResumeTest& t, const std::string& local) -> std::int64_t {
         std::string before = local;
         before[before.size() / 2] = static_cast<char>(~before[before.size() / 2]);
         t.sandbox_.WriteFile(kStaging + "\\data.zip", before);
         {
           const testing::Line line(t.store_, {.events = StoreGoneAtHalf("up")});
           EXPECT_EQ(t.Upload(), kCurlCouldntConnect);
         }
         EXPECT_GT(SizeOf(t.Cloud(t.DataPart())), 0u);
         t.sandbox_.WriteFile(kStaging + "\\data.zip", local);
         t.ui_ = platform::RecordingUserInterface{};
         return 0;
       },
       ""},
      {"a partial file of the same content",
       [](ResumeTest& t, const std::string& local) -> std::int64_t {
         t.store_.AddToCloud(t.DataPart(), local.substr(0, 20u << 20));
         return 20 << 20;
       },
       "[libcurl] Resuming upload of "},
      {"a partial file larger than the local one",
       [](ResumeTest& t, const std::string& local) -> std::int64_t {
         t.store_.AddToCloud(t.DataPart(), local + "more");
         return 0;
       },
       ""},
      // Temporary files of other content: an earlier version's name, another file's digest.
      {"an older run's partial file whose first bytes differ",
       [](ResumeTest& t, const std::string& local) -> std::int64_t {
         std::string other = local.substr(0, 32u << 20);
         other[0] = static_cast<char>(~other[0]);
         t.store_.AddToCloud("data.zip.part", other);
         return 0;
       },
       ""},
      {"a partial file of other content",
       [](ResumeTest& t, const std::string&) -> std::int64_t {
         t.store_.AddToCloud("data.zip.0123456789abcdef.part", RandomBytes(32u << 20, 2));
         return 0;
       },
       ""},
      {"the whole file under the temporary name, not yet renamed",
       [](ResumeTest& t, const std::string& local) -> std::int64_t {
         t.store_.AddToCloud(t.DataPart(), local);
         return kBig;
       },
       ""},
      {"the final name present from an older upload",
       [](ResumeTest& t, const std::string&) -> std::int64_t {
         t.store_.AddToCloud("data.zip", RandomBytes(1u << 20, 3));
         return 0;
       },
       ""},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Run(c);
  }
}

// A folder of the final name makes the commit fail: the run fails, the whole file stays under
// its temporary name, no marker claims the cloud complete, and everything stays staged.
TEST_F(ResumeTest, ARenameTheStoreRefusesFailsTheUpload) {
  sandbox_.WriteFile(kStaging + "\\Connection.ini", kIni);
  sandbox_.WriteFile(kStaging + "\\data.zip", local_);
  store_.AddToCloud("data.zip/older.txt", "a folder");

  EXPECT_EQ(Upload(), kCurlQuoteError);
  EXPECT_EQ(session_.TransferError.Clip(), CurlText(kCurlQuoteError));
  EXPECT_TRUE(fs::is_directory(Cloud("data.zip")));
  EXPECT_TRUE(HoldsBytes(Cloud(DataPart()), local_));
  EXPECT_FALSE(fs::exists(Cloud("Connection.ini")));
  EXPECT_TRUE(HoldsBytes(Staged("data.zip"), local_));
  EXPECT_EQ(Sandbox::ReadFile(Staged("Connection.ini")), kIni);
}

struct DownloadCase {
  const char* name;
  // Prepares the store and what an earlier run left locally; returns the byte the download
  // should resume at (0: from the start).
  std::function<std::int64_t(ResumeTest& test)> before;
  std::string remote;  // the store's file when the run under test starts
};

TEST_F(ResumeTest, ACutDownloadGoesOnWhereItStopped) {
  const std::string smaller = RandomBytes(1u << 20, 4);
  const std::array<DownloadCase, 4> cases = {{
      {"the store gone at about half, then a second run",
       [](ResumeTest& t) -> std::int64_t {
         t.store_.AddToInstallationSet("big.bin", t.local_);
         int code = 0;
         {
           const testing::Line line(t.store_, {.events = StoreGoneAtHalf("down")});
           code = t.Download();
           EXPECT_EQ(line.Happened().front(), "outage")
               << "the download ended before the store went";
         }
         EXPECT_EQ(code, kCurlCouldntConnect);
         EXPECT_FALSE(fs::exists(t.sandbox_.Host("C:\\Korvant\\big.bin")));
         return static_cast<std::int64_t>(SizeOf(t.sandbox_.Host("C:\\Korvant\\big.bin.part")));
       },
       local_},
      {"a partial file of the same file",
       [](ResumeTest& t) -> std::int64_t {
         t.store_.AddToInstallationSet("big.bin", t.local_);
         t.sandbox_.WriteFile("C:\\Korvant\\big.bin.part", t.local_.substr(0, 20u << 20));
         return 20 << 20;
       },
       local_},
      {"the remote file changed to a smaller one meanwhile",
       [&smaller](ResumeTest& t) -> std::int64_t {
         t.store_.AddToInstallationSet("big.bin", smaller);
         t.sandbox_.WriteFile("C:\\Korvant\\big.bin.part", t.local_.substr(0, 20u << 20));
         return 0;
       },
       smaller},
      {"the remote file changed to another one of the same size",
       [](ResumeTest& t) -> std::int64_t {
         t.store_.AddToInstallationSet("big.bin", t.local_);
         t.sandbox_.WriteFile("C:\\Korvant\\big.bin.part", RandomBytes(20u << 20, 5));
         return 0;
       },
       local_},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store_.Clear();
    fs::remove_all(sandbox_.Host("C:\\Korvant"));
    fs::create_directories(sandbox_.Host("C:\\Korvant"));
    const std::int64_t resumeAt = c.before(*this);

    ui_ = platform::RecordingUserInterface{};
    testing::TraceCapture trace;
    ASSERT_EQ(Download(), 0) << session_.TransferError.Clip();
    // Entries "..", "big.bin": the file's share, from where it resumed, of the whole file.
    ASSERT_FALSE(ui_.TransferShares().empty());
    EXPECT_EQ(
        ui_.TransferShares().front(),
        "1 + " + std::to_string(resumeAt * 100 / static_cast<std::int64_t>(c.remote.size())) + "%");
    EXPECT_EQ(ui_.TransferShares().back(), "1 + 100%");
    EXPECT_TRUE(HoldsBytes(sandbox_.Host("C:\\Korvant\\big.bin"), c.remote));
    EXPECT_FALSE(fs::exists(sandbox_.Host("C:\\Korvant\\big.bin.part")));
    const Moved received = MovedFor(trace, "Received", "big.bin into ");
    EXPECT_EQ(received.from, resumeAt);
    EXPECT_EQ(received.bytes, static_cast<std::int64_t>(c.remote.size()) - resumeAt);
    if (resumeAt > 0) {
      EXPECT_TRUE(
          trace.Contains("[libcurl] Resuming download of /C:/SFTP/Installation/big.bin "
                         "into C:\\Korvant\\big.bin.part at byte " +
                         std::to_string(resumeAt)));
    }
  }
}

}  // namespace
}  // namespace korvant
