/*
 * Pins down how IniFile reads, writes, edits and deletes keys, down to the exact bytes of the file
 * afterwards. Tables drive the reading and most of the writing; single tests cover missing files
 * and folders, permissions and relative paths. Write, Edit and DeleteKey return 0 or a Windows
 * error code, while Read returns an optional, so an absent key differs from an empty value. Each
 * test makes its own sandbox before it touches a path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/ini_file.h"
#include "platform/windows_errors.h"
#include "support/sandbox.h"
#include "support/unprivileged.h"

namespace korvant {
namespace {

namespace fs = std::filesystem;
using platform::IniFile;
using testing::Sandbox;

// Lies in a folder that IniFile does not create, so the tests that expect a successful write make
// the folder first.
constexpr std::string_view kIni = "C:\\Korvant\\.transfer\\Connection.ini";
// The program's own INI file, whose window placement the application shell keeps.
constexpr std::string_view kProgramIni = "C:\\Work\\KorvantUploader.INI";

// One write: the file's bytes before it, the arguments, and the bytes expected after it. An empty
// text for before means an existing file of no bytes, unlike no value at all.
struct WriteCase {
  std::string_view name;
  std::optional<std::string_view> before;  // nothing: the file does not exist
  std::string_view section;
  std::string_view key;
  std::string_view value;
  std::string_view after;
};

// An existing key keeps its line up to the equals sign and only what follows is replaced: "
// remote  =  0" becomes "  remote  =1". A new key goes after the last line of its section that is
// not blank, so the empty line before [con2] stays where it was. Added lines end in CR LF even in
// a file that uses LF alone, and a last line without an ending gets one first. Everything else is
// kept byte for byte, including lines that are not valid INI text.
constexpr std::array kWriteCases = {
    WriteCase{"MissingFileIsCreated", std::nullopt, "Korvant", "brindlehollows", "1",
              "[Korvant]\r\nbrindlehollows=1\r\n"},
    WriteCase{"EmptyFileGetsSection", "", "con1", "remote", "1", "[con1]\r\nremote=1\r\n"},
    WriteCase{"ValueReplacedOtherLinesKept",
              "; staged\r\n[con1]\r\nserver = db01\r\nremote=0\r\nuser=Piet\r\n", "con1", "remote",
              "1", "; staged\r\n[con1]\r\nserver = db01\r\nremote=1\r\nuser=Piet\r\n"},
    WriteCase{"NamesMatchInAnyCase", "[CON1]\r\nREMOTE=0\r\n", "con1", "remote", "1",
              "[CON1]\r\nREMOTE=1\r\n"},
    WriteCase{"BlanksAroundNamesIgnored", "[ con1 ]\r\n  remote  =  0\r\n", "con1", "remote", "1",
              "[ con1 ]\r\n  remote  =1\r\n"},
    WriteCase{"KeyAddedAtEndOfItsSection", "[con1]\r\nserver=db01\r\n\r\n[con2]\r\nserver=db02\r\n",
              "con1", "remote", "1",
              "[con1]\r\nserver=db01\r\nremote=1\r\n\r\n[con2]\r\nserver=db02\r\n"},
    WriteCase{"KeyAddedToLastSectionWithoutLineEnd", "[con1]\nserver=db01", "con1", "remote", "1",
              "[con1]\nserver=db01\r\nremote=1\r\n"},
    WriteCase{"MissingSectionAppended", "[con1]\r\nremote=1\r\n", "Korvant", "brindlehollows", "0",
              "[con1]\r\nremote=1\r\n[Korvant]\r\nbrindlehollows=0\r\n"},
    WriteCase{"MissingSectionAfterUnterminatedLine", "[con1]\nremote=1", "Korvant", "k", "v",
              "[con1]\nremote=1\r\n[Korvant]\r\nk=v\r\n"},
    WriteCase{"OnlyFirstOfEqualSectionsEdited", "[a]\r\nk=1\r\n[b]\r\n[A]\r\nk=2\r\n", "A", "K",
              "9", "[a]\r\nk=9\r\n[b]\r\n[A]\r\nk=2\r\n"},
    WriteCase{"SameKeyInOtherSectionUntouched", "[x]\r\nremote=0\r\n[con1]\r\n", "con1", "remote",
              "1", "[x]\r\nremote=0\r\n[con1]\r\nremote=1\r\n"},
    WriteCase{"Windows1252BytesKept", "[con1]\r\nnaam=Kopi\xEBren\r\n", "con1", "remote", "1",
              "[con1]\r\nnaam=Kopi\xEBren\r\nremote=1\r\n"},
    WriteCase{"LinesBeforeFirstSectionKept", "garbage line\r\n\r\n", "s", "k", "v",
              "garbage line\r\n\r\n[s]\r\nk=v\r\n"},
};

TEST(IniFileWrite, BeforeAndAfter) {
  for (const auto& c : kWriteCases) {
    SCOPED_TRACE(c.name);
    // A fresh sandbox for each case, so that a file written by one case cannot be the starting
    // text of the next.
    Sandbox sandbox;
    fs::create_directories(sandbox.Host("C:\\Korvant\\.transfer"));
    // Without a starting text the file stays absent, and Write has to create it.
    if (c.before) sandbox.WriteFile(kIni, *c.before);
    IniFile ini(std::string{kIni});
    EXPECT_EQ(ini.Write(c.section, c.key, c.value), 0u);
    EXPECT_EQ(Sandbox::ReadFile(sandbox.Host(kIni)), c.after);
  }
}

TEST(IniFileWrite, TwoWritesOfTheMigrationIntoAFreshFile) {
  Sandbox sandbox;
  fs::create_directories(sandbox.Host("C:\\Korvant\\.transfer"));
  IniFile ini(std::string{kIni});
  EXPECT_EQ(ini.Write("Korvant", "brindlehollows", "1"), 0u);
  // The second section must go behind the first, which shows that this write starts from what the
  // previous one left on disk.
  EXPECT_EQ(ini.Write("con1", "remote", "1"), 0u);
  EXPECT_EQ(Sandbox::ReadFile(sandbox.Host(kIni)),
            "[Korvant]\r\nbrindlehollows=1\r\n[con1]\r\nremote=1\r\n");
}

// The migration's edit of the staged Connection.ini: a file that is gone is not made anew, so no
// file of two keys can stand in for an installation's.
TEST(IniFileEdit, ChangesAFileThatIsThereAndNeverMakesOne) {
  Sandbox sandbox;
  fs::create_directories(sandbox.Host("C:\\Korvant\\.transfer"));
  IniFile ini(std::string{kIni});
  EXPECT_EQ(ini.Edit("Korvant", "brindlehollows", "1"), platform::kErrorFileNotFound);
  // The error code alone would not rule out an empty file left behind, so the disk is checked too.
  EXPECT_FALSE(fs::exists(sandbox.Host(kIni)));
  sandbox.WriteFile(kIni, "[con1]\r\nserver=db\r\n");
  // The file is there now, and the same object edits it: the failed attempt before has no lasting
  // effect.
  EXPECT_EQ(ini.Edit("con1", "remote", "1"), 0u);
  EXPECT_EQ(Sandbox::ReadFile(sandbox.Host(kIni)), "[con1]\r\nserver=db\r\nremote=1\r\n");
}

TEST(IniFileWrite, MissingFolderFailsWithPathNotFound) {
  Sandbox sandbox;
  IniFile ini(std::string{kIni});
  EXPECT_EQ(ini.Write("Korvant", "brindlehollows", "1"), platform::kErrorPathNotFound);
  // Nothing has made C:\Korvant, and the failed write must not create any of the missing folders
  // itself.
  EXPECT_FALSE(fs::exists(sandbox.Host("C:\\Korvant")));
}

TEST(IniFileWrite, FolderInPlaceOfTheFileIsAccessDenied) {
  Sandbox sandbox;
  // Creates a folder under the INI file's own name, so the path exists but cannot be written as a
  // file.
  fs::create_directories(sandbox.Host(kIni));
  IniFile ini(std::string{kIni});
  EXPECT_EQ(ini.Write("con1", "remote", "1"), platform::kErrorAccessDenied);
}

TEST(IniFileWrite, ReadOnlyFileIsAccessDeniedAndKept) {
  Sandbox sandbox;
  const auto host = sandbox.WriteFile(kIni, "[con1]\r\nremote=0\r\n");
  // Anyone may write into the folder; the file itself is read-only. Checked as an ordinary user,
  // since permissions do not bind the superuser the tests may run as.
  for (fs::path p = host.parent_path(); p != sandbox.Root().parent_path(); p = p.parent_path()) {
    // The walk goes from the file's folder up to and including the sandbox root and stops at the
    // root's parent, so folders outside the sandbox keep their permissions.
    fs::permissions(p, fs::perms::all);
  }
  // Replacing the mode takes away every write permission, the owner's too, so only the file's own
  // mode can cause the refusal.
  fs::permissions(host, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::replace);
  // The callback hands its result back as an int, so the error code is converted here and again in
  // the comparison.
  const int result = testing::RunUnprivileged([] {
    IniFile ini(std::string{kIni});
    return static_cast<int>(ini.Write("con1", "remote", "1"));
  });
  EXPECT_EQ(result, static_cast<int>(platform::kErrorAccessDenied));
  EXPECT_EQ(Sandbox::ReadFile(host), "[con1]\r\nremote=0\r\n");
}

TEST(IniFileWrite, FilePermissionsSurviveTheReplacement) {
  Sandbox sandbox;
  const auto host = sandbox.WriteFile(kIni, "[con1]\r\nremote=0\r\n");
  // The owner may read and write, the group may only read, and others get nothing; a replacement
  // file has to carry over exactly this mode.
  fs::permissions(host, fs::perms(0640), fs::perm_options::replace);
  IniFile ini(std::string{kIni});
  ASSERT_EQ(ini.Write("con1", "remote", "1"), 0u);
  EXPECT_EQ(fs::status(host).permissions(), fs::perms(0640));
  // Counts the entries of the folder: one means that only Connection.ini is there.
  EXPECT_EQ(std::distance(fs::directory_iterator(host.parent_path()), fs::directory_iterator()),
            1);  // no temporary file left beside it
}

TEST(IniFileWrite, RelativePathIsInTheCurrentFolder) {
  Sandbox sandbox;
  IniFile ini(".\\KorvantUploader.INI");
  ASSERT_EQ(ini.Write("InstallSearch", "Maximize", "No"), 0u);
  // Read through the host's current folder, not through a drive, to show where the relative path
  // led.
  EXPECT_EQ(Sandbox::ReadFile(fs::current_path() / "KorvantUploader.INI"),
            "[InstallSearch]\r\nMaximize=No\r\n");
  // The same object finds the value it has just written, with section and key in another letter
  // case.
  EXPECT_EQ(ini.Read("installsearch", "MAXIMIZE"), "No");
}

TEST(IniFileDeleteKey, RemovesOnlyThatLine) {
  Sandbox sandbox;
  const auto host = sandbox.WriteFile(kProgramIni, "[InstallSearch]\r\nXPos=10\r\nYPos=20\r\n");
  IniFile ini(std::string{kProgramIni});
  EXPECT_EQ(ini.DeleteKey("installsearch", "xpos"), 0u);
  EXPECT_EQ(Sandbox::ReadFile(host), "[InstallSearch]\r\nYPos=20\r\n");
  // Deleting a key that is not there counts as success and leaves the file as it was.
  EXPECT_EQ(ini.DeleteKey("InstallSearch", "Width"), 0u);
  EXPECT_EQ(Sandbox::ReadFile(host), "[InstallSearch]\r\nYPos=20\r\n");
}

TEST(IniFileDeleteKey, MissingFileStaysMissing) {
  Sandbox sandbox;
  IniFile ini(std::string{kProgramIni});
  // With no file there is nothing to delete: the result is 0, and no empty file is created.
  EXPECT_EQ(ini.DeleteKey("InstallSearch", "XPos"), 0u);
  EXPECT_FALSE(fs::exists(sandbox.Host(kProgramIni)));
}

// A value of nullopt expects the key not to be found; an empty text expects a key that is there
// with nothing after its equals sign.
struct ReadCase {
  std::string_view name;
  std::string_view section;
  std::string_view key;
  std::optional<std::string_view> value;
};

// Mixes CR LF and LF line ends, blanks and a tab around values, a line without an equals sign, and
// a second InstallSearch section in lower case.
constexpr std::string_view kReadText =
    "[InstallSearch]\r\n"
    "Maximize =  No  \r\n"
    "XPos=\t12\r\n"
    "Empty=\r\n"
    "NoEquals\r\n"
    "[GetCredentials]\n"
    "XPos=7\n"
    "[installsearch]\r\n"
    "Minimize=Yes\r\n";

// Minimize stands only in the second of the two equal sections, and since the first one counts, it
// is not found. XPos occurs in two different sections and gives 12 or 7 depending on the one asked
// for.
constexpr std::array kReadCases = {
    ReadCase{"ValueTrimmed", "InstallSearch", "Maximize", "No"},
    ReadCase{"TabsTrimmed", "InstallSearch", "XPos", "12"},
    ReadCase{"AnyCase", "INSTALLSEARCH", "xpos", "12"},
    ReadCase{"EmptyValue", "InstallSearch", "Empty", ""},
    ReadCase{"LineWithoutEqualsIsNoKey", "InstallSearch", "NoEquals", std::nullopt},
    ReadCase{"OtherSectionLfLines", "GetCredentials", "XPos", "7"},
    ReadCase{"FirstOfEqualSectionsCounts", "InstallSearch", "Minimize", std::nullopt},
    ReadCase{"MissingSection", "Nowhere", "XPos", std::nullopt},
    ReadCase{"MissingKey", "GetCredentials", "Width", std::nullopt},
};

TEST(IniFileRead, Values) {
  Sandbox sandbox;
  sandbox.WriteFile(kProgramIni, kReadText);
  IniFile ini(std::string{kProgramIni});
  for (const auto& c : kReadCases) {
    SCOPED_TRACE(c.name);
    const auto value = ini.Read(c.section, c.key);
    // Stops the test on a mismatch, so the comparison below reads both values only when both are
    // there.
    ASSERT_EQ(value.has_value(), c.value.has_value());
    if (value) {
      EXPECT_EQ(*value, *c.value);
    }
  }
  EXPECT_TRUE(ini.HasSection("getcredentials"));
  // A section that the text does not contain must be reported as absent.
  EXPECT_FALSE(ini.HasSection("__Dont_Touch_Me__"));
}

TEST(IniFileRead, MissingFileOrUnboundHasNothing) {
  Sandbox sandbox;
  EXPECT_FALSE(IniFile(std::string{kProgramIni}).Read("InstallSearch", "XPos"));
  // An IniFile made without a path can still be read from: it answers as a missing file does, with
  // no value.
  EXPECT_FALSE(IniFile().Read("InstallSearch", "XPos"));
  EXPECT_FALSE(IniFile(std::string{kProgramIni}).HasSection("InstallSearch"));
}

}  // namespace
}  // namespace korvant
