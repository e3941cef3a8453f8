/*
 * Checks what StageUploadItems leaves in a staging folder: Connection.ini copied as it is, and the
 * data and pdf folders each packed into one zip. A test builds an installation with
 * WriteInstallation, may plant leftovers under the staging path, makes one call, and then looks at
 * the return code and the staged names or contents. Windows paths go through the sandbox to reach
 * real files on the host. GoogleTest constructs the fixture anew for each test, so the sandbox and
 * the recorded message boxes start afresh.
 */
#include "migrate/stage_upload_items.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/recording/recording_ui.h"
#include "shared/program_globals.h"
#include "support/host.h"
#include "support/sandbox.h"
#include "support/tree_snapshot.h"
#include "support/zip_contents.h"

namespace korvant {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;

constexpr const char* kInstallation = R"(C:\Marquelstan\Software)";
constexpr const char* kStaging = R"(C:\Korvant\.transfer)";

class StageUploadItemsTest : public ::testing::Test {
 protected:
  void SetUp() override { InitialiseGlobals("/korvant/KorvantUploader"); }
  // Tarvo.exe is written whatever the flags are, so the installation folder exists even with no
  // items in it. The data folder gets one file at its top and one in a subfolder, so an archive
  // that skipped subfolders would differ from the folder.
  void WriteInstallation(bool connectionIni, bool data, bool pdf) {
    sandbox_.WriteFile(R"(C:\Marquelstan\Software\Tarvo.exe)", "exe");
    if (connectionIni)
      sandbox_.WriteFile(R"(C:\Marquelstan\Software\Connection.ini)", "[con1]\r\n");
    if (data) {
      sandbox_.WriteFile(R"(C:\Marquelstan\Software\data\klanten.dat)", "klanten");
      sandbox_.WriteFile(R"(C:\Marquelstan\Software\data\2024\boek.dat)", "boek");
    }
    if (pdf) sandbox_.WriteFile(R"(C:\Marquelstan\Software\pdf\factuur.pdf)", "%PDF");
  }
  fs::path Staged(const char* name) const {
    return sandbox_.Host(std::string(kStaging) + "\\" + name);
  }

