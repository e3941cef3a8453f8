#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "migrate/folder_copy.h"
#include "migrate/powershell_runner.h"
#include "migrate/stage_upload_items.h"
#include "platform/file_system.h"
#include "platform/held_folder.h"
#include "platform/recording/recording_ui.h"
#include "platform/windows/owned_handle.h"
#include "platform/windows/wide_path.h"
#include "platform/windows_errors.h"
#include "scratch_folder.h"
#include "session/program_globals.h"
#include "support/host.h"
#include "support/zip_contents.h"

// The staging of the upload on Windows, with the PowerShell stand-in beside the test program, which
// the test build starts by its full path from KORVANT_POWERSHELL (cmake/wine-run.sh): Wine's own
// powershell.exe does nothing.

namespace korvant {
namespace {

using testing::FolderContents;
using testing::ScratchFolder;
using testing::ZipContents;

class ArchiveStagingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitialiseGlobals(testing::OwnFolder() + "\\KorvantUploader.exe");  // the upload items
    scratch_.Write("Tarvo\\Connection.ini", "[con1]\r\nremote=0\r\n");
    scratch_.Write("Tarvo\\data\\klant.dat", std::string(70000, 'k'));
    scratch_.Write("Tarvo\\data\\jaar 2024\\boek.dat", "boekingen");
    scratch_.Write("Tarvo\\pdf\\factuur 1.pdf", "%PDF-1.4");
  }

  // Stages as a run does: into the staging folder made and held in its held parent.
  int Stage() {
    ::CreateDirectoryA(scratch_.At("Korvant").c_str(), nullptr);
    platform::HeldFolder korvant;
    platform::HeldFolder staging;
    if (korvant.Hold(scratch_.At("Korvant")) != 0 ||
        staging.HoldChild(korvant, ".transfer", true) != 0) {
      return -1;
    }
    return StageUploadItems(ui_, scratch_.At("Tarvo"), staging);
  }
  std::string Staged(const char* name) const { return staging_ + "\\" + name; }

  ScratchFolder scratch_;
  std::string staging_ = scratch_.At("Korvant\\.transfer");
  platform::RecordingUserInterface ui_;
};

TEST_F(ArchiveStagingTest, ThePowerShellStartedIsTheStandIn) {
  // Wine's own would do nothing and end with 0.
  ASSERT_EQ(RunPowerShell(ui_, "New-Item -ItemType Directory -Path \"" + scratch_.Path() +
                                   "\" -Name Gemaakt"),
            0);
  EXPECT_TRUE(platform::IsFolder(scratch_.At("Gemaakt")));
  EXPECT_EQ(RunPowerShell(ui_, "New-Item -ItemType Directory -Path \"" + scratch_.Path() +
                                   "\" -Name Gemaakt"),
            1);  // it is there already
}

TEST_F(ArchiveStagingTest, TheStandInBesideTheProgramMakesBothArchives) {
  ASSERT_EQ(Stage(), 0);
  EXPECT_TRUE(ui_.MessageBoxes().empty());  // no failure to tell
  EXPECT_EQ(ZipContents(platform::WidePath(Staged("data.zip"))),
            FolderContents(platform::WidePath(scratch_.At("Tarvo\\data"))));
  EXPECT_EQ(ZipContents(platform::WidePath(Staged("pdf.zip"))),
            FolderContents(platform::WidePath(scratch_.At("Tarvo\\pdf"))));
  EXPECT_TRUE(platform::PathExists(Staged("Connection.ini")));
}

