/*
 * Drives the store operations against the real store: probing for a file, listing a folder,
 * fetching the installation set and sending a staging folder to the cloud. The fixture empties the
 * store and sets the globals, then a test lays out files on the store or in the sandbox and calls
 * the operations. Results are read from the return code, the text left in session_, the files on
 * both sides and the calls the recording interface logged. Two helpers group the shares drawn
 * during a transfer by file, so the bar's movement can be checked apart from its positions.
 */
#include "transfer/steps/store_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "curl_codes.h"
#include "platform/recording/recording_ui.h"
#include "session/install_session.h"
#include "session/program_globals.h"
#include "shared/colours.h"
#include "support/host.h"
#include "support/sandbox.h"
#include "support/test_store.h"
#include "support/trace/trace_capture.h"
#include "transfer/client/curl_class.h"
#include "transfer/steps/store_session.h"

namespace korvant {
namespace {

namespace fs = std::filesystem;
using testing::CurlText;
using testing::kCurlLoginDenied;
using testing::kCurlPeerFailedVerification;
using testing::kCurlReadError;
using testing::kCurlWriteError;
using testing::Sandbox;

std::string ReadHostFile(const fs::path& path) {
  return Sandbox::ReadFile(path);
}

// Takes a path of this host, for files on the store's side that the sandbox's "C:\" paths do not
// reach. The parent folders are made on the way, and an existing file is replaced.
void WriteHostFile(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  // Binary keeps "\r\n" as two bytes; in text mode a Windows host would write "\r\r\n".
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// GoogleTest makes a new fixture per test, so the log in ui_ and the error text in session_ start
// empty. Within one test both carry over from call to call, which is why some tests replace ui_
// halfway.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_.Clear();
    InitialiseGlobals("/korvant/KorvantUploader");
  }

  // The progress operations of the log: range, position and mirroring.
  std::vector<std::string> ProgressLog() const {
    // Keeps the order of the calls, since the tests compare whole sequences. Colours and shares
    // are left out here and checked through Colours() and TransferShares().
    std::vector<std::string> kept;
    for (const auto& line : ui_.Log()) {
      // rfind with position 0 can match at the start of the line only, so this is a prefix test.
      if (line.rfind("range:", 0) == 0 || line.rfind("position:", 0) == 0 ||
          line.rfind("mirror:", 0) == 0) {
        kept.push_back(line);
      }
    }
    return kept;
  }

