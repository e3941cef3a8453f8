#include "platform/held_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/file_system.h"
#include "platform/folder_removal_cue.h"
#include "scratch_folder.h"

#ifndef SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
#define SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE 0x2
#endif

namespace korvant::platform {
namespace {

using testing::ReadWholeFile;
using testing::ScratchFolder;

class HeldFolderTest : public ::testing::Test {
 protected:
  ScratchFolder scratch_;
};

TEST_F(HeldFolderTest, AFileOrNothingIsNotHeld) {
  scratch_.Write("Korvant\\bestand", "a file");
  const struct {
    const char* name;
    std::uint32_t code;
  } cases[] = {{"Korvant\\bestand", ERROR_DIRECTORY}, {"Korvant\\nergens", ERROR_FILE_NOT_FOUND}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeldFolder held;
    EXPECT_EQ(held.Hold(scratch_.At(c.name)), c.code);
    EXPECT_FALSE(held.Held());
  }
}

// While held, nobody may rename or remove the folders, so no link can take their names; files are
// made, read and removed inside them as ever, and the staging folder goes through its handle.
TEST_F(HeldFolderTest, AHeldFolderCannotBeRenamedOrRemovedUntilItIsLetGo) {
  ::CreateDirectoryA(scratch_.At("Korvant").c_str(), nullptr);
  HeldFolder korvant;
  HeldFolder staging;
  ASSERT_EQ(korvant.Hold(scratch_.At("Korvant")), 0u);
  ASSERT_EQ(staging.HoldChild(korvant, ".transfer", true), 0u);
  const std::string staged = scratch_.Write("Korvant\\.transfer\\Connection.ini", "staged");

  for (const HeldFolder* held : {&korvant, &staging}) {
    SCOPED_TRACE(held->Path());
    EXPECT_FALSE(::MoveFileExA(held->Path().c_str(), (held->Path() + ".weg").c_str(), 0));
    EXPECT_FALSE(::RemoveDirectoryA(held->Path().c_str()));
    EXPECT_TRUE(IsFolder(held->Path()));
  }
  EXPECT_EQ(ReadWholeFile(staged), "staged");
  EXPECT_FALSE(staging.RemoveIfEmpty());  // not empty yet: let go, and it stays
  EXPECT_FALSE(staging.Held());
  ASSERT_EQ(staging.HoldChild(korvant, ".transfer", false), 0u);
  EXPECT_TRUE(RemoveFile(staged));
  EXPECT_TRUE(staging.RemoveIfEmpty());
  EXPECT_FALSE(PathExists(scratch_.At("Korvant\\.transfer")));
  korvant.Release();
  EXPECT_TRUE(::MoveFileExA(scratch_.At("Korvant").c_str(), scratch_.At("Korvant.weg").c_str(), 0));
}

// A subfolder turned into a link between the listing of its folder and its removal goes itself;
// what it leads to stays. Wine makes folder links only where its host can.
TEST_F(HeldFolderTest, AnEntryTurnedIntoALinkAfterTheListingGoesItselfAndItsTargetStays) {
  const std::string kept = scratch_.Write("Elders\\eigen.dat", "someone else's");
  scratch_.Write("Korvant\\.transfer\\data\\jaar\\boek.dat", "staged");
  scratch_.Write("Korvant\\.transfer\\data\\klant.dat", "staged");
  const std::string year = scratch_.At("Korvant\\.transfer\\data\\jaar");
  bool linked = false;
  bool swapped = false;
  SetFolderListedCue([&] {
    if (swapped) return;
    swapped = true;
    ::MoveFileExA(year.c_str(), scratch_.At("Korvant\\jaar.weg").c_str(), 0);
    linked = ::CreateSymbolicLinkA(year.c_str(), scratch_.At("Elders").c_str(),
                                   SYMBOLIC_LINK_FLAG_DIRECTORY |
                                       SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != FALSE;
  });
  HeldFolder korvant;
  HeldFolder staging;
  ASSERT_EQ(korvant.Hold(scratch_.At("Korvant")), 0u);
  ASSERT_EQ(staging.HoldChild(korvant, ".transfer", false), 0u);
  const bool removed = staging.RemoveContents();
  SetFolderListedCue(nullptr);
  ASSERT_TRUE(swapped);
  if (!linked) GTEST_SKIP() << "this Wine cannot make a folder link";
  EXPECT_TRUE(removed);
  EXPECT_EQ(::GetFileAttributesA(year.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(ReadWholeFile(kept), "someone else's");
}

}  // namespace
}  // namespace korvant::platform
