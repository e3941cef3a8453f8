/*
 * Runs the file and environment helpers against real files and real process variables, and
 * compares their answers with what Win32 calls or a fresh read of the disk show. gtest builds a
 * new fixture object for each test, so a case starts with its own ScratchFolder and cannot lean on
 * another's files. Within a case the order matters: later expectations often rest on what an
 * earlier call removed, moved or marked. Listings of several names are sorted before they are
 * compared with a fixed list, so the order of enumeration does not count there.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "platform/environment.h"
#include "platform/windows_errors.h"
#include "scratch_folder.h"

namespace korvant::platform {
namespace {

using testing::ReadWholeFile;
using testing::ScratchFolder;

class FileSystemTest : public ::testing::Test {
 protected:
  ScratchFolder scratch_;
};

TEST_F(FileSystemTest, ExistenceOfFilesAndFoldersTrailingBlanksIgnored) {
  const std::string file = scratch_.Write("Korvant\\Tarvo.connect", "x");
  EXPECT_TRUE(PathExists(file + "   "));
  EXPECT_FALSE(IsFolder(file));
  EXPECT_TRUE(IsFolder(scratch_.At("Korvant")));
  EXPECT_FALSE(PathExists(scratch_.At("Korvant\\missing")));
}

TEST_F(FileSystemTest, RemovesAFileAndOnlyAnEmptyFolder) {
  const std::string file = scratch_.Write("t\\a.zip", "x");
  // The folder still holds a.zip, so both calls must refuse: the first because t is a folder, the
  // second because it is not empty. Only after the file is gone may RemoveEmptyFolder succeed.
  EXPECT_FALSE(RemoveFile(scratch_.At("t")));
  EXPECT_FALSE(RemoveEmptyFolder(scratch_.At("t")));
  EXPECT_TRUE(RemoveFile(file));
  EXPECT_FALSE(RemoveFile(file));
  EXPECT_TRUE(RemoveEmptyFolder(scratch_.At("t")));
  EXPECT_FALSE(PathExists(scratch_.At("t")));
}

TEST_F(FileSystemTest, MovesAFileOverAnotherButNoFolder) {
  const std::string from = scratch_.Write("data.partial.zip", "archive");
  const std::string to = scratch_.Write("data.zip", "old");
  EXPECT_EQ(MoveFileReplacing(from, to), 0u);
  EXPECT_EQ(ReadWholeFile(to), "archive");
  EXPECT_FALSE(PathExists(from));
  // The first move took the source away, so repeating it must report the missing source and not
  // succeed because the target exists.
  EXPECT_EQ(MoveFileReplacing(from, to), kErrorFileNotFound);
  scratch_.Write("folder\\x", "");
  // The target name is free, so the refusal comes from the source being a folder and not from a
  // clash.
  EXPECT_EQ(MoveFileReplacing(scratch_.At("folder"), scratch_.At("other")), kErrorAccessDenied);
}

// A staged copy keeps the original's attributes: hidden or system it would not be listed for the
// upload, read-only it could not be edited. Each becomes an ordinary file; a folder does not.
TEST_F(FileSystemTest, MakesACopiedFileAnOrdinaryOne) {
  for (const DWORD attributes :
       {DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_SYSTEM}, DWORD{FILE_ATTRIBUTE_READONLY},
        DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY}}) {
    SCOPED_TRACE(attributes);
    const std::string file = scratch_.Write("staged\\Connection.ini", "[con1]");
    ASSERT_TRUE(::SetFileAttributesA(file.c_str(), attributes));
    EXPECT_TRUE(MakeOrdinaryFile(file));
    const DWORD now = ::GetFileAttributesA(file.c_str());
    // Only these three bits are masked out, since Windows may leave others, such as the archive
    // bit, on an ordinary file.
    EXPECT_EQ(now & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY), 0u);
    EXPECT_EQ(ListPlainFiles(scratch_.At("staged")), std::vector<std::string>{"Connection.ini"});
    // Empties the folder, so the next round's listing can hold only the file written in that
    // round.
    EXPECT_TRUE(RemoveFile(file));
  }
  EXPECT_FALSE(MakeOrdinaryFile(scratch_.At("staged")));
  EXPECT_FALSE(MakeOrdinaryFile(scratch_.At("staged\\missing.ini")));
}

TEST_F(FileSystemTest, ListsOnlyPlainFiles) {
  scratch_.Write("t\\Connection.ini", "1");
  scratch_.Write("t\\data.zip", "2");
  scratch_.Write("t\\sub\\inner.txt", "3");
  const std::string hidden = scratch_.Write("t\\hidden.txt", "4");
  ASSERT_TRUE(::SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
  auto names = ListPlainFiles(scratch_.At("t"));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Connection.ini", "data.zip"}));
  // A trailing backslash must change nothing. Both lists are compared unsorted, so their order has
  // to agree as well.
  EXPECT_EQ(ListPlainFiles(scratch_.At("t") + "\\"), ListPlainFiles(scratch_.At("t")));
  EXPECT_TRUE(ListPlainFiles(scratch_.At("missing")).empty());
}

// Passing nullptr deletes a variable while "" keeps it with no text, so the expected results are
// nullopt and an empty string. The 1000 characters must come back uncut.
TEST(EnvironmentTest, TellsAMissingVariableFromAnEmptyOne) {
  ::SetEnvironmentVariableA("KORVANT_TEST_EMPTY", "");
  ::SetEnvironmentVariableA("KORVANT_TEST_LONG", std::string(1000, 'v').c_str());
  ::SetEnvironmentVariableA("KORVANT_TEST_MISSING", nullptr);
  EXPECT_EQ(EnvironmentValue("KORVANT_TEST_EMPTY"), "");
  EXPECT_EQ(EnvironmentValue("KORVANT_TEST_LONG"), std::string(1000, 'v'));
  EXPECT_EQ(EnvironmentValue("KORVANT_TEST_MISSING"), std::nullopt);
}

TEST_F(FileSystemTest, SubFoldersAreTheFoldersThatAreNeitherHiddenNorSystem) {
  scratch_.Write("store\\data\\x.dat", "x");
  scratch_.Write("store\\pdf\\y.pdf", "y");
  scratch_.Write("store\\Connection.ini", "[con1]");
  scratch_.Write("store\\verborgen\\z", "z");
  scratch_.Write("store\\systeem\\z", "z");
  // The attributes are set once the files inside exist. Each folder carries just one of the two,
  // so either attribute alone must be enough to leave it out.
  ASSERT_TRUE(::SetFileAttributesA(scratch_.At("store\\verborgen").c_str(),
                                   FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(::SetFileAttributesA(scratch_.At("store\\systeem").c_str(),
                                   FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM));
  auto folders = ListSubFolders(scratch_.At("store"));
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (std::vector<std::string>{"data", "pdf"}));
  EXPECT_EQ(ListPlainFiles(scratch_.At("store")), std::vector<std::string>{"Connection.ini"});
  EXPECT_TRUE(ListSubFolders(scratch_.At("missing")).empty());
}

}  // namespace
}  // namespace korvant::platform