  testing::TestStore store_;
  Sandbox sandbox_;
  platform::RecordingUserInterface ui_;
  InstallSession session_;
};

// A refused login and an unknown user give 0, the same as a missing file: 1 proves the file is
// there, but 0 does not prove it is missing. Callers that need that difference use
// CloudInstallationExists, which has a separate answer for it.
TEST_F(StoreTest, ProbeFindsExistingFilesOnlyAndNeverAsks) {
  store_.AddToInstallationSet("a.txt", "alpha");
  struct Case {
    const char* name;
    std::string path;
    std::string user;
    std::string password;
    int exists;
  };
  const std::array<Case, 5> cases = {{
      {"existing file", "/C:/SFTP/Installation/a.txt", store_.User(), store_.Password(), 1},
      {"missing file", "/C:/SFTP/Installation/b.txt", store_.User(), store_.Password(), 0},
      {"missing folder", "/C:/Nergens/a.txt", store_.User(), store_.Password(), 0},
      {"refused login", "/C:/SFTP/Installation/a.txt", store_.User(), "fout", 0},
      {"unknown user", "/C:/SFTP/Installation/a.txt", "niemand-1", "fout", 0},
  }};
  for (const auto& c : cases) {
    EXPECT_EQ(RemoteFileExists(ui_, c.path, c.user, c.password), c.exists) << c.name;
  }
  EXPECT_TRUE(ui_.MessageBoxes().empty());
}

// Three answers are told apart: 1 when the marker is there, -1 when the store says it is not, and
// kCloudInstallationUnknown when the question could not be put. Taking the last for -1 would treat
// an existing installation as missing.
TEST_F(StoreTest, CloudInstallationExistsOnlyWithItsConnectionIni) {
  EXPECT_EQ(CloudInstallationExists(session_, ui_, store_.User(), store_.Password()), -1);
  WriteHostFile(store_.MakeCloudInstaller() / "Connection.ini", "[Tarvo]\r\n");
  EXPECT_EQ(CloudInstallationExists(session_, ui_, store_.User(), store_.Password()), 1);
  // Another prefix is another cloud installation.
  EXPECT_EQ(CloudInstallationExists(session_, ui_, store_.Value("KORVANT_STORE_USER2"),
                                    store_.Value("KORVANT_STORE_PASSWORD2")),
            -1);
  // A store that does not answer the question has not said the installation is missing.
  EXPECT_EQ(CloudInstallationExists(session_, ui_, store_.User(), "fout"),
            kCloudInstallationUnknown);
  // The unknown answer carries no reason itself; the reason is left in TransferError.
  EXPECT_EQ(session_.TransferError.Clip(), CurlText(kCurlLoginDenied));
}

TEST_F(StoreTest, ListingOfARealFolder) {
  store_.AddToInstallationSet("two words.exe", "abc");
  store_.AddToInstallationSet("empty.txt", "");
  fs::create_directory(store_.InstallationSet() / "Sub");
  // The link's size in the listing is that of the link, not of its target: "two words.exe" is 13
  // characters long, so 13 is expected below, while the target itself holds the 3 bytes of "abc".
  store_.AddLinkToInstallationSet("link.exe", "two words.exe");

  TCurlFtpClass session;
  OpenStoreRoot(session, ui_, store_.User(), store_.Password());
  RemoteChildren entries;
  ASSERT_EQ(session.ListDirectory(kInstallationFolder, entries), 0);
  // Sorting puts the folders before the files, which makes the indexes 0 and 4 used below
  // dependable.
  SortRemoteChildren(entries);

  std::vector<std::string> seen;
  for (const auto& entry : entries) {
    seen.push_back(entry.DISPLAYNAME.Clip() + "|" + entry.FILESIZE.Clip() + "|" +
                   std::to_string(entry.ISFOLDER));
  }
  EXPECT_EQ(seen,
            (std::vector<std::string>{"[..]||1", "[Sub]||1", "empty.txt|0|0",
                                      "link.exe -> two words.exe|13|0", "two words.exe|3|0"}));
  // The leading \x02 is lower than any printable character, which keeps the parent folder ahead of
  // names such as "Sub".
  EXPECT_EQ(entries[0].SORTNAME.Clip(), "\x02..");
  EXPECT_EQ(entries[4].FILEMASK.Clip(), "-rw-r--r--");
  EXPECT_FALSE(entries[4].LASTMODIFIED.IsBlank());
}

// The range counts every entry of the listing, fetched or not, and the position after a file is
// its place in the sorted list. Here "..", "Sub" and "..\evil.txt" take places 1 to 3 without
// being fetched, so the first position after 0 is 4, for "a.txt".
TEST_F(StoreTest, InstallationSetIntoAnEmptyFolder) {
  store_.AddToInstallationSet("a.txt", "alpha");
  store_.AddToInstallationSet("two words.exe", std::string(300000, 'w'));
  store_.AddToInstallationSet("empty.txt", "");
  store_.AddToInstallationSet("..\\evil.txt", "escape");
  fs::create_directory(store_.InstallationSet() / "Sub");
  store_.AddToInstallationSet("Sub/inner.txt", "inner");
  // The download does not make this folder; without it the first fetch ends in the write error.
  fs::create_directories(sandbox_.Host("C:\\Korvant"));

  ASSERT_EQ(DownloadInstallationSet(session_, ui_, store_.User(), store_.Password()), 0);

  EXPECT_EQ(ReadHostFile(sandbox_.Host("C:\\Korvant\\a.txt")), "alpha");
  EXPECT_EQ(ReadHostFile(sandbox_.Host("C:\\Korvant\\two words.exe")), std::string(300000, 'w'));
  // An empty file delivers no data, so no file is made; sub-folders are not fetched; a name
  // that would leave the folder is not fetched.
  EXPECT_FALSE(fs::exists(sandbox_.Host("C:\\Korvant\\empty.txt")));
  EXPECT_FALSE(fs::exists(sandbox_.Host("C:\\Korvant\\Sub")));
  EXPECT_FALSE(fs::exists(sandbox_.Host("C:\\evil.txt")));
  // Two entries are "a.txt" and "two words.exe", so no ".part" file is left behind either.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(sandbox_.Host("C:\\Korvant")), fs::directory_iterator{}),
      2);
  // Entries: "..", "Sub", "..\evil.txt", "a.txt", "empty.txt", "two words.exe".
  EXPECT_EQ(ProgressLog(),
            (std::vector<std::string>{"mirror: on", "position: 0", "range: 6", "position: 4",
                                      "position: 5", "position: 6", "mirror: off"}));
  // A download leaves the bar in the transfer colour; turning it blue at the end belongs to the
  // upload.
  EXPECT_EQ(ui_.Colours(), std::vector<std::uint32_t>{kTransferColour});
  EXPECT_TRUE(session_.TransferError.IsBlank());
}

