// Whole runs of KorvantUploader.exe under Wine, a person at the desk played by the window driver,
// against the real store: what the user sees, in order, and what the run leaves behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desk_session.h"
#include "platform/support_log_host.h"
#include "support/host.h"
#include "support/line.h"
#include "support/sandbox.h"
#include "support/test_store.h"
#include "support/tree_snapshot.h"
#include "support/zip_contents.h"

namespace korvant {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;

constexpr const char* kInstallation = R"(C:\BrindleHollows\Tarvo)";
constexpr const char* kTarvo = R"(C:\BrindleHollows\Tarvo\Tarvo.exe)";
// The clients count as installed where these exist (the set's setups are scripts of the Linux
// tests, which Windows cannot start).
constexpr std::array kClients = {
    R"(C:\Program Files (x86)\Connection Client\RemoteApp\RemoteAppClient.exe)",
    R"(C:\Windows\System32\vpprint.exe)"};

// True when `expected` appears in `record` in this order (other lines may come between).
::testing::AssertionResult InOrder(const std::vector<std::string>& record,
                                   const std::vector<std::string>& expected) {
  std::size_t next = 0;
  for (const std::string& line : record) {
    if (next < expected.size() && line == expected[next]) ++next;
  }
  std::string shown;
  for (const std::string& line : record) shown += "  " + line + "\n";
  if (next == expected.size()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "missing, in order: \"" << expected[next] << "\"\nrecord:\n"
         << shown;
}

class WholeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    store_.AddWorkingInstallationSet();
    for (const char* client : kClients) {
      if (!fs::exists(client)) {
        sandbox_.WriteFile(client, "installed");
        madeClients_.push_back(client);
      }
    }
    sandbox_.WriteFile(std::string(kInstallation) + "\\Tarvo.exe", "exe");
    sandbox_.WriteFile(std::string(kInstallation) + "\\Connection.ini",
                       "[Korvant]\nklant=Bakkerij\n[con1]\nserver=db");
    sandbox_.WriteFile(std::string(kInstallation) + "\\data\\klanten.dat", "klant 1\n");
    sandbox_.WriteFile(std::string(kInstallation) + "\\data\\2025\\boek.dat",
                       std::string(3 << 20, 'b'));
    sandbox_.WriteFile(std::string(kInstallation) + "\\pdf\\factuur.pdf", "%PDF-1.4");
    before_ = testing::SnapshotTree(kInstallation);
    const char* shots = std::getenv("KORVANT_SCREENSHOTS");
    if (shots && *shots) shots_ = shots;
  }
  void TearDown() override {
    std::error_code ignored;
    for (const std::string& client : madeClients_) fs::remove(client, ignored);
  }

  std::vector<std::string> Run(std::vector<std::string> orders,
                               const std::vector<std::string>& arguments = {}) {
    orders.insert(orders.end(), {"--timeout", "120"});
    if (!shots_.empty()) {
      // One folder per run, named after the test, so no run's pictures replace another's.
      const std::string folder = shots_ + "/" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 "-" + std::to_string(++runs_);
      fs::create_directories(testing::LinuxPath(folder));
      orders.insert(orders.end(), {"--shots", folder});
    }
    return testing::RunAtTheDesk(orders, arguments, sandbox_.Root() / "record.txt");
  }
  std::vector<std::string> Login() const {
    return {"--user", store_.User(), "--password", store_.Password()};
  }

  Sandbox sandbox_;
  testing::TestStore store_;
  testing::ConnectionFileRecorder opener_{sandbox_.Root() / "opened.txt"};
  std::vector<std::string> madeClients_;
  testing::TreeSnapshot before_;
  std::string shots_;
  int runs_ = 0;
};

