#include "migrate/stage_upload_items.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/held_file.h"
#include "platform/held_folder.h"
#include "platform/recording/recording_ui.h"
#include "session/program_globals.h"
#include "support/host.h"
#include "support/sandbox.h"
#include "support/tree_snapshot.h"
#include "support/zip_contents.h"
#include "transfer/steps/file_digest.h"

namespace korvant {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;

constexpr const char* kInstallation = R"(C:\Marquelstan\Software)";
constexpr const char* kStaging = R"(C:\Korvant\.transfer)";

class StageUploadItemsTest : public ::testing::Test {
 protected:
  void SetUp() override { InitialiseGlobals("/korvant/KorvantUploader"); }
  void WriteInstallation(bool connectionIni, bool data, bool pdf) {
    WriteInstallationInto(sandbox_, connectionIni, data, pdf);
  }
  static void WriteInstallationInto(const Sandbox& sandbox, bool connectionIni, bool data,
                                    bool pdf) {
    sandbox.WriteFile(R"(C:\Marquelstan\Software\Tarvo.exe)", "exe");
    if (connectionIni) sandbox.WriteFile(R"(C:\Marquelstan\Software\Connection.ini)", "[con1]\r\n");
    if (data) {
      sandbox.WriteFile(R"(C:\Marquelstan\Software\data\klanten.dat)", "klanten");
      sandbox.WriteFile(R"(C:\Marquelstan\Software\data\2024\boek.dat)", "boek");
    }
    if (pdf) sandbox.WriteFile(R"(C:\Marquelstan\Software\pdf\factuur.pdf)", "%PDF");
  }
  // The staging folder of `sandbox`, made and held as a run holds it.
  static bool HoldStaging(const Sandbox& sandbox, platform::HeldFolder& korvant,
                          platform::HeldFolder& staging) {
    fs::create_directories(sandbox.Host("C:\\Korvant"));
    return korvant.Hold("C:\\Korvant") == 0 && staging.HoldChild(korvant, ".transfer", true) == 0;
  }
  // Stages into the staging folder of `sandbox`.
  int Stage(const Sandbox& sandbox) {
    platform::HeldFolder korvant;
    platform::HeldFolder staging;
    if (!HoldStaging(sandbox, korvant, staging)) return -1;
    return StageUploadItems(ui_, kInstallation, staging);
  }
  int Stage() { return Stage(sandbox_); }
  fs::path Staged(const char* name) const {
    return sandbox_.Host(std::string(kStaging) + "\\" + name);
  }