// Presence of the name decides, not the content: "a.txt" differs from the store's and is still
// kept. With "..", "a.txt", "b.txt" and "c.exe" the range is 4, and the one fetched file is third,
// hence the single step to position 3.
TEST_F(StoreTest, InstallationSetIntoAPartlyFilledFolderFetchesOnlyWhatIsMissing) {
  store_.AddToInstallationSet("a.txt", "alpha");
  store_.AddToInstallationSet("b.txt", "beta");
  store_.AddToInstallationSet("c.exe", "gamma");
  sandbox_.WriteFile("C:\\Korvant\\a.txt", "local a");
  // A folder with the file's name counts as present too, so nothing is fetched over it.
  fs::create_directories(sandbox_.Host("C:\\Korvant\\c.exe"));

  ASSERT_EQ(DownloadInstallationSet(session_, ui_, store_.User(), store_.Password()), 0);
  EXPECT_EQ(ReadHostFile(sandbox_.Host("C:\\Korvant\\a.txt")), "local a");
  EXPECT_EQ(ReadHostFile(sandbox_.Host("C:\\Korvant\\b.txt")), "beta");
  EXPECT_TRUE(fs::is_directory(sandbox_.Host("C:\\Korvant\\c.exe")));
  EXPECT_EQ(ProgressLog(), (std::vector<std::string>{"mirror: on", "position: 0", "range: 4",
                                                     "position: 3", "mirror: off"}));

  // Everything there already: no transfer, the bar stays at 0.
  ui_ = platform::RecordingUserInterface{};
  ASSERT_EQ(DownloadInstallationSet(session_, ui_, store_.User(), store_.Password()), 0);
  EXPECT_EQ(ProgressLog(),
            (std::vector<std::string>{"mirror: on", "position: 0", "range: 4", "mirror: off"}));
}

TEST_F(StoreTest, WrongPasswordFailsTheListingWithTheLoginText) {
  store_.AddToInstallationSet("a.txt", "alpha");
  fs::create_directories(sandbox_.Host("C:\\Korvant"));
  // A failed listing gives -1, not libcurl's code; the cause is in TransferError. A failure while
  // fetching a file does return the code, as the write error test shows.
  EXPECT_EQ(DownloadInstallationSet(session_, ui_, store_.User(), "fout"), -1);
  EXPECT_EQ(session_.TransferError.Clip(), CurlText(kCurlLoginDenied));
  // The bar is not touched before the listing has succeeded, so mirroring is never switched on
  // here.
  EXPECT_TRUE(ProgressLog().empty());
  EXPECT_FALSE(fs::exists(sandbox_.Host("C:\\Korvant\\a.txt")));
}