TEST_F(WholeRun, AFirstRunMigratesTheInstallationAndASecondGoesStraightToTheEnd) {
  // A manual in the set and a line that brings 2 MB a second: the set's download lasts two
  // seconds on any machine, so the bar is seen filling from the right.
  store_.AddToInstallationSet("Handleiding.pdf", std::string(4 << 20, 'h'));
  std::vector<std::string> orders = Login();
  orders.insert(orders.end(), {"--take", kTarvo});
  std::vector<std::string> first;
  {
    const testing::Line line(store_, testing::LineShape().Down("2M"));
    first = Run(orders);
  }
  // The record in the test's output, for whoever follows the run.
  for (const std::string& line : first) std::cout << "  " << line << "\n";
  // What stays on the screen while the user is asked, or while the line carries the set, is seen
  // every time; a step that passes within milliseconds (the prerequisites, the staging's
  // messages, the last message before the program closes itself) only when the driver happens to
  // look then.
  EXPECT_TRUE(
      InOrder(first, {
                         "window Window",
                         "message Inloggen op Korvant",
                         "login Caption",
                         "login " + store_.User() + " -> OK",
                         "mirrored on",
                         "message Er wordt gezocht naar uw Tarvo installatie",
                         std::string("box Installatie gevonden: Installatie gevonden in: \"") +
                             kTarvo + "\"\\nWilt u deze gebruiken? -> Yes",
                         "ended 0",
                     }));
  EXPECT_EQ(first.back(), "ended 0");

  // The workstation and the cloud.
  for (const char* name : {"Tarvo.lnk", "Tarvo.connect", "Setup-RemoteAppClient.exe",
                           "Setup-VirtualPrinter-Client.exe"}) {
    EXPECT_TRUE(fs::is_regular_file(std::string("C:\\Korvant\\") + name)) << name;
  }
  EXPECT_EQ(Sandbox::ReadFile(R"(C:\Users\Public\Desktop\Tarvo-Cloud.lnk)"), "shortcut");
  const fs::path cloud = store_.CloudInstaller();
  // Windows' own INI writer rewrites the whole file with CR LF.
  EXPECT_EQ(
      Sandbox::ReadFile(cloud / "Connection.ini"),
      "[Korvant]\r\nklant=Bakkerij\r\nbrindlehollows=1\r\n[con1]\r\nserver=db\r\nremote=1\r\n");
  EXPECT_EQ(testing::ZipContents(cloud / "data.zip"),
            testing::FolderContents(std::string(kInstallation) + "\\data"));
  EXPECT_EQ(testing::ZipContents(cloud / "pdf.zip"),
            testing::FolderContents(std::string(kInstallation) + "\\pdf"));
  EXPECT_EQ(testing::SnapshotTree(kInstallation), before_);
  // Opened without waiting: the recorder may write after the program has ended.
  for (int i = 0; i < 100 && !fs::exists(sandbox_.Root() / "opened.txt"); ++i) ::Sleep(100);
  EXPECT_EQ(testing::Lines(sandbox_.Root() / "opened.txt"),
            std::vector<std::string>{"opened C:\\Korvant\\Tarvo.connect"});

  // The second run: the cloud holds the installation; no search, no question. Over a line of
  // 50 ms round trips the store's listing takes a few of them, so its message stays up long
  // enough to be seen on any machine.
  fs::remove(sandbox_.Root() / "record.txt");
  std::vector<std::string> second;
  {
    const testing::Line line(store_, testing::LineShape().Delay(25));
    second = Run(Login());
  }
  EXPECT_TRUE(InOrder(second, {"window Window", "login " + store_.User() + " -> OK",
                               "message Downloaden van installatie", "ended 0"}));
  EXPECT_EQ(second.back(), "ended 0");
  for (const std::string& line : second) {
    EXPECT_EQ(line.find("Er wordt gezocht"), std::string::npos) << line;
    EXPECT_NE(line.rfind("box ", 0), 0u) << line;
  }
  EXPECT_EQ(testing::SnapshotTree(kInstallation), before_);
}