  Sandbox sandbox_;
  platform::RecordingUserInterface ui_;
};

TEST_F(StageUploadItemsTest, StagesTheFileAndEachFolderAsAnArchiveLeavingTheInstallationAsItWas) {
  WriteInstallation(true, true, true);
  const auto before = testing::SnapshotTree(sandbox_.Host(kInstallation));
  EXPECT_EQ(Stage(), 0);
  EXPECT_EQ(Sandbox::ReadFile(Staged("Connection.ini")), "[con1]\r\n");
  EXPECT_TRUE(fs::is_regular_file(Staged("data.zip")));
  EXPECT_TRUE(fs::is_regular_file(Staged("pdf.zip")));
  EXPECT_FALSE(fs::exists(Staged("data")));
  EXPECT_EQ(testing::SnapshotTree(sandbox_.Host(kInstallation)), before);
  EXPECT_TRUE(ui_.MessageBoxes().empty());
}

// Windows PowerShell 5.1 leaves a hidden file out of its archive and fails on a file over its
// size limit (lowered here); the staged archives hold every file of the installation all the same.
TEST_F(StageUploadItemsTest, AHiddenFileAndAFileOverPowerShellsLimitTravelInTheirArchives) {
  WriteInstallation(true, true, true);
  sandbox_.WriteFile(R"(C:\Marquelstan\Software\data\.index.dat)", "hidden index");
  sandbox_.WriteFile(R"(C:\Marquelstan\Software\pdf\groot.pdf)", std::string(5000, 'p'));
  testing::SetEnvironment("KORVANT_POWERSHELL_MAX_FILE_SIZE", "4096");
  const int result = Stage();
  testing::UnsetEnvironment("KORVANT_POWERSHELL_MAX_FILE_SIZE");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(testing::ZipContents(Staged("data.zip")),
            testing::FolderContents(sandbox_.Host(R"(C:\Marquelstan\Software\data)")));
  EXPECT_EQ(testing::ZipContents(Staged("data.zip")).count(".index.dat"), 1u);
  EXPECT_EQ(testing::ZipContents(Staged("pdf.zip")),
            testing::FolderContents(sandbox_.Host(R"(C:\Marquelstan\Software\pdf)")));
  EXPECT_TRUE(ui_.MessageBoxes().empty());
}

// What the staging reports decides what the cloud gets and what it loses: only an item the
// installation lacks may be removed from the cloud.
TEST_F(StageUploadItemsTest, ReportsWhatItStagedAndWhatTheInstallationLacks) {
  struct Case {
    const char* name;
    bool data;
    bool pdf;
    std::vector<std::string> staged;
    std::vector<std::string> lacking;
  };
  const std::vector<Case> cases = {
      {"everything", true, true, {"Connection.ini", "data.zip", "pdf.zip"}, {}},
      {"no data folder", false, true, {"Connection.ini", "pdf.zip"}, {"data.zip"}},
      {"Connection.ini alone", false, false, {"Connection.ini"}, {"data.zip", "pdf.zip"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox sandbox;
    WriteInstallationInto(sandbox, true, c.data, c.pdf);
    // Items of another run lying in the staging folder count as nothing staged.
    sandbox.WriteFile(std::string(kStaging) + "\\data.zip", "PK lying there");
    platform::HeldFolder korvant;
    platform::HeldFolder staging;
    ASSERT_TRUE(HoldStaging(sandbox, korvant, staging));
    StagedItems items;
    items.lacking = {"left from before"};
    EXPECT_EQ(StageUploadItems(ui_, kInstallation, staging, &items), 0);
    EXPECT_EQ(items.staged, c.staged);
    EXPECT_EQ(items.lacking, c.lacking);
    EXPECT_EQ(fs::exists(sandbox.Host(std::string(kStaging) + "\\data.zip")), c.data);
    // Each staged file is recorded with the digest of the bytes that lie there.
    std::vector<std::string> recorded;
    for (const auto& [name, digest] : items.digests) {
      recorded.push_back(name);
      platform::HeldFile held;
      ASSERT_EQ(held.Hold(std::string(kStaging) + "\\" + name), 0u) << name;
      EXPECT_EQ(FileSha256(held), digest) << name;
    }
    std::vector<std::string> staged = c.staged;
    std::sort(staged.begin(), staged.end());
    EXPECT_EQ(recorded, staged);
  }
}

// A staged archive is recorded only as the archive that was checked: read again through the hold,
// it must list the checked entries, or nothing is recorded and the staging fails with 13.
TEST_F(StageUploadItemsTest, AStagedArchiveIsRecordedOnlyAsTheArchiveThatWasChecked) {
  WriteInstallation(true, true, false);
  platform::HeldFolder korvant;
  platform::HeldFolder staging;
  ASSERT_TRUE(HoldStaging(sandbox_, korvant, staging));
  StagedItems items;
  ASSERT_EQ(StageUploadItems(ui_, kInstallation, staging, &items), 0);
  const auto checked = platform::ArchiveEntries(std::string(kStaging) + "\\data.zip");
  ASSERT_TRUE(checked.has_value());
  const std::string archive = Sandbox::ReadFile(Staged("data.zip"));
  std::vector<platform::ArchiveEntry> fewer = *checked;
  fewer.pop_back();
  std::string cut = archive;
  cut.resize(cut.size() - 10);
  const struct {
    const char* name;
    std::string bytes;
    const std::vector<platform::ArchiveEntry>* checked;
    std::uint32_t expected;
  } cases[] = {
      {"the archive checked", archive, &*checked, 0},
      {"entries other than those checked", archive, &fewer, 13},
      {"cut short", cut, &*checked, 13},
      {"no archive", "PK no archive", &*checked, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(Staged("data.zip"), std::ios::binary | std::ios::trunc) << c.bytes;
    StagedItems recorded;
    EXPECT_EQ(RecordStagedFile(staging, "data.zip", recorded, c.checked), c.expected);
    EXPECT_EQ(recorded.digests.count("data.zip"), c.expected == 0 ? 1u : 0u);
  }
}

TEST_F(StageUploadItemsTest, PassesOverMissingItems) {
  WriteInstallation(true, false, true);
  EXPECT_EQ(Stage(), 0);
  EXPECT_EQ(Sandbox::ReadFile(Staged("Connection.ini")), "[con1]\r\n");
  EXPECT_FALSE(fs::exists(Staged("data.zip")));
  EXPECT_TRUE(fs::exists(Staged("pdf.zip")));
}

// A read-only copy could not be edited; the installation's own file keeps its mode.
TEST_F(StageUploadItemsTest, TheStagedConnectionIniIsAnOrdinaryFile) {
  WriteInstallation(true, false, false);
  const fs::path own = sandbox_.Host(R"(C:\Marquelstan\Software\Connection.ini)");
  fs::permissions(own, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(Stage(), 0);
  EXPECT_NE(fs::status(Staged("Connection.ini")).permissions() & fs::perms::owner_write,
            fs::perms::none);
  EXPECT_EQ(fs::status(own).permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST_F(StageUploadItemsTest, AnInstallationWithoutItemsStagesNothing) {
  WriteInstallation(false, false, false);
  EXPECT_EQ(Stage(), 0);
  EXPECT_TRUE(fs::is_empty(sandbox_.Host(kStaging)));
}

// The held staging folder went away (this host lets a held folder go) and a file took its name:
// the copies go into the held folder, which is gone, never into what took its name.
TEST_F(StageUploadItemsTest, StopsAtTheFirstFailedCopyWithItsCode) {
  WriteInstallation(true, true, true);
  fs::create_directories(sandbox_.Host(kStaging));
  platform::HeldFolder korvant;
  platform::HeldFolder staging;
  ASSERT_EQ(korvant.Hold("C:\\Korvant"), 0u);
  ASSERT_EQ(staging.HoldChild(korvant, ".transfer", false), 0u);
  const fs::path named = sandbox_.Host("C:\\Korvant") / ".transfer";
  fs::remove(named);
  std::ofstream(named) << "in the way";
  EXPECT_NE(StageUploadItems(ui_, kInstallation, staging), 0);
  EXPECT_EQ(Sandbox::ReadFile(named), "in the way");
}

// The staging folder holds this run's items alone: what lay there (an earlier run's or another
// installation's items, unfinished archives of a cut run, a folder copy of an earlier version,
// files somebody put there) goes first, and a link inside is removed without being followed.
TEST_F(StageUploadItemsTest, WhatLayInTheStagingFolderGivesWayToThisRunsItems) {
  struct Case {
    const char* name;
    std::vector<std::string> lying;  // files in the staging folder before the run
    bool linkInside = false;
  };
  const std::vector<Case> cases = {
      {"unfinished archives of a cut run",
       {"data.partial.zip", "pdf.partial-2.zip", "data.partial.zip.Xy12Ab", "PDF.PARTIAL.ZIP"}},
      {"another installation's staged items", {"Connection.ini", "data.zip", "pdf.zip"}},
      {"a folder copy of an earlier version", {"data\\klanten.dat", "pdf\\oud\\factuur.pdf"}},
      {"files somebody put there", {"planted.txt", "sub\\planted.txt"}},
      {"a link to another folder", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox sandbox;
    WriteInstallationInto(sandbox, true, true, true);
    for (const std::string& name : c.lying) {
      sandbox.WriteFile(std::string(kStaging) + "\\" + name, "PK lying there");
    }
    const fs::path elsewhere = sandbox.WriteFile(R"(C:\Elders\bewaar.txt)", "keep");
    if (c.linkInside) {
      fs::create_directories(sandbox.Host(kStaging));
      fs::create_directory_symlink(elsewhere.parent_path(), sandbox.Host(kStaging) / "link");
    }
    EXPECT_EQ(Stage(sandbox), 0);
    std::set<std::string> staged;
    for (const auto& entry : fs::directory_iterator(sandbox.Host(kStaging))) {
      staged.insert(entry.path().filename().string());
    }
    EXPECT_EQ(staged, (std::set<std::string>{"Connection.ini", "data.zip", "pdf.zip"}));
    EXPECT_EQ(Sandbox::ReadFile(sandbox.Host(std::string(kStaging) + "\\Connection.ini")),
              "[con1]\r\n");
    EXPECT_EQ(testing::ZipContents(sandbox.Host(std::string(kStaging) + "\\data.zip")),
              testing::FolderContents(sandbox.Host(R"(C:\Marquelstan\Software\data)")));
    EXPECT_EQ(testing::ZipContents(sandbox.Host(std::string(kStaging) + "\\pdf.zip")),
              testing::FolderContents(sandbox.Host(R"(C:\Marquelstan\Software\pdf)")));
    EXPECT_EQ(Sandbox::ReadFile(elsewhere), "keep");
  }
}

}  // namespace
}  // namespace korvant