TEST_F(StoreTest, ALocalFolderThatCannotBeWrittenGivesTheWriteError) {
  store_.AddToInstallationSet("a.txt", "alpha");
  testing::TraceCapture trace;  // "C:\Korvant" does not exist
  EXPECT_EQ(DownloadInstallationSet(session_, ui_, store_.User(), store_.Password()),
            kCurlWriteError);
  EXPECT_EQ(session_.TransferError.Clip(), CurlText(kCurlWriteError));
  // The data goes to a ".part" name first, so that is the file whose creation fails.
  EXPECT_TRUE(trace.Contains("[libcurl] CreateFile(C:\\Korvant\\a.txt.part) error"));
  // Text from libcurl shows that the transfer had really begun and failed on the local side.
  EXPECT_TRUE(trace.AnyStartsWith("[libcurl] TEXT: "));
}

// Neither an empty file nor a failed transfer may cost the workstation its own copy. The codes
// differ, 0 for the empty file and an error for the missing one, so 0 alone does not mean that a
// local file was written.
TEST_F(StoreTest, NoDataLeavesAnExistingLocalFileAlone) {
  store_.AddToInstallationSet("empty.txt", "");
  sandbox_.WriteFile("C:\\Korvant\\empty.txt", "local");
  sandbox_.WriteFile("C:\\Korvant\\missing.txt", "local");
  TCurlClass session;
  OpenStoreRoot(session, ui_, store_.User(), store_.Password());
  EXPECT_EQ(DownloadStoreFile(session, "/C:/SFTP/Installation/empty.txt", "C:\\Korvant\\empty.txt"),
            0);
  EXPECT_NE(
      DownloadStoreFile(session, "/C:/SFTP/Installation/missing.txt", "C:\\Korvant\\missing.txt"),
      0);
  EXPECT_EQ(ReadHostFile(sandbox_.Host("C:\\Korvant\\empty.txt")), "local");
  EXPECT_EQ(ReadHostFile(sandbox_.Host("C:\\Korvant\\missing.txt")), "local");
}

// An empty staged file does arrive as an empty file, unlike on download, where it makes none. The
// hidden file is neither sent nor deleted and does not count: three files give range 3.
TEST_F(StoreTest, UploadMakesTheCloudFolderAndDeletesEachUploadedFile) {
  const std::string staging = "C:\\Korvant\\.transfer";
  sandbox_.WriteFile(staging + "\\Connection.ini", "[Tarvo]\r\nRemote=1\r\n");
  sandbox_.WriteFile(staging + "\\data.zip", std::string(3000000, 'd'));
  sandbox_.WriteFile(staging + "\\pdf.zip", "");
  sandbox_.WriteFile(staging + "\\.hidden", "stays");

  // The trailing blanks check that a space-padded folder value still leads to the staging folder.
  ASSERT_EQ(UploadTransferFolder(session_, ui_, staging + "   ", store_.User(), store_.Password()),
            0);

  const fs::path cloud = store_.CloudInstaller();
  EXPECT_EQ(ReadHostFile(cloud / "Connection.ini"), "[Tarvo]\r\nRemote=1\r\n");
  EXPECT_EQ(ReadHostFile(cloud / "data.zip"), std::string(3000000, 'd'));
  EXPECT_TRUE(fs::exists(cloud / "pdf.zip"));
  EXPECT_EQ(fs::file_size(cloud / "pdf.zip"), 0u);
  EXPECT_FALSE(fs::exists(cloud / ".hidden"));
  EXPECT_FALSE(fs::exists(sandbox_.Host(staging + "\\Connection.ini")));
  EXPECT_FALSE(fs::exists(sandbox_.Host(staging + "\\data.zip")));
  EXPECT_FALSE(fs::exists(sandbox_.Host(staging + "\\pdf.zip")));
  EXPECT_TRUE(fs::exists(sandbox_.Host(staging + "\\.hidden")));
  EXPECT_EQ(ProgressLog(), (std::vector<std::string>{"position: 0", "range: 3", "position: 1",
                                                     "position: 2", "position: 3"}));
  EXPECT_EQ(ui_.Colours(), (std::vector<std::uint32_t>{kTransferColour, kBlue}));

  // Nothing staged: no transfer, blue at once.
  ui_ = platform::RecordingUserInterface{};
  // "leeg" was never made, so a missing staging folder also counts as nothing to send and gives 0.
  ASSERT_EQ(
      UploadTransferFolder(session_, ui_, "C:\\Korvant\\leeg", store_.User(), store_.Password()),
      0);
  EXPECT_EQ(ui_.Colours(), (std::vector<std::uint32_t>{kTransferColour, kBlue}));
}