// The support log of this Wine prefix's user, as the window names it.
std::string SupportLogShown() {
  const auto base = platform::SupportLogBaseFolder();
  if (!base) return {};
  return platform::ShownPath(*base / platform::SupportLogFolderName() / "KorvantUploader.log");
}

TEST_F(WholeRun, AWrongPasswordShowsTheFailureInRedUntilTheWindowIsClosed) {
  const auto run = Run({"--user", store_.User(), "--password", "wrong", "--close-failed"});
  // The colour is set before the text is appended; the driver may see both at one look. Under the
  // failure, the line that names the support log.
  const std::string log = SupportLogShown();
  ASSERT_FALSE(log.empty());
  EXPECT_TRUE(InOrder(run, {"window Window", "message Inloggen op Korvant",
                            "message Downloaden van installatie\\nDownload van Korvant installatie "
                            "mislukt, zie: \\n \"Login denied\"\\nLogboek: " +
                                log,
                            "close Window", "ended 0"}));
  // The log holds the run's trace and its failure, each line with its time.
  const std::string logged = Sandbox::ReadFile(log);
  EXPECT_NE(logged.find("[libcurl] TEXT: "), std::string::npos);
  EXPECT_NE(logged.find("[window]  \"Login denied\""), std::string::npos) << logged;
  EXPECT_TRUE(InOrder(run, {"colour 0x0000FF", "close Window"}));
  EXPECT_EQ(run.back(), "ended 0");
  EXPECT_FALSE(fs::exists(sandbox_.Root() / "opened.txt"));
  EXPECT_NE(Sandbox::ReadFile("KorvantUploader.INI").find("[InstallSearch]"), std::string::npos);
  EXPECT_EQ(testing::SnapshotTree(kInstallation), before_);
}

// What of the password is left in the program's memory once the dialog is over and the run's
// transfers are done: nothing. The driver types a password of the dialog's longest length key by
// key (the store refuses it), and at the red end reads every page of the program's memory it can:
// no part of it of 8 characters or more lies there, in the characters the program has.
TEST_F(WholeRun, TheProgramsMemoryHoldsNoPartOfThePasswordAfterTheDialog) {
  const std::string password = "Qv7:Lm2Xp[@]Rz4Tk8Wj";
  const auto run =
      Run({"--user", store_.User(), "--password", password, "--read-memory", "--close-failed"});
  EXPECT_TRUE(InOrder(
      run, {"login " + store_.User() + " -> OK", "colour 0x0000FF", "memory holds the user name",
            "memory holds no part of the password", "close Window", "ended 0"}));
  const auto read = std::find_if(run.begin(), run.end(), [](const std::string& line) {
    return line.rfind("memory read ", 0) == 0;
  });
  ASSERT_NE(read, run.end());
  EXPECT_GE(std::stol(read->substr(std::string("memory read ").size())), 1) << *read;
}

// The cloud's Connection.ini is a folder with something in it (an empty one is what a cut commit
// leaves, and goes): the check of the cloud installation ends red in the store's words for it,
// the log named under them, and nothing is sent over it.
TEST_F(WholeRun, ACloudMarkerThatIsAFolderEndsRedAndNothingIsSent) {
  store_.MakeCloudInstaller();  // the account's own, as the store's operator makes it
  fs::create_directories(store_.CloudInstaller() / "Connection.ini" / "notities");
  std::vector<std::string> orders = Login();
  orders.push_back("--close-failed");
  const auto run = Run(orders);
  const std::string log = SupportLogShown();
  ASSERT_FALSE(log.empty());
  const std::string failure =
      "Controle van Korvant installatie mislukt, zie: \\n \"Connection.ini in Korvant is een map, "
      "geen bestand\"\\nLogboek: " +
      log;
  const auto shown = std::find_if(run.begin(), run.end(), [&](const std::string& line) {
    return line.starts_with("message ") && line.ends_with(failure);
  });
  if (shown == run.end()) {
    for (const std::string& line : run) std::cout << "  " << line << "\n";
  }
  ASSERT_NE(shown, run.end());
  EXPECT_TRUE(InOrder(run, {"colour 0x0000FF", *shown, "close Window", "ended 0"}));
  EXPECT_TRUE(fs::is_directory(store_.CloudInstaller() / "Connection.ini"));
  EXPECT_FALSE(fs::exists(store_.CloudInstaller() / "data.zip"));
  EXPECT_EQ(testing::SnapshotTree(kInstallation), before_);
}