  Sandbox sandbox_;
  platform::RecordingUserInterface ui_;
};

TEST_F(StageUploadItemsTest, StagesTheFileAndEachFolderAsAnArchiveLeavingTheInstallationAsItWas) {
  WriteInstallation(true, true, true);
  // Taken before the call; comparing it with a second snapshot afterwards shows any change that
  // staging made to the installation.
  const auto before = testing::SnapshotTree(sandbox_.Host(kInstallation));
  EXPECT_EQ(StageUploadItems(ui_, kInstallation, kStaging), 0);
  EXPECT_EQ(Sandbox::ReadFile(Staged("Connection.ini")), "[con1]\r\n");
  EXPECT_TRUE(fs::is_regular_file(Staged("data.zip")));
  EXPECT_TRUE(fs::is_regular_file(Staged("pdf.zip")));
  // The archive takes the folder's place: no plain copy may stand beside data.zip.
  EXPECT_FALSE(fs::exists(Staged("data")));
  EXPECT_EQ(testing::SnapshotTree(sandbox_.Host(kInstallation)), before);
  EXPECT_TRUE(ui_.MessageBoxes().empty());
}

// Windows PowerShell 5.1 leaves a hidden file out of its archive and fails on a file over its
// size limit (lowered here); the staged archives hold every file of the installation all the same.
TEST_F(StageUploadItemsTest, AHiddenFileAndAFileOverPowerShellsLimitTravelInTheirArchives) {
  WriteInstallation(true, true, true);
  sandbox_.WriteFile(R"(C:\Marquelstan\Software\data\.index.dat)", "hidden index");
  // 5000 bytes is over the limit of 4096 set below, while factuur.pdf stays under it, so pdf holds
  // one file of each kind.
  sandbox_.WriteFile(R"(C:\Marquelstan\Software\pdf\groot.pdf)", std::string(5000, 'p'));
  testing::SetEnvironment("KORVANT_POWERSHELL_MAX_FILE_SIZE", "4096");
  const int result = StageUploadItems(ui_, kInstallation, kStaging);
  // The environment belongs to the whole process, so the limit is lifted before the checks and
  // later tests run without it.
  testing::UnsetEnvironment("KORVANT_POWERSHELL_MAX_FILE_SIZE");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(testing::ZipContents(Staged("data.zip")),
            testing::FolderContents(sandbox_.Host(R"(C:\Marquelstan\Software\data)")));
  // The comparison above would also hold if both helpers passed over hidden files; asking for the
  // name itself rules that out.
  EXPECT_EQ(testing::ZipContents(Staged("data.zip")).count(".index.dat"), 1u);
  EXPECT_EQ(testing::ZipContents(Staged("pdf.zip")),
            testing::FolderContents(sandbox_.Host(R"(C:\Marquelstan\Software\pdf)")));
  EXPECT_TRUE(ui_.MessageBoxes().empty());
}

TEST_F(StageUploadItemsTest, PassesOverMissingItemsAndWhatIsAlreadyStaged) {
  WriteInstallation(true, false, true);
  sandbox_.WriteFile(R"(C:\Korvant\.transfer\Connection.ini)", "edited before");
  EXPECT_EQ(StageUploadItems(ui_, kInstallation, kStaging), 0);
  // The installation's own file reads "[con1]\r\n", so this text surviving proves that the staged
  // copy was not overwritten.
  EXPECT_EQ(Sandbox::ReadFile(Staged("Connection.ini")), "edited before");
  EXPECT_FALSE(fs::exists(Staged("data.zip")));
  // pdf.zip is there although data was missing: a missing item is skipped and does not end the
  // run.
  EXPECT_TRUE(fs::exists(Staged("pdf.zip")));
}

TEST_F(StageUploadItemsTest, AnInstallationWithoutItemsStagesNothing) {
  WriteInstallation(false, false, false);
  EXPECT_EQ(StageUploadItems(ui_, kInstallation, kStaging), 0);
  // With nothing to stage, not even the staging folder is created.
  EXPECT_FALSE(fs::exists(sandbox_.Host(kStaging)));
}

TEST_F(StageUploadItemsTest, StopsAtTheFirstFailedCopyWithItsCode) {
  WriteInstallation(true, true, true);
  // The staging folder's name is taken by a file: nothing can be copied into it.
  sandbox_.WriteFile(R"(C:\Korvant\.transfer)", "in the way");
  const int result = StageUploadItems(ui_, kInstallation, kStaging);
  // Only failure as such is required here; the exact code is left open.
  EXPECT_NE(result, 0);
  EXPECT_EQ(Sandbox::ReadFile(sandbox_.Host(kStaging)), "in the way");
}

TEST_F(StageUploadItemsTest, UnfinishedArchivesOfACutRunAreRemovedBeforeStaging) {
  WriteInstallation(true, true, true);
  // What a run cut off while archiving leaves: PowerShell's archive in the making, a second one
  // beside a name that was taken, and the archive writer's temporary file.
  for (const char* name :
       {"data.partial.zip", "pdf.partial-2.zip", "data.partial.zip.Xy12Ab", "PDF.PARTIAL.ZIP"}) {
    // The upper-case name requires leftovers to be recognised in any letter case, and the one
    // ending in .Xy12Ab requires a match beyond names that end in .zip.
    sandbox_.WriteFile(std::string(kStaging) + "\\" + name, "PK half");
  }
  sandbox_.WriteFile(R"(C:\Korvant\.transfer\Connection.ini)", "staged before");
  EXPECT_EQ(StageUploadItems(ui_, kInstallation, kStaging), 0);
  // A directory iterator gives its entries in no fixed order, so the names go into a set.
  // Comparing the whole set makes any leftover fail the test, not just the four planted ones.
  std::set<std::string> staged;
  for (const auto& entry : fs::directory_iterator(sandbox_.Host(kStaging))) {
    staged.insert(entry.path().filename().string());
  }
  EXPECT_EQ(staged, (std::set<std::string>{"Connection.ini", "data.zip", "pdf.zip"}));
  EXPECT_EQ(Sandbox::ReadFile(Staged("Connection.ini")), "staged before");
  EXPECT_EQ(testing::ZipContents(Staged("data.zip")),
            testing::FolderContents(sandbox_.Host(R"(C:\Marquelstan\Software\data)")));
}

TEST_F(StageUploadItemsTest, AFolderStagedAsAFolderByAnEarlierVersionGivesWayToItsArchive) {
  WriteInstallation(true, true, true);
  // Earlier versions copied a folder directly where PowerShell made no archive: such a folder never
  // reaches the cloud.
  sandbox_.WriteFile(R"(C:\Korvant\.transfer\data\klanten.dat)", "an old copy");
  // The old copies differ from the installation in text (klanten.dat) and in place (the subfolder
  // oud), so an archive packed from them could not equal the installation's folders below.
  sandbox_.WriteFile(R"(C:\Korvant\.transfer\pdf\oud\factuur.pdf)", "an old copy");
  EXPECT_EQ(StageUploadItems(ui_, kInstallation, kStaging), 0);
  std::set<std::string> staged;
  for (const auto& entry : fs::directory_iterator(sandbox_.Host(kStaging))) {
    staged.insert(entry.path().filename().string());
  }
  EXPECT_EQ(staged, (std::set<std::string>{"Connection.ini", "data.zip", "pdf.zip"}));
  EXPECT_EQ(testing::ZipContents(Staged("data.zip")),
            testing::FolderContents(sandbox_.Host(R"(C:\Marquelstan\Software\data)")));
  EXPECT_EQ(testing::ZipContents(Staged("pdf.zip")),
            testing::FolderContents(sandbox_.Host(R"(C:\Marquelstan\Software\pdf)")));
}

}  // namespace
}  // namespace korvant
