/*
 * Checks first how the raw results of a shell copy are turned into Windows error codes, then what
 * real copies do on disk. The first part is a table given straight to WindowsErrorOfShellResult,
 * without touching a file. The second runs ShellFileCopy and ShellCreateFolder in a scratch folder
 * and compares both the returned code and the files left behind. Failures provoked there come back
 * as codes that the table also expects, apart from the one for a folder that exists already.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <filesystem>

#include "platform/file_system.h"
#include "platform/shell_file_copy.h"
#include "platform/windows/shell_copy_result.h"
#include "platform/windows_errors.h"
#include "scratch_folder.h"

namespace korvant::platform {
namespace {

using testing::ReadWholeFile;
using testing::ScratchFolder;

// The flags the program's copy gives, and its "*.*" form.
constexpr std::uint32_t kCopyFlags = kFofNoConfirmation | kFofAllowUndo | kFofNoConfirmMkdir;
// Windows takes "*.*" as every name, folders included, so the pattern alone would not keep
// subfolders out; these two flags do.
constexpr std::uint32_t kFilesOnlyFlags = kCopyFlags | kFofFilesOnly | kFofNoRecursion;
// Where a copy is meant to fail, the test adds FOF_NOERRORUI: on Windows the shell would
// otherwise wait for someone to close its error dialog.
constexpr std::uint32_t kNoErrorDialog = 0x0400;

// One row: what the shell answered, what is known about the source, and the Windows code that must
// come out. The source matters because some shell values do not say which side of the copy was at
// fault.
struct ShellResultCase {
  const char* name;
  int result;
  // Kept apart from the result because the shell can report 0 although the user stopped the copy.
  bool aborted;
  CopySource source;
  std::uint32_t windows;
};

TEST(ShellCopyResultTest, TheShellsOwnResultsBecomeTheWindowsCodesOfTheSameFailure) {
  // The value 0x7C stands here three times and becomes file not found or path not found depending
  // on the source. The shell's values lie among the Windows codes, so a plain range test would not
  // separate them: 123 is 0x7B, between 0x79 and 0x7C, yet must pass unchanged, as 112 (0x70) does
  // just below 0x71.
  const std::array cases = {
      ShellResultCase{"success", 0, false, CopySource::kPresent, 0},
      ShellResultCase{"aborted by the user", 0, true, CopySource::kPresent, 1223},
      ShellResultCase{"DE_SAMEFILE", 0x71, false, CopySource::kPresent, kErrorInvalidParameter},
      ShellResultCase{"DE_OPCANCELLED", 0x75, false, CopySource::kPresent, 1223},
      ShellResultCase{"DE_DESTSUBTREE", 0x76, false, CopySource::kPresent, kErrorInvalidParameter},
      ShellResultCase{"DE_ACCESSDENIEDSRC", 0x78, false, CopySource::kPresent, kErrorAccessDenied},
      ShellResultCase{"DE_PATHTOODEEP", 0x79, false, CopySource::kPresent,
                      kErrorFilenameExcedRange},
      ShellResultCase{"DE_INVALIDFILES, file missing", 0x7C, false, CopySource::kNameMissing,
                      kErrorFileNotFound},
      ShellResultCase{"DE_INVALIDFILES, folder missing", 0x7C, false, CopySource::kFolderMissing,
                      kErrorPathNotFound},
      ShellResultCase{"DE_INVALIDFILES, destination", 0x7C, false, CopySource::kPresent,
                      kErrorPathNotFound},
      ShellResultCase{"DE_FLDDESTISFILE", 0x7E, false, CopySource::kPresent, kErrorDirectory},
      ShellResultCase{"DE_FILEDESTISFLD", 0x80, false, CopySource::kPresent, kErrorAccessDenied},
      ShellResultCase{"DE_FILENAMETOOLONG", 0x81, false, CopySource::kPresent,
                      kErrorFilenameExcedRange},
      ShellResultCase{"DE_DEST_IS_CDROM", 0x82, false, CopySource::kPresent, kErrorWriteProtect},
      ShellResultCase{"DE_FILE_TOO_LARGE", 0x85, false, CopySource::kPresent, 223},
      ShellResultCase{"DE_ERROR_MAX", 0xB7, false, CopySource::kPresent, kErrorFilenameExcedRange},
      ShellResultCase{"unknown path error", 0x402, false, CopySource::kNameMissing,
                      kErrorFileNotFound},
      ShellResultCase{"error on the destination", 0x10000, false, CopySource::kPresent, 82},
      ShellResultCase{"error on the destination, root", 0x10074, false, CopySource::kPresent,
                      kErrorAccessDenied},
      ShellResultCase{"a Windows code", 5, false, CopySource::kPresent, kErrorAccessDenied},
      ShellResultCase{"disk full", 112, false, CopySource::kPresent, kErrorDiskFull},
      ShellResultCase{"invalid name is no shell value", 123, false, CopySource::kPresent,
                      kErrorInvalidName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The abort has to be looked at before a result of 0 counts as success: the second row gives 0
    // with `aborted` set and expects 1223.
    EXPECT_EQ(WindowsErrorOfShellResult(c.result, c.aborted, c.source), c.windows);
  }
}

class ShellCopyTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so every test starts with an empty folder and
  // names such as "out" can be used again.
  ScratchFolder scratch_;
};

TEST_F(ShellCopyTest, AFileGetsTheDestinationAsItsNewNameReplacingAnExistingOne) {
  const std::string source = scratch_.Write("Korvant\\Tarvo.lnk", "shortcut");
  // The old content is longer than the new, so bytes left over from it would show in the
  // comparison.
  const std::string target = scratch_.Write("Desktop\\Tarvo-Cloud.lnk", "older shortcut, longer");
  EXPECT_EQ(ShellFileCopy(source, target, kCopyFlags), 0);
  EXPECT_EQ(ReadWholeFile(target), "shortcut");
  // The source must still be there: this is a copy, not a move.
  EXPECT_EQ(ReadWholeFile(source), "shortcut");
}

TEST_F(ShellCopyTest, AFolderWildcardCopiesSubfoldersIntoAMissingDestination) {
  scratch_.Write("data\\klanten.dat", "k");
  scratch_.Write("data\\2025\\grootboek.dat", "g");
  // Neither "transfer" nor the "data" in it exists yet; kFofNoConfirmMkdir keeps the shell from
  // asking before it makes them.
  const std::string to = scratch_.At("transfer\\data");
  EXPECT_EQ(ShellFileCopy(scratch_.At("data\\*"), to, kCopyFlags), 0);
  EXPECT_EQ(ReadWholeFile(to + "\\klanten.dat"), "k");
  // "2025" lands directly in the destination, because the wildcard names the contents of "data"
  // and not the folder itself.
  EXPECT_EQ(ReadWholeFile(to + "\\2025\\grootboek.dat"), "g");
}

TEST_F(ShellCopyTest, StarDotStarCopiesOnlyTheFoldersOwnFiles) {
  scratch_.Write("pdf\\a.pdf", "a");
  scratch_.Write("pdf\\sub\\b.pdf", "b");
  const std::string to = scratch_.At("out");
  EXPECT_EQ(ShellFileCopy(scratch_.At("pdf\\*.*"), to, kFilesOnlyFlags), 0);
  EXPECT_EQ(ReadWholeFile(to + "\\a.pdf"), "a");
  // The subfolder must be absent altogether, not merely left empty.
  EXPECT_FALSE(PathExists(to + "\\sub"));
}

TEST_F(ShellCopyTest, AWindows1252NameArrivesUnchanged) {
  ASSERT_TRUE(scratch_.HoldsWindows1252Names())
      << "Wine cannot name files with Windows-1252 letters in this locale: run it with "
         "LANG=C.UTF-8";
  // The escape \xEB is one byte and ends at the "r", which is no hex digit; a following letter
  // from "a" to "f" would be read as part of the number.
  const std::string source = scratch_.Write("Kopi\xEBren.txt", "inhoud");
  // The folder "doel" is missing too, so the copy has to make it before the name can arrive.
  const std::string target = scratch_.At("doel\\Kopi\xEBren.txt");
  EXPECT_EQ(ShellFileCopy(source, target, kCopyFlags), 0);
  EXPECT_EQ(ReadWholeFile(target), "inhoud");
}

struct CopyFailure {
  const char* name;
  std::string source;
  std::uint32_t error;
};

TEST_F(ShellCopyTest, AMissingSourceIsTheWindowsCodeWhoseTextTellsWhatIsMissing) {
  // Makes the folder "Korvant" exist; without it the first row would lack its folder as well and
  // could not stand for a missing file alone.
  scratch_.Write("Korvant\\present.txt", "x");
  const std::array cases = {
      CopyFailure{"file", scratch_.At("Korvant\\Tarvo.lnk"), kErrorFileNotFound},
      CopyFailure{"folder", scratch_.At("NoSuchFolder\\Tarvo.lnk"), kErrorPathNotFound},
      CopyFailure{"folder of a wildcard", scratch_.At("NoSuchFolder\\*"), kErrorPathNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The three rows can share one destination, since none of them has anything to copy.
    EXPECT_EQ(ShellFileCopy(c.source, scratch_.At("out\\x"), kCopyFlags | kNoErrorDialog),
              static_cast<int>(c.error));
  }
}

TEST_F(ShellCopyTest, AFileOntoItselfIsRefusedAndKeepsItsContent) {
  // The shell answers with its own DE_SAMEFILE, which is no Windows error code.
  const std::string file = scratch_.Write("Tarvo.lnk", "shortcut");
  // That answer is 0x71, which the table above turns into kErrorInvalidParameter.
  EXPECT_EQ(ShellFileCopy(file, file, kCopyFlags | kNoErrorDialog),
            static_cast<int>(kErrorInvalidParameter));
  // A copy that opened its target for writing first would have emptied the source along with it.
  EXPECT_EQ(ReadWholeFile(file), "shortcut");
}

TEST_F(ShellCopyTest, CreatesAFolderWithTheMissingFoldersAbove) {
  const std::string folder = scratch_.At("a\\b\\c");
  EXPECT_EQ(ShellCreateFolder(folder), 0);
  EXPECT_TRUE(IsFolder(folder));
  // Relies on the first call having made the folder. An existing folder is reported as an error
  // and not as success, so a caller content with either must accept this code too.
  EXPECT_EQ(ShellCreateFolder(folder), static_cast<int>(kErrorAlreadyExists));
}

}  // namespace
}  // namespace korvant::platform
