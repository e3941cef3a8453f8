/*
 * Exercises the file functions through Windows paths and checks the results on the host's disk:
 * listing, existence, removal, moving with replacement, and links. The sandbox supplies the
 * drives, and within a test the steps build on one another, so their order matters.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/sandbox.h"

namespace korvant::platform {
namespace {

namespace fs = std::filesystem;

TEST(ListPlainFiles, GivesOnlyPlainVisibleFilesInNameOrder) {
  testing::Sandbox sandbox;
  sandbox.WriteFile(R"(C:\Korvant\.transfer\pdf.zip)", "p");
  sandbox.WriteFile(R"(C:\Korvant\.transfer\Connection.ini)", "c");
  sandbox.WriteFile(R"(C:\Korvant\.transfer\data.zip)", "d");
  sandbox.WriteFile(R"(C:\Korvant\.transfer\.hidden)", "h");
  // The name holds the Windows-1252 bytes C9 and E9. The list must give back those same bytes, not
  // UTF-8, and places the name after the ones that start with an ASCII letter.
  sandbox.WriteFile("C:\\Korvant\\.transfer\\\xC9t\xE9.txt", "e");
  // Puts a subfolder named data into the listed folder; neither it nor inner.txt may show up.
  sandbox.WriteFile(R"(C:\Korvant\.transfer\data\inner.txt)", "i");
  EXPECT_EQ(ListPlainFiles(R"(C:\Korvant\.transfer)"),
            (std::vector<std::string>{"Connection.ini", "data.zip", "pdf.zip", "\xC9t\xE9.txt"}));
  // A missing folder gives an empty list, the same answer as a folder without files.
  EXPECT_TRUE(ListPlainFiles(R"(C:\Missing)").empty());
}

TEST(FileSystem, ExistsAndRemovesAsWindowsDoes) {
  testing::Sandbox sandbox;
  sandbox.WriteFile(R"(C:\Korvant\.transfer\a.txt)", "a");
  EXPECT_TRUE(PathExists(R"(C:\Korvant)"));
  // Letter case and trailing blanks do not count when a path is looked up.
  EXPECT_TRUE(PathExists(R"(c:\korvant\.TRANSFER\A.TXT   )"));
  EXPECT_TRUE(IsFolder(R"(C:\Korvant\.transfer)"));
  EXPECT_FALSE(RemoveFile(R"(C:\Korvant\.transfer)"));         // a folder is no file
  EXPECT_FALSE(RemoveEmptyFolder(R"(C:\Korvant\.transfer)"));  // not empty yet
  EXPECT_TRUE(RemoveFile(R"(C:\Korvant\.transfer\a.txt)"));
  // The file went in the step before, so a second removal reports false. The folder is empty from
  // here on, which is what lets the next call succeed.
  EXPECT_FALSE(RemoveFile(R"(C:\Korvant\.transfer\a.txt)"));
  EXPECT_TRUE(RemoveEmptyFolder(R"(C:\Korvant\.transfer)"));
  EXPECT_FALSE(PathExists(R"(C:\Korvant\.transfer)"));
}

TEST(MoveFileReplacing, TakesTheNewNameAndReplacesWhatWasThere) {
  testing::Sandbox sandbox;
  sandbox.WriteFile(R"(C:\Korvant\.transfer\data.partial.zip)", "new");
  sandbox.WriteFile(R"(C:\Korvant\.transfer\data.zip)", "old");
  sandbox.WriteFile(R"(C:\Korvant\.transfer\sub\x)", "x");
  EXPECT_EQ(MoveFileReplacing(R"(C:\Korvant\.transfer\data.partial.zip)",
                              R"(C:\Korvant\.transfer\data.zip)"),
            0u);
  EXPECT_EQ(testing::Sandbox::ReadFile(sandbox.Host(R"(C:\Korvant\.transfer\data.zip)")), "new");
  EXPECT_FALSE(PathExists(R"(C:\Korvant\.transfer\data.partial.zip)"));
  // The results are Windows error codes: 2 for a source that does not exist, and 5, access denied,
  // for a source that is a folder, since only files may be moved this way.
  EXPECT_EQ(MoveFileReplacing(R"(C:\Korvant\.transfer\gone.zip)", R"(C:\Korvant\x.zip)"), 2u);
  EXPECT_EQ(MoveFileReplacing(R"(C:\Korvant\.transfer\sub)", R"(C:\Korvant\sub2)"), 5u);
}

}  // namespace
}  // namespace korvant::platform

namespace korvant::platform {
namespace {

// Links lead elsewhere: the program tells them apart, and removing a folder never follows one, at
// any depth; a link given as the folder itself is no folder to remove.
TEST(FolderLinks, AreToldApartAndNeverFollowedWhenAFolderGoes) {
  testing::Sandbox sandbox;
  // WriteFile returns the host path, which serves below both as a link target and, through its
  // parent, as the folder for the directory links.
  const auto elsewhere = sandbox.WriteFile("C:\\Elders\\eigen.dat", "someone else's");
  sandbox.WriteFile("C:\\Korvant\\.transfer\\data\\2024\\boek.dat", "staged");
  // This link sits one level deeper than the file link below, so the removal meets links of both
  // kinds at different depths.
  std::filesystem::create_directory_symlink(
      elsewhere.parent_path(), sandbox.Host("C:\\Korvant\\.transfer\\data\\2024\\map"));
  std::filesystem::create_symlink(elsewhere, sandbox.Host("C:\\Korvant\\.transfer\\data\\bestand"));
  std::filesystem::create_directory_symlink(elsewhere.parent_path(),
                                            sandbox.Host("C:\\Korvant\\Koppeling"));

  EXPECT_TRUE(IsLink("C:\\Korvant\\Koppeling"));
  EXPECT_TRUE(IsLink("C:\\KORVANT\\.transfer\\data\\bestand"));
  EXPECT_FALSE(IsLink("C:\\Korvant\\.transfer"));
  // A name that does not exist is not a link either.
  EXPECT_FALSE(IsLink("C:\\Korvant\\Nergens"));

  EXPECT_FALSE(RemoveFolderTree("C:\\Korvant\\Koppeling"));
  // is_symlink looks at the entry itself without following it, so this shows that the refused
  // removal left the link in place.
  EXPECT_TRUE(std::filesystem::is_symlink(sandbox.Host("C:\\Korvant\\Koppeling")));
  EXPECT_TRUE(RemoveFolderTree("C:\\Korvant\\.transfer\\data"));
  EXPECT_FALSE(std::filesystem::exists(sandbox.Host("C:\\Korvant\\.transfer\\data")));
  // The tree with both links is gone by now, yet the file they led to still has its text.
  EXPECT_EQ(testing::Sandbox::ReadFile(elsewhere), "someone else's");
}

}  // namespace
}  // namespace korvant::platform