TEST_F(WholeRun, NoInstallationTakenTurnsTheBarYellowAndAsksForTheFile) {
  // Every offered location refused; the file chosen in the dialog is the one migrated.
  std::vector<std::string> orders = Login();
  orders.insert(orders.end(), {"--open-file", kTarvo});
  const auto run = Run(orders);
  EXPECT_TRUE(InOrder(run, {"message Er wordt gezocht naar uw Tarvo installatie",
                            std::string("box Installatie gevonden: Installatie gevonden in: \"") +
                                kTarvo + "\"\\nWilt u deze gebruiken? -> No",
                            "colour 0x00FFFF",
                            std::string("open-file Selecteer uw Tarvo.exe in de installatie "
                                        "folder -> ") +
                                kTarvo,
                            "ended 0"}));
  EXPECT_TRUE(fs::exists(store_.CloudInstaller() / "Connection.ini"));
}

TEST_F(WholeRun, TheInstallerHandOffStartsACopyThatShowsItsWindow) {
  const auto run = Run({"--cancel-login", "--close-failed"}, {"INSTALLER", "0"});
  // The first copy ends without a window; the relaunched one asks for the login.
  EXPECT_TRUE(InOrder(run, {"ended 0", "window Window", "message Inloggen op Korvant",
                            "login Caption", "login -> Cancel", "close Window", "ended 0"}));
}

