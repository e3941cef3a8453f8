/*
 * Packs real folders into zip files and compares what the archive holds with the folder itself,
 * read separately. The fixture lays out a source tree under Tarvo\data and an empty Korvant folder
 * for the archives; a case adds odd names, deep paths or a locked file before it calls
 * WriteFolderArchive. Paths go in as ANSI strings, while entry names are expected in UTF-8 with
 * forward slashes. Failing cases check the returned code and also the disk, where an older archive
 * must be untouched and no new one may appear.
 */
#include "platform/folder_archive.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <set>

#include "platform/windows/owned_handle.h"
#include "platform/windows/wide_path.h"
#include "platform/windows_errors.h"
#include "scratch_folder.h"
#include "support/zip_contents.h"

namespace korvant::platform {
namespace {

namespace fs = std::filesystem;
using testing::FolderContents;
using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::ZipContents;

// Holds a file open the way a running program keeps its data file: nobody else may open it.
OwnedHandle HoldWithoutSharing(const std::string& path) {
  // Share mode 0 makes other opens of the file fail with a sharing violation (32) for as long as
  // the handle is open. The caller must keep the result in a variable, as a discarded one would
  // release the file at once.
  return OwnedHandle(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Through the ANSI functions, as the program names its files.
void WriteAnsi(const std::string& path, std::string_view content) {
  const OwnedHandle file(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  // A failed ASSERT leaves only this helper, not the test that called it, so the test runs on with
  // the failure recorded.
  ASSERT_TRUE(file.Valid()) << ::GetLastError();
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(file.Get(), content.data(), static_cast<DWORD>(content.size()), &written,
                          nullptr));
}

// Gives the names directly inside the folder as UTF-8, without descending. They are copied
// character by character because u8string() yields char8_t text in C++20, which does not convert
// to std::string.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(WidePath(folder))) {
    const auto name = entry.path().filename().u8string();
    names.emplace(name.begin(), name.end());
  }
  return names;
}

class FolderArchiveTest : public ::testing::Test {
 protected:
  // klant.dat, at 70000 bytes, is larger than 64 KiB, and leeg stays empty to show how a folder
  // without files is recorded. Korvant has to be made here, since the writer is expected to fail
  // when the archive's folder is missing.
  void SetUp() override {
    scratch_.Write("Tarvo\\data\\klant.dat", std::string(70000, 'k'));
    scratch_.Write("Tarvo\\data\\jaar 2024\\boek.dat", "boekingen");
    ::CreateDirectoryA(scratch_.At("Tarvo\\data\\leeg").c_str(), nullptr);
    ::CreateDirectoryA(scratch_.At("Korvant").c_str(), nullptr);
  }

