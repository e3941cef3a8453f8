#include "install/prerequisites.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>

#include "platform/recording/recording_ui.h"
#include "shared/colours.h"
#include "support/sandbox.h"

namespace korvant {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;

constexpr const char* kRemoteAppDetection =
    R"(C:\Program Files (x86)\Connection Client\RemoteApp\RemoteAppClient.exe)";
constexpr const char* kPrinterDetection = R"(C:\Windows\System32\vpprint.exe)";
constexpr const char* kRemoteAppSetup = R"(C:\Korvant\Setup-RemoteAppClient.exe)";
constexpr const char* kPrinterSetup = R"(C:\Korvant\Setup-VirtualPrinter-Client.exe)";

// A setup: a script that notes its arguments in a log beside it and exits with `code`.
void WriteSetup(const Sandbox& sandbox, const char* path, int code) {
  const std::string name = fs::path(sandbox.Host(path)).filename().string();
  sandbox.WriteFile(path, "#!/bin/sh\necho \"" + name + " $*\" >> \"" +
                              (sandbox.Root() / "setups.log").string() + "\"\nexit " +
                              std::to_string(code) + "\n");
}

struct PrerequisiteCase {
  const char* name;
  bool remoteAppInstalled;
  bool printerInstalled;
  int remoteAppSetup;  // exit code; -1: setup missing, -2: not a program
  int printerSetup;
  bool success;
  const char* setupsRun;
  const char* messageBoxes;  // joined texts
  const char* appended;      // what the message text gained
  // What the check against the store answers for the remote-app setup: 0 the local copy is the
  // store's, 78 the store's set has none, else a failed transfer.
  int remoteAppCheck = 0;
};

const std::array kCases = {
    PrerequisiteCase{"both installed: nothing runs", true, true, 1, 1, true, "", "", ""},
    PrerequisiteCase{"both missing, both setups succeed", false, false, 0, 0, true,
                     "Setup-RemoteAppClient.exe /VERYSILENT /ALLUSERS\n"
                     "Setup-VirtualPrinter-Client.exe /VERYSILENT /ALLUSERS\n",
                     "", ""},
    PrerequisiteCase{"remote-app setup fails: printer row not looked at", false, false, 1, 0, false,
                     "Setup-RemoteAppClient.exe /VERYSILENT /ALLUSERS\n", "",
                     "\r\nInstallatie van \"Setup-RemoteAppClient.exe\" mislukt\r\n1\r\n"},
    PrerequisiteCase{"missing setup is told and skipped", false, false, -1, 0, true,
                     "Setup-VirtualPrinter-Client.exe /VERYSILENT /ALLUSERS\n",
                     "C:\\Korvant\\Setup-RemoteAppClient.exe mist", ""},
    PrerequisiteCase{"printer setup alone succeeds", true, false, 1, 0, true,
                     "Setup-VirtualPrinter-Client.exe /VERYSILENT /ALLUSERS\n", "", ""},
    PrerequisiteCase{"printer setup fails with a large code", true, false, 0, 200, false,
                     "Setup-VirtualPrinter-Client.exe /VERYSILENT /ALLUSERS\n", "",
                     "\r\nInstallatie van \"Setup-VirtualPrinter-Client.exe\" mislukt\r\n200\r\n"},
    PrerequisiteCase{"setup that cannot be started", false, true, -2, 0, false, "", "",
                     "\r\nInstallatie van \"Setup-RemoteAppClient.exe\" mislukt\r\n-4\r\n"
                     "%1 is not a valid Win32 application."},
    // Only the store's setup runs; one the store's set lacks is as good as missing.
    PrerequisiteCase{"a setup the store does not have does not run", false, true, 0, 0, true, "",
                     "C:\\Korvant\\Setup-RemoteAppClient.exe mist", "", 78},
    PrerequisiteCase{"a setup that cannot be checked against the store does not run", false, false,
                     0, 0, false, "", "",
                     "\r\nInstallatie van \"Setup-RemoteAppClient.exe\" mislukt\r\n7\r\n"
                     "Couldn't connect to server",
                     7},
};

// The store's answers, without a store: the local copy held as the store's, or the case's answer
// for the remote-app setup. It notes what was asked.
StoreCopyCheck CheckAnswering(int remoteAppCheck, std::string& asked) {
  return [remoteAppCheck, &asked](std::string_view name, platform::HeldFile& held,
                                  std::string& errorText) {
    asked += std::string(name) + "\n";
    if (name == "Setup-RemoteAppClient.exe" && remoteAppCheck != 0) {
      errorText = "Couldn't connect to server";
      return remoteAppCheck;
    }
    return static_cast<int>(held.Hold("C:\\Korvant\\" + std::string(name)));
  };
}

TEST(InstallPrerequisites, InstallsWhatIsMissingAndReportsTheFirstFailure) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Sandbox sandbox;
    if (c.remoteAppInstalled) sandbox.WriteFile(kRemoteAppDetection, "");
    if (c.printerInstalled) sandbox.WriteFile(kPrinterDetection, "");
    if (c.remoteAppSetup >= 0) WriteSetup(sandbox, kRemoteAppSetup, c.remoteAppSetup);
    if (c.remoteAppSetup == -2) sandbox.WriteFile(kRemoteAppSetup, "MZ not for this host");
    if (c.printerSetup >= 0) WriteSetup(sandbox, kPrinterSetup, c.printerSetup);

    platform::RecordingUserInterface ui;
    ui.SetMessage("Installeren benodigdheden");
    std::string asked;
    EXPECT_EQ(InstallPrerequisites(ui, CheckAnswering(c.remoteAppCheck, asked)), c.success);

    EXPECT_EQ(Sandbox::ReadFile(sandbox.Root() / "setups.log"), c.setupsRun);
    // No setup ran without its check against the store.
    for (const char* setup : {"Setup-RemoteAppClient.exe", "Setup-VirtualPrinter-Client.exe"}) {
      if (std::string(c.setupsRun).find(setup) != std::string::npos) {
        EXPECT_NE(asked.find(setup), std::string::npos) << setup;
      }
    }
    std::string boxes;
    for (const auto& box : ui.MessageBoxes()) {
      boxes += box.text;
      EXPECT_EQ(box.caption, "");
      EXPECT_EQ(box.icon, platform::MessageIcon::kNone);
      EXPECT_EQ(box.buttons, platform::MessageButtons::kOk);
    }
    EXPECT_EQ(boxes, c.messageBoxes);
    EXPECT_EQ(ui.Message(), std::string("Installeren benodigdheden") + c.appended);
    if (c.success) {
      EXPECT_TRUE(ui.Colours().empty());
    } else {
      EXPECT_EQ(ui.Colours(), std::vector<std::uint32_t>{kRed});
      EXPECT_EQ(ui.ProgressRange(), 1);
      EXPECT_EQ(ui.Position(), 1);
    }
  }
}

}  // namespace
}  // namespace korvant