TEST_F(ArchiveStagingTest, ADataFileHeldWithoutSharingFailsTheStagingWith32) {
  // As the running program holds its data file: nobody else may open it, PowerShell included.
  const platform::OwnedHandle held(::CreateFileA(scratch_.At("Tarvo\\data\\klant.dat").c_str(),
                                                 GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held.Valid()) << ::GetLastError();

  EXPECT_EQ(Stage(), static_cast<int>(platform::kErrorSharingViolation));
  // PowerShell's failure was told; then the program's own writer met the same file.
  EXPECT_EQ(ui_.MessageBoxes().size(), 1u);
  EXPECT_FALSE(platform::PathExists(Staged("data.zip")));
  EXPECT_FALSE(platform::PathExists(Staged("data.partial.zip")));
  EXPECT_FALSE(platform::PathExists(Staged("pdf.zip")));
}

// An installation may hold paths longer than PowerShell takes (260 characters): whatever PowerShell
// makes of it, the staged archive holds every file, and no failure is left for the user. Wine's
// paths have no such limit, so the stand-in is also made to fail on this folder (by its size
// limit, below klant.dat's), which leaves the deep path to the program's own writer.
TEST_F(ArchiveStagingTest, AFolderWithPathsPastMaxPathIsStagedWhole) {
  std::string deep;
  for (char level = 'a'; level <= 'e'; ++level) deep += std::string(60, level) + "\\";
  deep += "diep genoeg.dat";
  ASSERT_FALSE(scratch_.WriteDeep("Tarvo\\data\\" + deep, "diep").empty()) << ::GetLastError();
  ASSERT_GT(scratch_.At("Tarvo\\data\\" + deep).size(), 340u);
  std::string entry = deep;
  std::replace(entry.begin(), entry.end(), '\\', '/');
  const std::map<std::string, std::string> whole = {
      {"klant.dat", std::string(70000, 'k')}, {"jaar 2024/boek.dat", "boekingen"}, {entry, "diep"}};

  for (const bool powershellFails : {false, true}) {
    SCOPED_TRACE(powershellFails ? "Compress-Archive failing" : "Compress-Archive as it is");
    if (powershellFails) testing::SetEnvironment("KORVANT_POWERSHELL_MAX_FILE_SIZE", "1000");
    const std::string staging = scratch_.At(powershellFails ? "Failing" : "AsItIs");
    platform::RecordingUserInterface ui;
    EXPECT_EQ(CopyFolderViaArchive(ui, 0, scratch_.At("Tarvo\\data"), staging + "\\data"), 0);
    testing::UnsetEnvironment("KORVANT_POWERSHELL_MAX_FILE_SIZE");
    EXPECT_TRUE(ui.MessageBoxes().empty());
    EXPECT_EQ(ZipContents(platform::WidePath(staging + "\\data.zip")), whole);
  }
}

// The installation's folder is whatever the user chose in the open-file dialog. Its name reaches
// PowerShell as a literal: the archive holds exactly that folder's data, PowerShell made it (no
// failure told), and nothing in the name ran.
TEST_F(ArchiveStagingTest, FolderNamesArePowerShellLiteralsNeverCodeOrPatterns) {
  // A folder that "[1]" would match as a pattern, with other data.
  scratch_.Write("Tarvo1\\data\\ander.dat", "someone else's");
  // (Under Windows-1252 the typographic single quotes are left to the Linux test: this test's own
  // file helpers take narrow names in another code page than the program's.)
  std::vector<std::string> names = {"Tarvo$(New-Item -ItemType Directory -Path C:\\ -Name Gehackt)",
                                    "Tarvo`$x`n",
                                    "Tarvo$x",
                                    "Tarvo[1]",
                                    "O'Brien",
                                    "x'; New-Item -ItemType Directory -Path C:\\ -Name Gehackt; '"};
  // Under the UTF-8 code page (Windows' "Use Unicode UTF-8" option; a Wine prefix whose ANSI code
  // page is set to 65001) the test's narrow names are UTF-8 too: ’ and ‛ as such bytes, which a
  // quoting of Windows-1252 bytes would have missed.
  if (::GetACP() == CP_UTF8) {
    names.insert(names.end(), {"Jan\xE2\x80\x99s Tarvo", "\xE2\x80\x9BTarvo\xE2\x80\x99; $(x)"});
  }
  int run = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Made by the ANSI code page's names, as the program names them.
    for (const auto& [file, content] :
         {std::pair<std::string, std::string>{"klant.dat", "klanten van " + name},
          {"2024\\boek.dat", "boekingen"}}) {
      const std::filesystem::path path = platform::WidePath(scratch_.At(name + "\\data\\" + file));
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << content;
    }
    const std::string staging = scratch_.At("Staging" + std::to_string(++run));
    platform::RecordingUserInterface ui;
    EXPECT_EQ(CopyFolderViaArchive(ui, 0, scratch_.At(name + "\\data"), staging + "\\data"), 0);
    EXPECT_TRUE(ui.MessageBoxes().empty());
    EXPECT_EQ(ZipContents(platform::WidePath(staging + "\\data.zip")),
              FolderContents(platform::WidePath(scratch_.At(name + "\\data"))));
  }
  EXPECT_FALSE(platform::PathExists("C:\\Gehackt"));
}

}  // namespace
}  // namespace korvant