// The user's Tarvo still running: it holds a data file open and lets nobody else open it. The
// archive is never made from what could be read, so the cloud gets nothing; once Tarvo is closed,
// the next run migrates.
TEST_F(WholeRun, ADataFileHeldByTarvoEndsTheMigrationInRedAndTheNextRunMigrates) {
  const std::string held = std::string(kInstallation) + "\\data\\klanten.dat";
  HANDLE tarvo = ::CreateFileA(held.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(tarvo, INVALID_HANDLE_VALUE) << ::GetLastError();
  std::vector<std::string> orders = Login();
  orders.insert(orders.end(), {"--take", kTarvo, "--close-failed"});
  const auto run = Run(orders);
  ::CloseHandle(tarvo);
  for (const std::string& line : run) std::cout << "  " << line << "\n";
  // The message in Windows-1252: the e with diaeresis is the byte 0xEB.
  const std::string failure =
      "message 1957:\\nKopi\xEBren van installatie naar \"C:\\Korvant\\.transfer\" is "
      "mislukt!\\nError Code: 32\\nError Message: ";
  const auto told = std::find_if(
      run.begin(), run.end(), [&](const std::string& line) { return line.rfind(failure, 0) == 0; });
  ASSERT_NE(told, run.end());
  // Under it, the file that stopped it, among all the installation's files.
  EXPECT_NE(told->find("\\nBestand dat niet gelezen kon worden: \"" + held + "\""),
            std::string::npos)
      << *told;
  EXPECT_TRUE(InOrder(run, {std::string("box Installatie gevonden: Installatie gevonden in: \"") +
                                kTarvo + "\"\\nWilt u deze gebruiken? -> Yes",
                            *told, "close Window", "ended 0"}));
  EXPECT_TRUE(InOrder(run, {"colour 0x0000FF", "close Window"}));
  EXPECT_FALSE(fs::exists(store_.CloudInstaller() / "Connection.ini"));
  EXPECT_FALSE(fs::exists(store_.CloudInstaller() / "data.zip"));
  EXPECT_FALSE(fs::exists(sandbox_.Root() / "opened.txt"));
  EXPECT_EQ(testing::SnapshotTree(kInstallation), before_);

  fs::remove(sandbox_.Root() / "record.txt");
  const auto next = Run(orders);
  EXPECT_EQ(next.back(), "ended 0");
  EXPECT_EQ(testing::ZipContents(store_.CloudInstaller() / "data.zip"),
            testing::FolderContents(std::string(kInstallation) + "\\data"));
  EXPECT_TRUE(fs::exists(store_.CloudInstaller() / "Connection.ini"));
}

// "bar <position> of <range> at <ms> ms", as the driver records the drawn positions.
struct DrawnBar {
  long position;
  long range;
  long ms;
};

std::vector<DrawnBar> DrawnPositions(const std::vector<std::string>& record) {
  std::vector<DrawnBar> drawn;
  for (const std::string& line : record) {
    std::istringstream in(line);
    std::string bar, of, at;
    DrawnBar seen{};
    if (in >> bar >> seen.position >> of >> seen.range >> at >> seen.ms && bar == "bar") {
      drawn.push_back(seen);
    }
  }
  return drawn;
}

// A migration whose data.zip needs about ten seconds to reach the store over a long line that
// carries 5 MB a second up (the time comes from the line, not from the machine): the system never
// takes the window for hung, and the bar moves within the file.
TEST_F(WholeRun, ALongUploadKeepsTheWindowAnsweringAndTheBarMoving) {
  // The archives store their files, so plain bytes travel as they are.
  sandbox_.WriteFile(std::string(kInstallation) + "\\data\\archief.dat",
                     std::string(48 << 20, 'a'));
  // A larger file in the set, two seconds down the line: its download moves the bar within the
  // file too.
  store_.AddToInstallationSet("Handleiding.pdf", std::string(16 << 20, 'h'));
  const testing::Line line(store_, testing::LineShape().Delay(40).Up("5M").Down("8M"));
  std::vector<std::string> orders = Login();
  orders.insert(orders.end(), {"--take", kTarvo, "--positions"});
  const auto run = Run(orders);
  for (const std::string& seen : run) std::cout << "  " << seen << "\n";
  EXPECT_EQ(run.back(), "ended 0");
  for (const std::string& seen : run) EXPECT_NE(seen, "not responding");

  // Within a file a transfer draws thousandths of a position: the lines of one file follow each
  // other with the same range and whole position.
  std::vector<std::vector<DrawnBar>> files;
  for (const DrawnBar& drawn : DrawnPositions(run)) {
    if (drawn.range < 1000 || drawn.position % 1000 == 0) continue;
    if (files.empty() || files.back().back().range != drawn.range ||
        files.back().back().position / 1000 != drawn.position / 1000) {
      files.emplace_back();
    }
    files.back().push_back(drawn);
  }
  const auto lasting = [](const std::vector<DrawnBar>& file) {
    return file.back().ms - file.front().ms;
  };
  ASSERT_FALSE(files.empty()) << "no position drawn within a file";
  const std::vector<DrawnBar>& longest =
      *std::max_element(files.begin(), files.end(),
                        [&](const auto& a, const auto& b) { return lasting(a) < lasting(b); });
  std::cout << "  the longest file: " << longest.size() << " positions drawn in "
            << lasting(longest) << " ms, from " << longest.front().position << " to "
            << longest.back().position << " of " << longest.front().range << "\n";
  EXPECT_GT(lasting(longest), 5000);
  EXPECT_GE(longest.size(), 20u);
  for (std::size_t i = 1; i < longest.size(); ++i) {
    EXPECT_GT(longest[i].position, longest[i - 1].position) << "at " << longest[i].ms << " ms";
  }
  EXPECT_EQ(testing::ZipContents(store_.CloudInstaller() / "data.zip"),
            testing::FolderContents(std::string(kInstallation) + "\\data"));
}

// Somebody else's setup, shortcut and connection file in C:\Korvant before the run: the store's
// setup is what runs (the probe program: it notes its arguments), the store's shortcut goes onto
// the public desktop and the store's connection file is opened. The planted setup leaves a mark
// when it runs; the planted shortcut is as large as the store's, so only its content tells it.
TEST_F(WholeRun, PlantedSetupShortcutAndConnectionFileGiveWayToTheStores) {
  const std::string bin = testing::BuiltProgramsFolder().string();
  store_.AddToInstallationSet("Setup-RemoteAppClient.exe",
                              Sandbox::ReadFile(bin + "\\korvant_win_probe.exe"));
  store_.AddToCloud("Connection.ini", "[con1]\r\nremote=1\r\n");
  const std::string planted = R"(C:\Korvant\Setup-RemoteAppClient.exe)";
  sandbox_.WriteFile(planted, Sandbox::ReadFile(bin + "\\korvant_planted_program.exe"));
  sandbox_.WriteFile(R"(C:\Korvant\Tarvo.lnk)", "gekaapt!");
  sandbox_.WriteFile(R"(C:\Korvant\Tarvo.connect)", "[connection]\r\nserver=elders\r\n");
  // The remote-app client is missing, so its setup runs.
  std::error_code ignored;
  fs::remove(kClients[0], ignored);
  const fs::path probed = sandbox_.Root() / "probe.txt";
  ::SetEnvironmentVariableA("KORVANT_PROBE_OUT", probed.string().c_str());
  const auto run = Run(Login());
  ::SetEnvironmentVariableA("KORVANT_PROBE_OUT", nullptr);
  for (const std::string& line : run) std::cout << "  " << line << "\n";

  EXPECT_EQ(run.back(), "ended 0");
  EXPECT_FALSE(fs::exists(planted + ".ran"));
  EXPECT_EQ(testing::Lines(probed), (std::vector<std::string>{"/VERYSILENT", "/ALLUSERS"}));
  for (const char* name : {"Setup-RemoteAppClient.exe", "Tarvo.lnk", "Tarvo.connect"}) {
    EXPECT_EQ(Sandbox::ReadFile(std::string("C:\\Korvant\\") + name),
              Sandbox::ReadFile(store_.InstallationSet() / name))
        << name;
  }
  EXPECT_EQ(Sandbox::ReadFile(R"(C:\Users\Public\Desktop\Tarvo-Cloud.lnk)"), "shortcut");
  for (int i = 0; i < 100 && !fs::exists(sandbox_.Root() / "opened.txt"); ++i) ::Sleep(100);
  EXPECT_EQ(testing::Lines(sandbox_.Root() / "opened.txt"),
            std::vector<std::string>{"opened C:\\Korvant\\Tarvo.connect"});
}

// The line drops while data.zip is on its way (5 MB a second up, cut once 20 MB have passed): the
// run tries again by itself, says so in the window while it waits, sends only what had not
// arrived and completes; the window answers throughout.
TEST_F(WholeRun, AConnectionCutDuringTheUploadIsMendedWhileTheWindowKeepsAnswering) {
  sandbox_.WriteFile(std::string(kInstallation) + "\\data\\archief.dat",
                     std::string(32 << 20, 'a'));
  before_ = testing::SnapshotTree(kInstallation);
  std::vector<std::string> run;
  std::vector<std::string> happened;
  {
    const testing::Line line(store_, testing::LineShape().Up("5M").At("up:20000000:cut"));
    std::vector<std::string> orders = Login();
    orders.insert(orders.end(), {"--take", kTarvo});
    run = Run(orders);
    happened = line.Happened();
  }
  for (const std::string& seen : run) std::cout << "  " << seen << "\n";
  EXPECT_EQ(happened, std::vector<std::string>{"cut"});
  EXPECT_EQ(run.back(), "ended 0");
  for (const std::string& seen : run) EXPECT_NE(seen, "not responding");
  // The notice under the upload's message while the retry waits, then the message alone again.
  const std::string uploading = "\\nUploaden naar Korvant";
  const auto notice = std::find_if(run.begin(), run.end(), [&](const std::string& seen) {
    return seen.rfind("message ", 0) == 0 && seen.find(uploading + "\\n") != std::string::npos &&
           seen.ends_with(", opnieuw proberen (2 van 5) ...");
  });
  ASSERT_NE(notice, run.end()) << "no retry was shown";
  EXPECT_TRUE(std::any_of(notice, run.end(), [&](const std::string& seen) {
    return seen.rfind("message ", 0) == 0 && seen.ends_with(uploading);
  })) << "the message did not come back";
  EXPECT_EQ(testing::ZipContents(store_.CloudInstaller() / "data.zip"),
            testing::FolderContents(std::string(kInstallation) + "\\data"));
  EXPECT_FALSE(fs::exists(store_.CloudInstaller() / "data.zip.part"));
  EXPECT_TRUE(fs::exists(store_.CloudInstaller() / "Connection.ini"));
  EXPECT_EQ(testing::SnapshotTree(kInstallation), before_);
}

// The user logs off while the migration uploads, the shop's other till (another session of this
// machine, with the shop's other installation) waiting for the shop's lock: the program holds the
// log-off back, stops, gives the lock back and ends by itself without a marker; the other till
// then puts its installation into the cloud within two minutes, not the ten a vanished run's lock
// takes. The durations come from the line.
TEST_F(WholeRun, ALogOffDuringTheUploadGivesTheLockBackAndTheOtherTillCompletes) {
  const std::string tills = store_.Value("KORVANT_STORE_TILLS");
  const std::string till = tills.substr(0, tills.find(','));
  const std::string tillUser = till.substr(0, till.find(':'));
  const std::string tillPassword = till.substr(till.find(':') + 1);
  ASSERT_FALSE(tillUser.empty());
  // The other till's installation, found first by the search; the first till passes it over.
  const std::string other = R"(C:\Marquelstan\Software)";
  const std::string otherTarvo = other + "\\Tarvo.exe";
  sandbox_.WriteFile(otherTarvo, "exe");
  sandbox_.WriteFile(other + "\\Connection.ini", "[Korvant]\nklant=Slagerij\n[con1]\nserver=db2");
  sandbox_.WriteFile(other + "\\data\\klanten.dat", "klant 2\n");
  sandbox_.WriteFile(other + "\\pdf\\factuur.pdf", "%PDF-1.4 2");
  const testing::TreeSnapshot otherBefore = testing::SnapshotTree(other);
  _putenv_s("KORVANT_LOCK_POLL_MS", "200");
  const fs::path cloud = store_.CloudInstaller();
  const fs::path logOff = sandbox_.Root() / "log-off";
  const fs::path firstRecord = sandbox_.Root() / "record-1.txt";
  const fs::path secondRecord = sandbox_.Root() / "record-2.txt";
  // Polls for `what`, a minute at most.
  const auto waitUntil = [](const std::function<bool()>& what) {
    for (int i = 0; i < 600 && !what(); ++i) ::Sleep(100);
    return what();
  };
  std::vector<std::string> first;
  std::vector<std::string> second;
  bool sending = false;
  bool waiting = false;
  std::chrono::steady_clock::duration otherTillTook{};
  {
    // 3 MiB of archive at 128 kB/s: the first till's upload lasts some 24 s, time enough for the
    // other till to reach its wait on a busy machine.
    const testing::Line line(store_, testing::LineShape().Delay(5).Up("128k"));
    std::thread firstTill([&] {
      std::vector<std::string> orders = Login();
      orders.insert(orders.end(), {"--take", kTarvo, "--own-program-only", "--log-off-when",
                                   logOff.string(), "--timeout", "240"});
      first = testing::RunAtTheDesk(orders, {}, firstRecord);
    });
    sending = waitUntil([&] {
      std::error_code error;
      for (fs::directory_iterator it(cloud, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code sizeError;
        const auto size = fs::file_size(it->path(), sizeError);
        if (name.starts_with("data.zip.") && name.ends_with(".part") && !sizeError && size > 0) {
          return true;
        }
      }
      return false;
    });
    std::thread secondTill([&] {
      second = testing::RunAtTheDesk({"--user", tillUser, "--password", tillPassword, "--take",
                                      otherTarvo, "--own-program-only", "--timeout", "240"},
                                     {}, secondRecord);
    });
    waiting = sending && waitUntil([&] {
                for (const std::string& seen : testing::Lines(secondRecord)) {
                  if (seen.find("even wachten") != std::string::npos) return true;
                }
                return false;
              });
    sandbox_.WriteFile(logOff.string(), "now");
    const auto loggedOffAt = std::chrono::steady_clock::now();
    firstTill.join();
    secondTill.join();
    otherTillTook = std::chrono::steady_clock::now() - loggedOffAt;
  }
  _putenv_s("KORVANT_LOCK_POLL_MS", "");
  for (const std::string& seen : first) std::cout << "  first: " << seen << "\n";
  for (const std::string& seen : second) std::cout << "  second: " << seen << "\n";
  ASSERT_TRUE(sending && waiting) << "sending " << sending << ", waiting " << waiting;

  const auto shown = [](const std::vector<std::string>& record, const std::string& text) {
    return std::any_of(record.begin(), record.end(), [&](const std::string& seen) {
      return seen.rfind("message ", 0) == 0 && seen.find(text) != std::string::npos;
    });
  };
  // Ended by itself once the log-off came. A stopped run closes its window at once (the session is
  // ending), so its red bar and its last text are seen only when the driver happens to look then:
  // what is seen is the stop's, never a completion's.
  EXPECT_TRUE(InOrder(first, {"log-off: held off", "ended 0"}));
  const auto loggedOff = std::find(first.begin(), first.end(), "log-off: held off");
  for (auto seen = loggedOff; seen != first.end(); ++seen) {
    EXPECT_NE(*seen, "colour 0x008000");
    if (seen->rfind("message ", 0) != 0) continue;
    EXPECT_NE(seen->find("Gestopt op verzoek, de upload gaat de volgende keer verder"),
              std::string::npos)
        << *seen;
  }
  EXPECT_FALSE(shown(first, "Upload naar Korvant voltooid"));
  EXPECT_EQ(first.back(), "ended 0");

  EXPECT_TRUE(InOrder(second, {"message Installeren benodigdheden\\nEen andere werkplek van deze "
                               "winkel zet zijn installatie in Korvant, even wachten ...",
                               "box Installatie gevonden: Installatie gevonden in: \"" +
                                   otherTarvo + "\"\\nWilt u deze gebruiken? -> Yes",
                               "ended 0"}));
  EXPECT_EQ(second.back(), "ended 0");
  EXPECT_LT(otherTillTook, std::chrono::minutes(2));
  // The cloud holds the other till's installation, whole, and no lock.
  EXPECT_EQ(Sandbox::ReadFile(cloud / "Connection.ini"),
            "[Korvant]\r\nklant=Slagerij\r\nbrindlehollows=0\r\n[con1]\r\nserver=db2\r\n"
            "remote=1\r\n");
  EXPECT_EQ(testing::ZipContents(cloud / "data.zip"), testing::FolderContents(other + "\\data"));
  EXPECT_FALSE(fs::exists(cloud / ".migration.lock"));
  EXPECT_EQ(testing::SnapshotTree(kInstallation), before_);
  EXPECT_EQ(testing::SnapshotTree(other), otherBefore);
}

}  // namespace
}  // namespace korvant
