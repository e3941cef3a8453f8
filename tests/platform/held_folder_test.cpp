#include "platform/held_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_system.h"
#include "platform/folder_removal_cue.h"
#include "platform/local_file.h"
#include "support/sandbox.h"
#include "support/tree_snapshot.h"

namespace korvant::platform {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;

// What a link put in a held folder's place would lead into.
struct Elsewhere {
  explicit Elsewhere(const Sandbox& sandbox)
      : folder(sandbox.WriteFile("C:\\Elders\\Connection.ini", "someone else's").parent_path()) {
    sandbox.WriteFile("C:\\Elders\\data.zip", "someone else's");
    before = testing::SnapshotTree(folder);
  }
  fs::path folder;
  testing::TreeSnapshot before;
};

// Moves the folder to `away` and puts a link to `target` under its name, as anyone may on a shared
// drive.
void SwapForLink(const fs::path& folder, const fs::path& away, const fs::path& target) {
  fs::rename(folder, away);
  fs::create_directory_symlink(target, folder);
}

TEST(HeldFolder, ALinkAFileOrNothingIsNotHeld) {
  Sandbox sandbox;
  const Elsewhere elsewhere(sandbox);
  sandbox.WriteFile("C:\\Korvant\\bestand", "a file");
  fs::create_directory_symlink(elsewhere.folder, sandbox.Host("C:\\Korvant") / "koppeling");
  const struct {
    const char* path;
    std::uint32_t code;
  } cases[] = {
      {"C:\\Korvant\\koppeling", 5}, {"C:\\Korvant\\bestand", 267}, {"C:\\Korvant\\nergens", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    HeldFolder held;
    EXPECT_EQ(held.Hold(c.path), c.code);
    EXPECT_FALSE(held.Held());
  }
  HeldFolder korvant;
  ASSERT_EQ(korvant.Hold("C:\\Korvant"), 0u);
  HeldFolder child;
  EXPECT_EQ(child.HoldChild(korvant, "koppeling", true), 5u);
  EXPECT_EQ(testing::SnapshotTree(elsewhere.folder), elsewhere.before);
}

// Swapped for a link after it was held: every path of the program into it still leads into the
// folder that was held; what the link leads to is neither read, written nor removed.
TEST(HeldFolder, PathsLeadIntoTheHeldFolderAfterItWasSwappedForALink) {
  Sandbox sandbox;
  const Elsewhere elsewhere(sandbox);
  std::filesystem::create_directories(sandbox.Host("C:\\Korvant"));
  HeldFolder korvant;
  HeldFolder staging;
  ASSERT_EQ(korvant.Hold("C:\\Korvant\\"), 0u);
  ASSERT_EQ(staging.HoldChild(korvant, ".transfer", true), 0u);
  EXPECT_EQ(staging.Path(), "C:\\Korvant\\.transfer");
  const fs::path named = sandbox.Drives() / "C" / "Korvant" / ".transfer";
  const fs::path held = named.string() + ".weg";
  SwapForLink(named, held, elsewhere.folder);

  LocalFileHandle written;
  ASSERT_TRUE(written.OpenForWrite("C:\\Korvant\\.transfer\\Connection.ini"));
  std::uint32_t count = 0;
  ASSERT_TRUE(written.Write("staged", 6, count));
  written.Close();
  EXPECT_EQ(Sandbox::ReadFile(held / "Connection.ini"), "staged");
  EXPECT_FALSE(IsLink("C:\\Korvant\\.transfer"));
  EXPECT_EQ(ListPlainFiles("C:\\Korvant\\.transfer"), std::vector<std::string>{"Connection.ini"});
  EXPECT_TRUE(RemoveFile("C:\\Korvant\\.transfer\\Connection.ini"));
  EXPECT_TRUE(staging.RemoveIfEmpty());
  EXPECT_FALSE(fs::exists(held));
  EXPECT_TRUE(fs::is_symlink(named));
  EXPECT_EQ(testing::SnapshotTree(elsewhere.folder), elsewhere.before);
}

// A subfolder turned into a link between the listing of its folder and its removal goes itself;
// what it leads to stays. Both ways of removing a folder's contents.
TEST(FolderRemoval, AnEntryTurnedIntoALinkAfterTheListingGoesItselfAndItsTargetStays) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "the held staging folder emptied" : "a folder tree removed");
    Sandbox sandbox;
    const Elsewhere elsewhere(sandbox);
    sandbox.WriteFile("C:\\Korvant\\.transfer\\data\\jaar\\boek.dat", "staged");
    sandbox.WriteFile("C:\\Korvant\\.transfer\\data\\klant.dat", "staged");
    const fs::path year = sandbox.Host("C:\\Korvant\\.transfer\\data\\jaar");
    bool swapped = false;
    SetFolderListedCue([&] {
      if (swapped) return;
      swapped = true;
      SwapForLink(year, sandbox.Host("C:\\Korvant") / "jaar.weg", elsewhere.folder);
    });
    bool removed = false;
    if (held) {
      HeldFolder korvant;
      HeldFolder staging;
      ASSERT_EQ(korvant.Hold("C:\\Korvant"), 0u);
      ASSERT_EQ(staging.HoldChild(korvant, ".transfer", false), 0u);
      removed = staging.RemoveContents();
    } else {
      removed = RemoveFolderTree("C:\\Korvant\\.transfer\\data");
    }
    SetFolderListedCue(nullptr);
    EXPECT_TRUE(swapped);
    EXPECT_TRUE(removed);
    EXPECT_FALSE(fs::exists(fs::symlink_status(year)));
    EXPECT_EQ(testing::SnapshotTree(elsewhere.folder), elsewhere.before);
  }
}

}  // namespace
}  // namespace korvant::platform