// The shares drawn per file, by the position each file starts at.
std::map<int, std::vector<int>> SharesByFile(const platform::RecordingUserInterface& ui) {
  // Keys are start positions in ascending order; each list keeps the order of drawing. A line "0 +
  // 37%" adds 37 to the list of the file at 0.
  std::map<int, std::vector<int>> shares;
  for (const std::string& line : ui.TransferShares()) {
    // A line that cannot be read is filed under -1, so it also shows up as an unexpected file in
    // the comparison later.
    int from = -1;
    int percent = -1;
    EXPECT_EQ(std::sscanf(line.c_str(), "%d + %d%%", &from, &percent), 2) << line;
    shares[from].push_back(percent);
  }
  return shares;
}

// Each file's share starts at 0, only grows and ends whole; the large file's passes through the
// middle. (A download on loopback arrives in one go between two reports: only its start and end.)
void ExpectMovedThroughEachFile(const std::map<int, std::vector<int>>& shares,
                                const std::vector<int>& files, int largeFile) {
  // The map yields ascending positions, so the expected files must be given in that order. This
  // tells which files were drawn, not when; the progress log covers the order.
  std::vector<int> seen;
  for (const auto& [from, percents] : shares) seen.push_back(from);
  EXPECT_EQ(seen, files);
  for (const auto& [from, percents] : shares) {
    SCOPED_TRACE("file at " + std::to_string(from));
    // A list exists only once a percentage was added to it, so front and back have an element to
    // return.
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
    // Equal neighbours pass: a repeated report is allowed, a step back is not.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    // Passing -1 as the large file matches no start position and leaves out the check on the
    // middle.
    if (from == largeFile) {
      EXPECT_TRUE(std::any_of(percents.begin(), percents.end(), [](int percent) {
        return percent > 0 && percent < 100;
      })) << ::testing::PrintToString(percents);
    }
  }
}

TEST_F(StoreTest, TheBarMovesWithinEachFileWhileThePositionsStay) {
  // 24 * 1,048,576 = 25,165,824 bytes, large enough for the upload to report between its start and
  // its end.
  constexpr std::size_t kLarge = 24u << 20;
  const std::string staging = "C:\\Korvant\\.transfer";
  sandbox_.WriteFile(staging + "\\Connection.ini", "[Tarvo]\r\n");
  sandbox_.WriteFile(staging + "\\data.zip", std::string(kLarge, 'd'));

  ASSERT_EQ(UploadTransferFolder(session_, ui_, staging, store_.User(), store_.Password()), 0);
  // data.zip first, Connection.ini last.
  ExpectMovedThroughEachFile(SharesByFile(ui_), {0, 1}, 0);
  EXPECT_EQ(ProgressLog(),
            (std::vector<std::string>{"position: 0", "range: 2", "position: 1", "position: 2"}));
  // The number of calls depends on the speed of the transfer, so no exact count can be expected.
  EXPECT_GT(ui_.KeepAnsweringCalls(), 0);

  // Without a fresh recorder the upload's shares would mix with the download's: Connection.ini and
  // setup.exe both start at position 1.
  ui_ = platform::RecordingUserInterface{};
  store_.AddToInstallationSet("setup.exe", std::string(kLarge, 's'));
  fs::create_directories(sandbox_.Host("C:\\Korvant"));
  ASSERT_EQ(DownloadInstallationSet(session_, ui_, store_.User(), store_.Password()), 0);
  // Entries: "..", "setup.exe": the file is drawn between positions 1 and 2.
  ExpectMovedThroughEachFile(SharesByFile(ui_), {1}, -1);
  EXPECT_EQ(ProgressLog(), (std::vector<std::string>{"mirror: on", "position: 0", "range: 2",
                                                     "position: 2", "mirror: off"}));
  EXPECT_GT(ui_.KeepAnsweringCalls(), 0);
}

