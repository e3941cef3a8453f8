// The migration up to its upload, with a file chosen in the open-file dialog. No store answers, so
// every run ends at the upload with what it staged still in the staging folder.
#include "migrate/migrate_installation.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "platform/recording/recording_ui.h"
#include "session/install_session.h"
#include "session/program_globals.h"
#include "support/sandbox.h"

namespace korvant {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;

struct ChosenFileCase {
  const char* chosen;  // the file the user picks in the dialog
  const char* folder;  // the installation folder staged from
  const char* tag;
};

// The folder is the chosen file's, whatever the file's name; the tag is decided on the folder.
constexpr std::array kChosenFiles = {
    ChosenFileCase{R"(C:\BrindleHollows\Tarvo\Tarvo64.exe)", R"(C:\BrindleHollows\Tarvo)", "1957"},
    ChosenFileCase{R"(D:\Apps\Tarvo\T.exe)", R"(D:\Apps\Tarvo)", "1983"},
    ChosenFileCase{R"(D:\Apps\Tarvo\Tarvo.exe)", R"(D:\Apps\Tarvo)", "1983"},
    ChosenFileCase{R"(c:\brindlehollows\tarvo\tarvo.exe)", R"(c:\brindlehollows\tarvo)", "1957"},
    ChosenFileCase{R"(D:\BrindleHollows.exe)", R"(D:)", "1983"},
};

TEST(MigrateInstallation, TheInstallationFolderIsTheChosenFilesFolder) {
  setenv("KORVANT_STORE_HOST", "127.0.0.1:1", 1);
  for (const auto& c : kChosenFiles) {
    SCOPED_TRACE(c.chosen);
    Sandbox sandbox;
    InitialiseGlobals("/korvant/KorvantUploader");
    sandbox.WriteFile(c.chosen, "exe");
    sandbox.WriteFile(std::string(c.folder) + "\\Connection.ini", "[con1]\r\n");
    sandbox.WriteFile("C:\\Korvant\\Tarvo.lnk", "made by the run before the migration");
    platform::RecordingUserInterface ui;
    ui.AnswerOpenFile(c.chosen);
    InstallSession session;
    session.TransferFolder = "C:\\Korvant\\.transfer";
    MigrateInstallation(session, ui);

    EXPECT_EQ(session.InstallTag.Clip(), c.tag);
    const std::string prepared = std::string(c.tag) + ":\r\n\"Voorbereiden upload: \"" + c.folder +
                                 "\" > \"C:\\Korvant\\.transfer\"";
    EXPECT_NE(std::find(ui.Messages().begin(), ui.Messages().end(), prepared), ui.Messages().end())
        << ui.Message();
    // The folder's Connection.ini was staged and edited; the upload found no store.
    EXPECT_NE(Sandbox::ReadFile(sandbox.Host("C:\\Korvant\\.transfer\\Connection.ini"))
                  .rfind("[con1]\r\nremote=1\r\n", 0),
              std::string::npos);
    EXPECT_NE(ui.Message().find("Upload naar Korvant mislukt"), std::string::npos) << ui.Message();
    EXPECT_EQ(session.MigrationIncomplete, 1);
  }
  unsetenv("KORVANT_STORE_HOST");
}

}  // namespace
}  // namespace korvant
