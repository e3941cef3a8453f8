/*
 * Runs IniFile against real files in a scratch folder. Write and DeleteKey give a Windows code, 0
 * for success, and Read gives an optional, so that a missing key differs from an empty value.
 * Several tests also look at the raw text of the file, because reading back through IniFile alone
 * would not show where a line landed or which bytes were stored.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/file_system.h"
#include "platform/windows_errors.h"
#include "scratch_folder.h"

namespace korvant::platform {
namespace {

using testing::ReadWholeFile;
using testing::ScratchFolder;

class IniFileTest : public ::testing::Test {
 protected:
  ScratchFolder scratch_;
};

TEST_F(IniFileTest, AWriteCreatesTheFileAndReadsBackInAnyLetterCase) {
  IniFile ini(scratch_.At("KorvantUploader.INI"));
  EXPECT_EQ(ini.Write("InstallSearch", "Maximize", "No"), 0u);
  EXPECT_EQ(ini.Write("InstallSearch", "XPos", "12"), 0u);
  EXPECT_EQ(ini.Write("__Dont_Touch_Me__", "Sectors", "0"), 0u);
  EXPECT_TRUE(ini.HasSection("installsearch"));
  EXPECT_FALSE(ini.HasSection("GetCredentials"));
  // The names were written in another letter case; lookups of sections and keys must ignore it.
  EXPECT_EQ(ini.Read("INSTALLSEARCH", "xpos"), "12");
  EXPECT_EQ(ini.Read("__Dont_Touch_Me__", "Sectors"), "0");
  EXPECT_EQ(ini.Read("InstallSearch", "Width"), std::nullopt);
  const std::string text = ReadWholeFile(ini.Path());
  // The order in the text shows that each key stands in its own section: Maximize after its
  // header, XPos before the next one.
  EXPECT_LT(text.find("[InstallSearch]"), text.find("Maximize=No"));
  EXPECT_LT(text.find("XPos=12"), text.find("[__Dont_Touch_Me__]"));
}

TEST_F(IniFileTest, AWriteReplacesTheValueAndKeepsTheOtherKeys) {
  const std::string path =
      scratch_.Write("Connection.ini",
                     "[Korvant]\r\nklant=Demo Bakkerij\r\n\r\n[con1]\r\nserver=localhost\r\n"
                     "remote=0\r\n");
  IniFile ini(path);
  // This key is new and belongs in the first section, ahead of the blank line's neighbour [con1],
  // while the next write replaces a value that is there.
  EXPECT_EQ(ini.Write("Korvant", "brindlehollows", "1"), 0u);
  EXPECT_EQ(ini.Write("con1", "remote", "1"), 0u);
  EXPECT_EQ(ini.Read("Korvant", "klant"), "Demo Bakkerij");
  EXPECT_EQ(ini.Read("Korvant", "brindlehollows"), "1");
  EXPECT_EQ(ini.Read("con1", "server"), "localhost");
  EXPECT_EQ(ini.Read("con1", "remote"), "1");
  // The old line must be gone: a second remote line beside it could stay hidden from Read.
  EXPECT_EQ(ReadWholeFile(path).find("remote=0"), std::string::npos);
}

TEST_F(IniFileTest, AnEmptyValueIsNoMissingKey) {
  IniFile ini(scratch_.At("x.ini"));
  ASSERT_EQ(ini.Write("S", "Empty", ""), 0u);
  EXPECT_EQ(ini.Read("S", "Empty"), "");
  EXPECT_EQ(ini.Read("S", "Other"), std::nullopt);
  EXPECT_EQ(ini.Read("T", "Empty"), std::nullopt);
}

TEST_F(IniFileTest, Windows1252TextsGoInAndComeBackByteForByte) {
  IniFile ini(scratch_.At("x.ini"));
  // 0xEB is "ë" in Windows-1252. The escape ends at the "r", which is no hex digit; a letter from
  // a to f there would be taken into it.
  ASSERT_EQ(ini.Write("Korvant", "klant", "Bakkerij Kopi\xEBren"), 0u);
  EXPECT_EQ(ini.Read("Korvant", "klant"), "Bakkerij Kopi\xEBren");
  // The raw bytes show that the text was not turned into UTF-8 or UTF-16 on its way to disk.
  EXPECT_NE(ReadWholeFile(ini.Path()).find("klant=Bakkerij Kopi\xEBren"), std::string::npos);
}

TEST_F(IniFileTest, DeletingAKeyRemovesOnlyThatKeyAndMakesNoFile) {
  IniFile ini(scratch_.At("x.ini"));
  ASSERT_EQ(ini.Write("InstallSearch", "XPos", "1"), 0u);
  ASSERT_EQ(ini.Write("InstallSearch", "YPos", "2"), 0u);
  EXPECT_EQ(ini.DeleteKey("InstallSearch", "XPos"), 0u);
  EXPECT_EQ(ini.Read("InstallSearch", "XPos"), std::nullopt);
  EXPECT_EQ(ini.Read("InstallSearch", "YPos"), "2");

  IniFile missing(scratch_.At("missing.ini"));
  // Deleting from a file that does not exist counts as done, and must not create an empty file as
  // a side effect.
  EXPECT_EQ(missing.DeleteKey("InstallSearch", "XPos"), 0u);
  EXPECT_FALSE(PathExists(missing.Path()));
}

TEST_F(IniFileTest, AFileInAMissingFolderIsPathNotFound) {
  IniFile ini(scratch_.At("no\\such\\folder\\x.ini"));
  // An earlier call's code must not pass for this failure's.
  ::SetLastError(kErrorAlreadyExists);
  EXPECT_EQ(ini.Write("S", "K", "V"), kErrorPathNotFound);
  EXPECT_EQ(ini.Read("S", "K"), std::nullopt);
  EXPECT_FALSE(ini.HasSection("S"));
}

TEST_F(IniFileTest, TheProgramsFileStaysInTheCurrentFolder) {
  char previous[MAX_PATH + 1] = {};
  ::GetCurrentDirectoryA(sizeof previous, previous);
  ASSERT_TRUE(::SetCurrentDirectoryA(scratch_.Path().c_str()));
  IniFile dotted(".\\KorvantUploader.INI");
  IniFile bare("KorvantBare.INI");  // without ".\" Windows would use its own folder
  // The current folder belongs to the whole process, so the calls that depend on it run first, and
  // their results are checked after the previous folder is back.
  const auto dottedWritten = dotted.Write("InstallSearch", "Maximize", "Yes");
  const auto bareWritten = bare.Write("InstallSearch", "Maximize", "No");
  const auto bareRead = bare.Read("InstallSearch", "Maximize");
  ::SetCurrentDirectoryA(previous);
  EXPECT_EQ(dottedWritten, 0u);
  EXPECT_EQ(bareWritten, 0u);
  EXPECT_EQ(bareRead, "No");
  // The full scratch path proves where the file landed, whatever the current folder is by now.
  EXPECT_NE(ReadWholeFile(scratch_.At("KorvantUploader.INI")).find("Maximize=Yes"),
            std::string::npos);
  EXPECT_NE(ReadWholeFile(scratch_.At("KorvantBare.INI")).find("Maximize=No"), std::string::npos);
}

}  // namespace
}  // namespace korvant::platform