// Connection.ini is what makes a cloud installation exist for CloudInstallationExists, so it goes
// last and must stay away when another file fails. The staged files remain, which lets the same
// upload be tried again.
TEST_F(StoreTest, AFailedUploadSendsNoMarkerAndKeepsEverythingStaged) {
  const std::string staging = "C:\\Korvant\\.transfer";
  for (const char* name : {"Connection.ini", "data.zip", "pdf.zip"}) {
    sandbox_.WriteFile(staging + "\\" + name, name);
  }
  // A folder where data.zip should land makes its commit fail.
  fs::create_directory(store_.MakeCloudInstaller() / "data.zip");

  const int code = UploadTransferFolder(session_, ui_, staging, store_.User(), store_.Password());
  // The exact code depends on how the store refuses the commit; it need only be an error whose
  // text matches TransferError.
  EXPECT_GT(code, 0);
  EXPECT_EQ(session_.TransferError.Clip(), CurlText(code));
  EXPECT_FALSE(fs::exists(store_.CloudInstaller() / "Connection.ini"));
  for (const char* name : {"Connection.ini", "data.zip", "pdf.zip"}) {
    EXPECT_TRUE(fs::exists(sandbox_.Host(staging + "\\" + name))) << name;
  }
  // No blue follows: that colour is for an upload that succeeded.
  EXPECT_EQ(ui_.Colours(), std::vector<std::uint32_t>{kTransferColour});

  // A wrong password fails before anything is sent and keeps every file.
  EXPECT_EQ(UploadTransferFolder(session_, ui_, staging, store_.User(), "fout"), kCurlLoginDenied);
  EXPECT_TRUE(fs::exists(sandbox_.Host(staging + "\\data.zip")));
}

// UploadTransferFolder accepts a missing folder as nothing to send, so the missing file is handed
// to UploadStoreFile directly.
TEST_F(StoreTest, UploadOfAMissingLocalFileGivesTheReadError) {
  testing::TraceCapture trace;
  TCurlClass session;
  OpenStoreRoot(session, ui_, store_.User(), store_.Password());
  EXPECT_EQ(UploadStoreFile(session, "C:\\Korvant\\.transfer\\weg.txt",
                            CloudInstallerFolder(store_.User()) + "/weg.txt"),
            kCurlReadError);
  EXPECT_TRUE(trace.Contains("[libcurl] OpenFile(C:\\Korvant\\.transfer\\weg.txt error"));
}

// Both the marker and the file are in place, so an accepted connection would give 1 and a fetched
// "a.txt". The refusal must show as unknown and as a failed listing, not as a missing
// installation.
TEST_F(StoreTest, AStoreWithAnotherHostKeyIsRefused) {
  store_.AddToInstallationSet("a.txt", "alpha");
  WriteHostFile(store_.MakeCloudInstaller() / "Connection.ini", "[Tarvo]\r\n");
  fs::create_directories(sandbox_.Host("C:\\Korvant"));
  // Named so that it lives until the test ends; a temporary would be gone before the first call.
  testing::WrongHostKey wrongKey;
  EXPECT_EQ(CloudInstallationExists(session_, ui_, store_.User(), store_.Password()),
            kCloudInstallationUnknown);
  EXPECT_EQ(DownloadInstallationSet(session_, ui_, store_.User(), store_.Password()), -1);
  EXPECT_EQ(session_.TransferError.Clip(), CurlText(kCurlPeerFailedVerification));
  EXPECT_FALSE(fs::exists(sandbox_.Host("C:\\Korvant\\a.txt")));
}

