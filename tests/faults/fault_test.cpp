// Faults against the real store and the local disks, each a whole run of the workflow: the run
// ends with the program's own message, the user's installation is byte for byte what it was, and
// nothing is deleted that did not arrive where it was going.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "shared/colours.h"
#include "support/line.h"
#include "support/trace/trace_capture.h"
#include "support/zip_contents.h"
#include "transfer/client/curl_class.h"
#include "transfer/cloud_parts.h"
#include "transfer/curl_codes.h"
#include "transfer/file_bytes.h"
#include "workstation.h"

namespace korvant {
namespace {

namespace fs = std::filesystem;
using testing::CurlText;
using testing::kCurlLoginDenied;
using testing::kCurlPeerFailedVerification;
using testing::kCurlReadError;
using testing::kCurlWriteError;
using testing::Workstation;

const std::string kDone = "Installatie voltooid, Korvant wordt gestart";
const std::string kDownloadFailed =
    "Downloaden van installatie\r\nDownload van Korvant installatie mislukt, zie: \r\n \"";

// A small file system of its own at `folder` for one test: a size-limited tmpfs, or a read-only
// one. Unmounted (lazily, so nothing can hold it) when the test ends.
class TmpfsMount {
 public:
  TmpfsMount(const fs::path& folder, const std::string& options, bool readOnly = false)
      : folder_(folder) {
    fs::create_directories(folder);
    mounted_ =
        mount("tmpfs", folder.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) == 0;
  }
  ~TmpfsMount() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The error text between the double quotes at the end of a failure message.
std::string QuotedError(const std::string& message) {
  if (message.size() < 2 || message.back() != '"') return {};
  const auto open = message.rfind('"', message.size() - 2);
  return open == std::string::npos ? std::string()
                                   : message.substr(open + 1, message.size() - open - 2);
}

// The line drops while the set downloads and the store ends the session while the staged files
// upload: the run mends both itself, fetching and sending again only what had not arrived, and
// completes.
TEST(Faults, ALineThatDropsAndASessionTheStoreEndsAreMendedWithinTheRun) {
  Workstation w(48u << 20);
  // Last in the listing's order, and large enough to be under way at the mark.
  w.store().AddToInstallationSet("zz-groot.bin", testing::RandomBytes(32u << 20, 11));
  testing::TraceCapture trace;
  Workstation::Run run;
  int ended = 0;
  {
    const testing::Line line(w.store(), {.events = {"down:10000000:cut", "up:20000000:freeze"}});
    const testing::StoreEndsSessionsAtFreezes store(w.store(), line);
    run = w.RunOnce();
    ended = store.Ended();
    EXPECT_EQ(line.Happened().front(), "cut");
  }
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(run.message, kDone);
  EXPECT_EQ(run.migrationIncomplete, 0);
  EXPECT_TRUE(run.closeDown);
  EXPECT_TRUE(trace.AnyStartsWith(
      "[libcurl] Attempt 1 of 5 (download of /C:/SFTP/Installation/zz-groot.bin) failed: "));
  EXPECT_TRUE(
      trace.AnyStartsWith("[libcurl] Resuming download of "
                          "/C:/SFTP/Installation/zz-groot.bin into "));
  EXPECT_TRUE(trace.AnyStartsWith(
      "[libcurl] Attempt 1 of 5 (upload of C:\\Korvant\\.transfer\\data.zip) failed: "));
  EXPECT_TRUE(
      trace.AnyStartsWith("[libcurl] Resuming upload of "
                          "C:\\Korvant\\.transfer\\data.zip to "));
  EXPECT_TRUE(testing::HoldsBytes(w.Host("C:\\Korvant\\zz-groot.bin"),
                                  testing::RandomBytes(32u << 20, 11)));
  EXPECT_FALSE(fs::exists(w.Host("C:\\Korvant\\zz-groot.bin.part")));
  const fs::path local = w.Host(Workstation::kInstallation);
  EXPECT_EQ(testing::ZipContents(w.store().CloudInstaller() / "data.zip"),
            testing::FolderContents(local / "data"));
  EXPECT_FALSE(fs::exists(w.store().CloudInstaller() / "data.zip.part"));
  EXPECT_TRUE(fs::exists(w.store().CloudInstaller() / "Connection.ini"));
  EXPECT_FALSE(fs::exists(w.Host(Workstation::kStaging)));
  EXPECT_TRUE(w.InstallationUnchanged());
  // The bar kept its colours: the retries drew nothing of their own.
  EXPECT_EQ(std::count(run.colours.begin(), run.colours.end(), kRed), 0);
}

TEST(Faults, TheStoreGoneForGoodInTheMiddleOfTheInstallationSetDownload) {
  Workstation w;
  w.store().AddToInstallationSet("zz-groot.bin", std::string(32u << 20, 'g'));
  const fs::path local = w.Host("C:\\Korvant\\zz-groot.bin");
  const fs::path part = w.Host("C:\\Korvant\\zz-groot.bin.part");

  Workstation::Run run;
  {
    const testing::Line line(w.store(), {.events = {"down:10000000:outage"}});
    run = w.RunOnce();
    EXPECT_EQ(line.Happened().front(), "outage");
  }
  // Every attempt spent: the reason is the last one's, the store that no longer answers.
  EXPECT_EQ(run.message, kDownloadFailed + CurlText(testing::kCurlCouldntConnect) + "\"");
  EXPECT_EQ(run.colours.back(), kRed);
  EXPECT_EQ(run.position, run.range) << "the bar is filled";
  EXPECT_FALSE(run.closeDown) << "the window stays open with its message";
  // What arrived stays; the cut file leaves nothing under its name that a later run would take
  // for complete, only its part under the temporary name, which the next run continues.
  EXPECT_EQ(testing::Sandbox::ReadFile(w.Host("C:\\Korvant\\Tarvo.lnk")), "shortcut");
  EXPECT_FALSE(fs::exists(local));
  EXPECT_GT(testing::SizeOf(part), 0u);
  EXPECT_TRUE(w.InstallationUnchanged());
  EXPECT_FALSE(fs::exists(w.Host(Workstation::kStaging)));
}

// The store goes away for good while the staged data archive is arriving in the cloud.
TEST(Faults, TheStoreGoneForGoodInTheMiddleOfTheUploadKeepsWhatDidNotArrive) {
  Workstation w(48u << 20);
  const fs::path cloudData = w.store().CloudInstaller() / "data.zip";
  Workstation::Run run;
  {
    const testing::Line line(w.store(), {.events = {"up:20000000:outage"}});
    run = w.RunOnce();
    EXPECT_EQ(line.Happened().front(), "outage");
  }

  EXPECT_EQ(run.message, testing::UploadFailedMessage(CurlText(testing::kCurlCouldntConnect)));
  EXPECT_EQ(run.colours.back(), kRed);
  EXPECT_EQ(run.migrationIncomplete, 1);
  EXPECT_FALSE(run.closeDown);
  // The archive that was under way is still staged, whole; so is Connection.ini, which marks a
  // cloud installation as complete and so is sent last.
  EXPECT_EQ(w.Staged(), (std::vector<std::string>{"Connection.ini", "data.zip", "pdf.zip"}));
  const fs::path local = w.Host(Workstation::kInstallation);
  EXPECT_EQ(testing::ZipContents(w.Host(std::string(Workstation::kStaging) + "\\data.zip")),
            testing::FolderContents(local / "data"));
  EXPECT_FALSE(fs::exists(w.store().CloudInstaller() / "Connection.ini"));
  EXPECT_FALSE(fs::exists(cloudData)) << "no archive under its final name that is not whole";
  EXPECT_TRUE(w.InstallationUnchanged());

  // The next start finds no cloud installation, stages the same installation again (the same
  // archive, byte for byte), takes over the lock its workstation's run left and completes it,
  // sending of the archive only what had not arrived: the archive travels under a temporary name
  // that holds its digest until it is whole.
  const fs::path cloudPart = testing::PartIn(w.store().CloudInstaller(), "data.zip");
  const auto arrived = testing::SizeOf(cloudPart);
  testing::TraceCapture trace;
  const auto again = w.RunOnce();
  EXPECT_EQ(again.message, kDone);
  EXPECT_GT(arrived, 0u);
  EXPECT_TRUE(
      trace.AnyStartsWith("[libcurl] Resuming upload of C:\\Korvant\\.transfer\\data.zip to "
                          "/C:/Installaties/" +
                          w.store().Prefix() + "/Installer/" + cloudPart.filename().string() +
                          " at byte " + std::to_string(arrived)));
  EXPECT_EQ(again.migrationIncomplete, 0);
  EXPECT_EQ(testing::ZipContents(cloudData), testing::FolderContents(local / "data"));
  EXPECT_FALSE(fs::exists(cloudPart));
  EXPECT_TRUE(fs::exists(w.store().CloudInstaller() / "Connection.ini"));
  EXPECT_FALSE(fs::exists(w.Host(Workstation::kStaging)));
  EXPECT_TRUE(w.InstallationUnchanged());
}

// The store refuses the login at the start, and again at the upload after the account's
// password was changed on the store while the run was under way and the store ended the run's
// session (a session logged in before the change stays logged in).
TEST(Faults, TheStoreRefusesTheLogin) {
  Workstation w;
  {
    SCOPED_TRACE("at the start: nothing is fetched, nothing staged");
    const auto run = w.RunOnce(w.store().User(), "onjuist");
    EXPECT_EQ(run.message, kDownloadFailed + CurlText(kCurlLoginDenied) + "\"");
    EXPECT_EQ(run.colours, std::vector<std::uint32_t>{kRed});
    EXPECT_FALSE(fs::exists(w.Host("C:\\Korvant\\Tarvo.lnk")));
    EXPECT_FALSE(fs::exists(w.Host(Workstation::kStaging)));
    EXPECT_TRUE(w.InstallationUnchanged());
  }
  {
    SCOPED_TRACE("at the upload: everything stays staged");
    std::unique_ptr<testing::PasswordChange> changed;
    const auto run = w.RunOnce([&](const std::string& message, InstallSession&) {
      if (!changed && Contains(message, "Uploaden naar Korvant")) {
        changed = std::make_unique<testing::PasswordChange>(w.store(), "gewijzigd-123");
        w.store().Disconnect();
      }
    });
    changed.reset();
    EXPECT_EQ(run.message, testing::UploadFailedMessage(CurlText(kCurlLoginDenied)));
    EXPECT_EQ(run.colours.back(), kRed);
    EXPECT_EQ(w.Staged(), (std::vector<std::string>{"Connection.ini", "data.zip", "pdf.zip"}));
    EXPECT_FALSE(fs::exists(w.store().CloudInstaller()));
    EXPECT_TRUE(w.InstallationUnchanged());
  }
  {
    SCOPED_TRACE("the next start uploads what was staged");
    const auto run = w.RunOnce();
    EXPECT_EQ(run.message, kDone);
    EXPECT_TRUE(fs::exists(w.store().CloudInstaller() / "Connection.ini"));
    EXPECT_FALSE(fs::exists(w.Host(Workstation::kStaging)));
  }
}

// The store's disk for the user's cloud folder holds 1 MiB; the data archive is larger.
TEST(Faults, TheStoresDiskRefusesTheUpload) {
  Workstation w(3u << 20);
  TmpfsMount full(w.store().CloudInstaller().parent_path(), "size=1m,mode=0777");
  if (!full.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";

  testing::TraceCapture trace;
  const auto run = w.RunOnce();
  const std::string error = QuotedError(run.message);
  EXPECT_TRUE(testing::IsCurlErrorText(error)) << run.message;
  EXPECT_EQ(run.message, testing::UploadFailedMessage(error));
  // A full disk stays full: the store said so, and no second attempt asks again.
  std::vector<std::string> attempts;
  for (const std::string& line : trace.Lines()) {
    if (line.rfind("[libcurl] Attempt ", 0) == 0 && line.find("(upload of ") != std::string::npos) {
      attempts.push_back(line);
    }
  }
  ASSERT_EQ(attempts.size(), 1u) << ::testing::PrintToString(attempts);
  EXPECT_TRUE(attempts.front().ends_with("; not retried")) << attempts.front();
  EXPECT_EQ(run.colours.back(), kRed);
  EXPECT_EQ(run.migrationIncomplete, 1);
  // Nothing that failed to arrive was deleted, and no marker claims a complete cloud
  // installation.
  EXPECT_EQ(w.Staged(), (std::vector<std::string>{"Connection.ini", "data.zip", "pdf.zip"}));
  EXPECT_FALSE(fs::exists(w.store().CloudInstaller() / "Connection.ini"));
  EXPECT_TRUE(w.InstallationUnchanged());
}

// "C:\Korvant" is a file system of 1 MiB; the installation set holds a file of 4 MiB.
TEST(Faults, TheLocalDiskFillsUpWhileTheInstallationSetDownloads) {
  Workstation w;
  w.store().AddToInstallationSet("zz-groot.bin", std::string(4u << 20, 'g'));
  TmpfsMount korvant(w.Host("C:\\Korvant"), "size=1m");
  if (!korvant.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  // A file the user had there from an earlier run.
  std::ofstream(w.Host("C:\\Korvant\\Tarvo.lnk")) << "earlier";
  testing::TraceCapture trace;

  const auto run = w.RunOnce();
  EXPECT_EQ(run.message, kDownloadFailed + CurlText(kCurlWriteError) + "\"");
  EXPECT_EQ(run.colours.back(), kRed);
  EXPECT_EQ(run.transferError, CurlText(kCurlWriteError));
  // Windows' "disk full" reaches the trace.
  EXPECT_TRUE(trace.Contains("[libcurl] WriteFile(C:\\Korvant\\zz-groot.bin.part) error 112"));
  // The part that fitted is gone again, so the space is free and a later run fetches the file.
  EXPECT_FALSE(fs::exists(w.Host("C:\\Korvant\\zz-groot.bin")));
  EXPECT_FALSE(fs::exists(w.Host("C:\\Korvant\\zz-groot.bin.part")));
  EXPECT_EQ(testing::Sandbox::ReadFile(w.Host("C:\\Korvant\\Tarvo.lnk")), "earlier");
  EXPECT_EQ(testing::Sandbox::ReadFile(w.Host("C:\\Korvant\\Tarvo.connect")), "[connection]\r\n");
  EXPECT_TRUE(w.InstallationUnchanged());
}

// A staged archive cannot be read when the upload begins (the disk under it fails): nothing is
// sent, and everything stays staged.
TEST(Faults, AStagedFileThatCannotBeReadDuringTheUpload) {
  Workstation w;
  const fs::path pdf = w.Host(std::string(Workstation::kStaging) + "\\pdf.zip");
  std::string stagedPdf;
  testing::TraceCapture trace;
  const auto run = w.RunOnce([&](const std::string& message, InstallSession&) {
    if (stagedPdf.empty() && Contains(message, "Uploaden naar Korvant")) {
      stagedPdf = testing::Sandbox::ReadFile(pdf);
      // Opening it works, every read of it fails with an I/O error.
      fs::rename(pdf, pdf.string() + ".echt");
      fs::create_symlink("/proc/self/mem", pdf);
    }
  });
  ASSERT_FALSE(stagedPdf.empty());
  EXPECT_EQ(run.message, testing::UploadFailedMessage(CurlText(kCurlReadError))) << run.message;
  EXPECT_TRUE(trace.AnyStartsWith("[libcurl] OpenFile(C:\\Korvant\\.transfer\\pdf.zip error"));
  EXPECT_EQ(run.colours.back(), kRed);
  EXPECT_EQ(w.Staged(), (std::vector<std::string>{"Connection.ini", "data.zip", "pdf.zip"}));
  EXPECT_EQ(testing::Sandbox::ReadFile(pdf.string() + ".echt"), stagedPdf);
  EXPECT_FALSE(fs::exists(w.store().CloudInstaller() / "Connection.ini"));
  EXPECT_FALSE(fs::exists(w.store().CloudInstaller() / "data.zip"));
  EXPECT_TRUE(w.InstallationUnchanged());
}

// The staging folder fills up while pdf.zip is made, data.zip made already: the run ends red with
// Windows' "disk full" and leaves nothing of its staging, so the disk is free again.
TEST(Faults, AFullDiskDuringTheStagingLeavesTheStagingFolderEmpty) {
  Workstation w(600u << 10);
  const fs::path pdf = w.Host(std::string(Workstation::kInstallation) + "\\pdf\\groot.pdf");
  std::ofstream(pdf) << std::string(600u << 10, 'p');
  const auto before = testing::SnapshotTree(w.Host(Workstation::kInstallation));
  TmpfsMount staging(w.Host(Workstation::kStaging), "size=1m");
  if (!staging.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  testing::TraceCapture trace;

  const auto run = w.RunOnce();
  EXPECT_EQ(
      run.message.rfind("1957:\r\nKopi\xEBren van installatie naar \"C:\\Korvant\\.transfer\" "
                        "is mislukt!\r\nError Code: 112\r\n",
                        0),
      0u)
      << run.message;
  const auto lines = trace.Lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return Contains(line, "made \"C:\\Korvant\\.transfer\\data.partial.zip\"");
  })) << "data.zip was made before the disk filled";
  EXPECT_EQ(run.colours.back(), kRed);
  EXPECT_EQ(run.migrationIncomplete, 1);
  EXPECT_TRUE(fs::is_empty(w.Host(Workstation::kStaging)));
  EXPECT_FALSE(fs::exists(w.store().CloudInstaller() / "Connection.ini"));
  EXPECT_EQ(testing::SnapshotTree(w.Host(Workstation::kInstallation)), before);
}

// Between the staging and the upload a staged item goes (a virus scanner takes a fresh archive,
// another program empties the folder) or is changed (rewritten in place, its size kept): the run
// ends red, sends nothing and removes nothing from the cloud, where an archive of an earlier
// installation stays; a staged Connection.ini that is gone is not made anew by the edit.
TEST(Faults, AStagedItemGoneOrChangedBeforeTheUploadEndsTheRunRedAndTheCloudKeepsItsFiles) {
  enum class Action { kRemove, kChange };
  const struct {
    const char* name;
    const char* at;  // the step at which it goes or changes
    const char* item;
    Action action;
    const char* expected;  // the window's text at the end; nothing: the upload's read error
  } cases[] = {
      {"data.zip taken before the upload", "Uploaden naar Korvant", "data.zip", Action::kRemove,
       nullptr},
      {"pdf.zip taken before the upload", "Uploaden naar Korvant", "pdf.zip", Action::kRemove,
       nullptr},
      {"Connection.ini taken before the edit", "Aanpassen", "Connection.ini", Action::kRemove,
       "1957\r\nEr ging iets mis bij het opslaan van de INI wijzigingen\r\nError Code: 2"},
      {"data.zip changed before the upload", "Uploaden naar Korvant", "data.zip", Action::kChange,
       nullptr},
      {"Connection.ini changed after its edit", "Uploaden naar Korvant", "Connection.ini",
       Action::kChange, nullptr},
      {"pdf.zip changed before the edit", "Aanpassen", "pdf.zip", Action::kChange, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Workstation w;
    w.store().AddToCloud("data.zip", "an earlier installation's");
    const fs::path staged = w.Host(std::string(Workstation::kStaging) + "\\" + c.item);
    bool done = false;
    const auto run = w.RunOnce([&](const std::string& message, InstallSession&) {
      if (done || !Contains(message, c.at)) return;
      if (c.action == Action::kRemove) {
        done = fs::remove(staged);
        return;
      }
      // One byte other than it was, in the middle: the size and the name stay.
      std::fstream file(staged, std::ios::in | std::ios::out | std::ios::binary);
      const auto middle = static_cast<std::streamoff>(fs::file_size(staged) / 2);
      char byte = 0;
      file.seekg(middle);
      file.get(byte);
      file.seekp(middle);
      file.put(static_cast<char>(byte ^ 0x20));
      done = static_cast<bool>(file);
    });
    ASSERT_TRUE(done);
    if (c.expected != nullptr) {
      EXPECT_EQ(run.message, c.expected);
      EXPECT_FALSE(fs::exists(staged)) << "no file of two keys";
      EXPECT_TRUE(w.Staged().empty());
    } else if (c.action == Action::kRemove) {
      EXPECT_EQ(run.message, testing::UploadFailedMessage(CurlText(kCurlReadError))) << run.message;
    } else {
      EXPECT_EQ(run.message,
                testing::UploadFailedMessage(std::string(c.item) +
                                             " is gewijzigd nadat het werd klaargezet, er is "
                                             "niets verstuurd"))
          << run.message;
    }
    EXPECT_EQ(run.colours.back(), kRed);
    EXPECT_EQ(run.migrationIncomplete, 1);
    EXPECT_FALSE(fs::exists(w.store().CloudInstaller() / "Connection.ini"));
    EXPECT_FALSE(fs::exists(w.store().CloudInstaller() / ".migration.lock"));
    EXPECT_EQ(testing::Sandbox::ReadFile(w.store().CloudInstaller() / "data.zip"),
              "an earlier installation's");
    EXPECT_TRUE(w.InstallationUnchanged());
  }
}

TEST(Faults, AStagingFolderOnAReadOnlyFileSystem) {
  Workstation w;
  TmpfsMount readOnly(w.Host(Workstation::kStaging), "size=1m", true);
  if (!readOnly.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";

  const auto run = w.RunOnce();
  EXPECT_EQ(
      run.message.rfind("1957:\r\nKopi\xEBren van installatie naar \"C:\\Korvant\\.transfer\" "
                        "is mislukt!\r\nError Code: ",
                        0),
      0u)
      << run.message;
  EXPECT_FALSE(Contains(run.message, "Error Code: 0\r\n")) << run.message;
  EXPECT_EQ(run.colours.back(), kRed);
  EXPECT_EQ(run.migrationIncomplete, 1);
  EXPECT_FALSE(fs::exists(w.store().CloudInstaller()));
  // No archive was left in the installation on the way.
  EXPECT_TRUE(w.InstallationUnchanged());
}

// The store answers with another host key on the second start than on the first: the program
// logs in nowhere and fetches nothing.
TEST(Faults, TheHostKeyChangedBetweenTwoRuns) {
  Workstation w;
  w.store().AddToCloud("Connection.ini", "[con1]\r\nremote=1\r\n");
  const auto first = w.RunOnce();
  ASSERT_EQ(first.message, kDone);

  w.store().AddToInstallationSet("Nieuw.txt", "new in the set");
  const std::string pinned = w.store().Value("KORVANT_STORE_HOSTKEY_SHA256");
  setenv("KORVANT_STORE_HOSTKEY_SHA256", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", 1);
  const auto second = w.RunOnce();
  setenv("KORVANT_STORE_HOSTKEY_SHA256", pinned.c_str(), 1);

  EXPECT_EQ(second.message, kDownloadFailed + CurlText(kCurlPeerFailedVerification) + "\"");
  EXPECT_EQ(second.colours.back(), kRed);
  EXPECT_FALSE(fs::exists(w.Host("C:\\Korvant\\Nieuw.txt")));
  // What the first run installed is all still there.
  EXPECT_EQ(testing::Sandbox::ReadFile(w.Host("C:\\Korvant\\Tarvo.connect")), "[connection]\r\n");
  EXPECT_EQ(testing::Sandbox::ReadFile(w.Host("C:\\Users\\Public\\Desktop\\Tarvo-Cloud.lnk")),
            "shortcut");
  EXPECT_TRUE(w.InstallationUnchanged());
}

}  // namespace
}  // namespace korvant