  ScratchFolder scratch_;
};

TEST_F(FolderArchiveTest, Windows1252NamesOfFolderEntriesAndArchiveArriveAsUtf8Entries) {
  ASSERT_TRUE(scratch_.HoldsWindows1252Names())
      << "Wine cannot name files with Windows-1252 letters in this locale: run it with "
         "LANG=C.UTF-8";
  ASSERT_TRUE(::CreateDirectoryA(scratch_.At("Tarvo\\data\\Kopi\xEBren").c_str(), nullptr));
  WriteAnsi(scratch_.At("Tarvo\\data\\Kopi\xEBren\\overzicht \xE9\xE9n.pdf"), "pdf");
  const std::string archive = scratch_.At("Korvant\\d\xEBta.zip");

  ASSERT_EQ(WriteFolderArchive(scratch_.At("Tarvo\\data"), archive), kErrorSuccess);

  const auto contents = ZipContents(WidePath(archive));
  EXPECT_EQ(contents, FolderContents(WidePath(scratch_.At("Tarvo\\data"))));
  // The single byte EB becomes C3 AB and E9 becomes C3 A9, so the count is 1 only if the name was
  // converted from Windows-1252 and not copied byte for byte.
  EXPECT_EQ(contents.count("Kopi\xC3\xABren/overzicht \xC3\xA9\xC3\xA9n.pdf"), 1u);
  EXPECT_EQ(contents.count("jaar 2024/boek.dat"), 1u);
  // The archive is where the ANSI functions look for that name.
  EXPECT_NE(::GetFileAttributesA(archive.c_str()), INVALID_FILE_ATTRIBUTES);

  // A folder of such a name is found by its Windows-1252 path too.
  const std::string inner = scratch_.At("Korvant\\kopi\xEBren.zip");
  // Entry names start below the folder being packed, so this archive holds the pdf without the
  // Kopiëren prefix.
  ASSERT_EQ(WriteFolderArchive(scratch_.At("Tarvo\\data\\Kopi\xEBren"), inner), kErrorSuccess);
  EXPECT_EQ(ZipContents(WidePath(inner)),
            (std::map<std::string, std::string>{{"overzicht \xC3\xA9\xC3\xA9n.pdf", "pdf"}}));
}

TEST_F(FolderArchiveTest, AFileHeldWithoutSharingFailsWith32AndTheOldArchiveStays) {
  const std::string archive = scratch_.Write("Korvant\\data.zip", "the archive of an earlier run");
  const OwnedHandle held = HoldWithoutSharing(scratch_.At("Tarvo\\data\\klant.dat"));
  ASSERT_TRUE(held.Valid()) << ::GetLastError();

  std::string unreadable;
  EXPECT_EQ(WriteFolderArchive(scratch_.At("Tarvo\\data"), archive, &unreadable),
            kErrorSharingViolation);
  EXPECT_EQ(unreadable, "klant.dat");  // below the folder, as the window names it
  EXPECT_EQ(ReadWholeFile(archive), "the archive of an earlier run");
  EXPECT_EQ(Names(scratch_.At("Korvant")), std::set<std::string>{"data.zip"});  // nothing half
}

TEST_F(FolderArchiveTest, TheSameFolderArchivesOnceTheOtherProgramLetsGo) {
  const std::string archive = scratch_.At("Korvant\\data.zip");
  {
    // The locked file lies in a subfolder this time. The inner block ends the lock before the
    // second attempt, which must succeed with no trace of the failed one.
    const OwnedHandle held = HoldWithoutSharing(scratch_.At("Tarvo\\data\\jaar 2024\\boek.dat"));
    ASSERT_TRUE(held.Valid()) << ::GetLastError();
    ASSERT_EQ(WriteFolderArchive(scratch_.At("Tarvo\\data"), archive), kErrorSharingViolation);
  }
  ASSERT_EQ(WriteFolderArchive(scratch_.At("Tarvo\\data"), archive), kErrorSuccess);
  EXPECT_EQ(ZipContents(WidePath(archive)), FolderContents(WidePath(scratch_.At("Tarvo\\data"))));
}

TEST_F(FolderArchiveTest, AnEmptyFolderGivesAnArchiveWithoutEntries) {
  ASSERT_TRUE(scratch_.HoldsWindows1252Names())
      << "Wine cannot name files with Windows-1252 letters in this locale: run it with "
         "LANG=C.UTF-8";
  // The literal is split before the f because f is a hex digit and would otherwise be read as part
  // of the \xEB escape.
  const std::string archive = scratch_.At(
      "Korvant\\p\xEB\xEB"
      "f.zip");
  ASSERT_EQ(WriteFolderArchive(scratch_.At("Tarvo\\data\\leeg"), archive), kErrorSuccess);
  EXPECT_TRUE(ZipContents(WidePath(archive)).empty());  // a valid archive, nothing in it
}

// Below the folder, a file whose path is longer than the ANSI functions take (MAX_PATH, 260): an
// installation's folders can reach deeper, and the writer must take them all the same.
TEST_F(FolderArchiveTest, PathsPastMaxPathAreArchivedToo) {
  // Five levels of 60 letters plus a separator make 305 characters, and the 15 of the file name
  // bring it to 320, past MAX_PATH even before the scratch path is added. The slashes suit the
  // entry name; the copy in relative gets backslashes for the disk.
  std::string deep;
  for (char level = 'a'; level <= 'e'; ++level) deep += std::string(60, level) + "/";
  deep += "diep genoeg.dat";
  std::string relative = "Tarvo\\data\\" + deep;
  std::replace(relative.begin(), relative.end(), '/', '\\');
  ASSERT_FALSE(scratch_.WriteDeep(relative, "diep").empty()) << ::GetLastError();
  ASSERT_GT(scratch_.At(relative).size(), 300u);
  const std::string archive = scratch_.At("Korvant\\data.zip");

  ASSERT_EQ(WriteFolderArchive(scratch_.At("Tarvo\\data"), archive), kErrorSuccess);

  // The empty folder leeg is absent here because ZipContents maps files to their content; the
  // entry lists below do show it.
  const std::map<std::string, std::string> expected = {
      {"klant.dat", std::string(70000, 'k')}, {"jaar 2024/boek.dat", "boekingen"}, {deep, "diep"}};
  EXPECT_EQ(ZipContents(WidePath(archive)), expected);
  // The walk that checks an archive reaches as deep.
  const auto listed = FolderArchiveEntries(scratch_.At("Tarvo\\data"));
  ASSERT_TRUE(listed.has_value());
  // The list is in name order with sizes in bytes, 9 for "boekingen" for instance. Only the empty
  // folder has an entry of its own, marked by the trailing slash; folders with files show up just
  // in their files' paths.
  EXPECT_EQ(*listed,
            (std::vector<ArchiveEntry>{
                {deep, 4}, {"jaar 2024/boek.dat", 9}, {"klant.dat", 70000}, {"leeg/", 0}}));
  // Reading the finished archive must give the same names, sizes and order as walking the folder,
  // so the two lists can be compared directly.
  EXPECT_EQ(ArchiveEntries(archive), listed);
}

// One row of the failure table; both paths are relative to the scratch folder, and code is the
// Windows error expected from the writer.
struct FailureCase {
  const char* name;
  const char* folder;
  const char* archive;
  std::uint32_t code;
};

TEST_F(FolderArchiveTest, AMissingFolderOrArchiveFolderGivesItsCode) {
  const std::array cases = {
      FailureCase{"missing folder", "Tarvo\\pdf", "Korvant\\pdf.zip", kErrorPathNotFound},
      FailureCase{"a file, no folder", "Tarvo\\data\\klant.dat", "Korvant\\k.zip",
                  kErrorPathNotFound},
      FailureCase{"archive's folder missing", "Tarvo\\data", "Elders\\data.zip",
                  kErrorPathNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WriteFolderArchive(scratch_.At(c.folder), scratch_.At(c.archive)), c.code);
    // In the first two rows Korvant exists, so a stray archive could have been created there; this
    // shows that none was.
    EXPECT_EQ(::GetFileAttributesA(scratch_.At(c.archive).c_str()), INVALID_FILE_ATTRIBUTES);
  }
}

}  // namespace
}  // namespace korvant::platform
