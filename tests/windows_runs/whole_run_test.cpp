// Whole runs of KorvantUploader.exe under Wine, a person at the desk played by the window driver,
// against the real store: what the user sees, in order, and what the run leaves behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "desk_session.h"
#include "support/host.h"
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
    if (!shots_.empty()) orders.insert(orders.end(), {"--shots", shots_});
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
};

TEST_F(WholeRun, AFirstRunMigratesTheInstallationAndASecondGoesStraightToTheEnd) {
  std::vector<std::string> orders = Login();
  orders.insert(orders.end(), {"--take", kTarvo});
  const auto first = Run(orders);
  // The record in the test's output, for whoever follows the run.
  for (const std::string& line : first) std::cout << "  " << line << "\n";
  // What stays on the screen while the user is asked is seen every time; a step that passes
  // within milliseconds (the prerequisites, the staging's messages, the last message before the
  // program closes itself) only when the driver happens to look then.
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

  // The second run: the cloud holds the installation; no search, no question.
  fs::remove(sandbox_.Root() / "record.txt");
  const auto second = Run(Login());
  EXPECT_TRUE(InOrder(second, {"window Window", "login " + store_.User() + " -> OK",
                               "message Downloaden van installatie", "ended 0"}));
  EXPECT_EQ(second.back(), "ended 0");
  for (const std::string& line : second) {
    EXPECT_EQ(line.find("Er wordt gezocht"), std::string::npos) << line;
    EXPECT_NE(line.rfind("box ", 0), 0u) << line;
  }
  EXPECT_EQ(testing::SnapshotTree(kInstallation), before_);
}

TEST_F(WholeRun, AWrongPasswordShowsTheFailureInRedUntilTheWindowIsClosed) {
  const auto run = Run({"--user", store_.User(), "--password", "wrong", "--close-failed"});
  // The colour is set before the text is appended; the driver may see both at one look.
  EXPECT_TRUE(InOrder(run, {"window Window", "message Inloggen op Korvant",
                            "message Downloaden van installatie\\nDownload van Korvant installatie "
                            "mislukt, zie: \\n \"Login denied\"",
                            "close Window", "ended 0"}));
  EXPECT_TRUE(InOrder(run, {"colour 0x0000FF", "close Window"}));
  EXPECT_EQ(run.back(), "ended 0");
  EXPECT_FALSE(fs::exists(sandbox_.Root() / "opened.txt"));
  EXPECT_NE(Sandbox::ReadFile("KorvantUploader.INI").find("[InstallSearch]"), std::string::npos);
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

}  // namespace
}  // namespace korvant