// Names as the store keeps them (UTF-8) and as the workstation has them (Windows-1252). A "?" is
// no Windows file name, so those only travel up (from a staging folder of this host).
struct SpecialName {
  // UTF-8 bytes; the tests also use them as the file's content, so a file under the wrong name
  // gives itself away.
  std::string server;
  // One byte per character: "ë" is EB here against C3 AB on the store, "€" is 80 against E2 82 AC.
  std::string windows;
  bool windowsCanHold;
};
// Characters with a meaning in a URL must be escaped on the way. Unescaped, "a#b.txt" would end at
// the "#", and "e%41f.txt" would be decoded to "eAf.txt".
const std::array<SpecialName, 6> kSpecialNames = {{
    {"a#b.txt", "a#b.txt", true},
    {"c?d.txt", "c?d.txt", false},
    {"e%41f.txt", "e%41f.txt", true},
    {"100% #1?.txt", "100% #1?.txt", false},
    {"Kopi\xC3\xABren.txt", "Kopi\xEBren.txt", true},
    {"\xE2\x82\xAC 5 \"x\".txt", "\x80 5 \"x\".txt", false},
}};

TEST_F(StoreTest, SpecialNamesArriveUnchangedOnDownload) {
  for (const auto& name : kSpecialNames) store_.AddToInstallationSet(name.server, name.server);
  fs::create_directories(sandbox_.Host("C:\\Korvant"));
  // Names that Windows cannot hold are skipped without failing the set, so 0 is expected although
  // three of the six do not land.
  ASSERT_EQ(DownloadInstallationSet(session_, ui_, store_.User(), store_.Password()), 0)
      << session_.TransferError.Clip();
  for (const auto& name : kSpecialNames) {
    if (!name.windowsCanHold) continue;
    EXPECT_EQ(ReadHostFile(sandbox_.Host("C:\\Korvant\\" + name.windows)), name.server)
        << name.windows;
  }
}

TEST_F(StoreTest, SpecialNamesArriveUnchangedOnUpload) {
  // A staging folder holds only names its host allows: on Windows no "?" or '"'.
  std::vector<SpecialName> staged;
  for (const auto& name : kSpecialNames) {
    if (name.windowsCanHold || !testing::HostNamesAreWindowsNames()) staged.push_back(name);
  }
  // The names are given by the caller in Windows-1252, and no Connection.ini is among them; the
  // upload must still count as committed.
  CloudUpload upload{.folder = "C:\\Korvant\\.transfer", .names = {}, .absent = {}, .digests = {}};
  for (const auto& name : staged) {
    sandbox_.WriteFile(upload.folder + "\\" + name.windows, name.server);
    upload.names.push_back(name.windows);
  }
  // Starts at an outcome the test does not expect, so kCommitted can only have been set by the
  // call.
  CloudUploadOutcome outcome = CloudUploadOutcome::kCompletedElsewhere;
  ASSERT_EQ(SendToCloud(session_, ui_, upload, store_.User(), store_.Password(), outcome), 0)
      << session_.TransferError.Clip();
  EXPECT_EQ(outcome, CloudUploadOutcome::kCommitted);
  for (const auto& name : staged) {
    EXPECT_EQ(ReadHostFile(store_.CloudInstaller() / testing::Utf8Name(name.server)), name.server)
        << name.windows;
  }
}

}  // namespace
}  // namespace korvant
