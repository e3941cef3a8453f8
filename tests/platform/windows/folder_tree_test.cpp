/*
 * Deletes folder trees on the real disk and checks both what went and what had to stay, with
 * read-only items, a path that is no folder and a file locked by an open handle.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/file_system.h"
#include "scratch_folder.h"

namespace korvant::platform {
namespace {

using testing::ReadWholeFile;
using testing::ScratchFolder;

class FolderTreeTest : public ::testing::Test {
 protected:
  ScratchFolder scratch_;
};

TEST_F(FolderTreeTest, RemovesAFolderWithEverythingInItReadOnlyItemsToo) {
  scratch_.Write("staging\\data\\klant.dat", "k");
  const std::string readOnly = scratch_.Write("staging\\data\\jaar\\diep\\boek.dat", "b");
  ::CreateDirectoryA(scratch_.At("staging\\data\\leeg").c_str(), nullptr);
  ASSERT_TRUE(::SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  // Windows refuses to delete a read-only file or folder, so the removal has to clear the
  // attribute at both levels first.
  ASSERT_TRUE(
      ::SetFileAttributesA(scratch_.At("staging\\data\\jaar").c_str(), FILE_ATTRIBUTE_READONLY));
  // Its path begins with the same text as the folder's, so a removal that matched by prefix would
  // take it too.
  const std::string neighbour = scratch_.Write("staging\\data.zip", "archive");

  EXPECT_TRUE(RemoveFolderTree(scratch_.At("staging\\data") + "\\"));

  EXPECT_FALSE(PathExists(scratch_.At("staging\\data")));
  EXPECT_EQ(ReadWholeFile(neighbour), "archive");
}

TEST_F(FolderTreeTest, NoFolderThereRemovesNothing) {
  const std::string file = scratch_.Write("staging\\data.zip", "archive");
  EXPECT_FALSE(RemoveFolderTree(file));
  EXPECT_FALSE(RemoveFolderTree(scratch_.At("staging\\pdf")));
  EXPECT_EQ(ReadWholeFile(file), "archive");
}

TEST_F(FolderTreeTest, AFileHeldOpenWithoutSharingIsReportedAndTheRestGoes) {
  const std::string held = scratch_.Write("staging\\data\\a.dat", "a");
  scratch_.Write("staging\\data\\b.dat", "b");
  const HANDLE handle = ::CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(RemoveFolderTree(scratch_.At("staging\\data")));
  // One locked file must not end the walk: b.dat goes although the call as a whole reports
  // failure.
  EXPECT_FALSE(PathExists(scratch_.At("staging\\data\\b.dat")));
  ::CloseHandle(handle);
  // The handle has to be closed first; then a second call finishes what the first left behind.
  EXPECT_TRUE(RemoveFolderTree(scratch_.At("staging\\data")));
}

}  // namespace
}  // namespace korvant::platform
