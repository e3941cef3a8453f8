/*
 * Follows a PowerShell command from the program's arguments to its effect on disk: ReadInvocation
 * finds the command text, ParseCommand splits it into a name and named parameters, and
 * RunCommandText carries it out. The parser tests look at the parsed values alone and need no
 * sandbox. The tables of refusals and of New-Item cases run each command in a sandbox of its own,
 * so no case sees what another left. Refusals are judged by comparing the drives before and after.
 */
#include "powershell/powershell_command.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string_view>

#include "powershell/powershell_cmdlets.h"
#include "support/host.h"
#include "support/sandbox.h"

namespace korvant::powershell {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;

TEST(PowershellInvocation, CommandTextIsEverythingAfterCommand) {
  // -WindowStyle is passed over together with its value, and the words after -Command are joined
  // with single spaces, even those that look like parameters. An unknown parameter before -Command
  // leaves no command text, although one follows.
  const auto invocation =
      ReadInvocation({"-WindowStyle", "Normal", "-Command", "New-Item", "-Name", "x"});
  ASSERT_TRUE(invocation.commandText);
  EXPECT_EQ(*invocation.commandText, "New-Item -Name x");
  EXPECT_FALSE(ReadInvocation({"-WindowStyle", "Normal"}).commandText);
  EXPECT_FALSE(ReadInvocation({"-Bogus", "-Command", "x"}).commandText);
}

TEST(PowershellParse, QuotesEscapesAndParameters) {
  // One text covers several rules: "" inside double quotes stands for one double quote, '' inside
  // single quotes for one single quote, a value may follow its parameter after a colon, and
  // NoCompression belongs to a name in lower case. Backslashes stay as they are.
  const auto parsed = ParseCommand(
      "Compress-Archive -Path \"C:\\My \"\"Data\"\"\\*\" -DestinationPath:'C:\\it''s.zip' "
      "-compressionlevel NoCompression -Force");
  ASSERT_TRUE(parsed.command) << parsed.error;
  const Command& command = *parsed.command;
  EXPECT_EQ(command.name, "Compress-Archive");
  ASSERT_EQ(command.named.size(), 4u);
  EXPECT_EQ(command.named[0].value, "C:\\My \"Data\"\\*");
  EXPECT_EQ(command.named[1].name, "DestinationPath");
  EXPECT_EQ(command.named[1].value, "C:\\it's.zip");
  EXPECT_EQ(command.named[2].value, "NoCompression");
  // A switch is listed like the other parameters but has no value, which tells it from a parameter
  // given an empty string.
  EXPECT_FALSE(command.named[3].value);
}

// A folder's contents as a source, and PowerShell's typographic single quotes.
TEST(PowershellParse, TheListOfAFoldersItemsAndEveryKindOfSingleQuote) {
  // The bytes \x91, \x92 and \x82 are typographic single quotes in Windows-1252. A string may open
  // with one kind and close with another, and a doubled one inside stands for itself once:
  // \x82\x82 gives \x82. A C++ hex escape runs on over hex digits, so the letter after it must not
  // be one of a to f.
  const auto parsed = ParseCommand(
      "Compress-Archive -LiteralPath (Get-ChildItem -LiteralPath 'C:\\Jan\x92\x92s [1]' -Force)."
      "FullName -DestinationPath \x91x\x82\x82y\x92");
  ASSERT_TRUE(parsed.command) << parsed.error;
  const Command& command = *parsed.command;
  ASSERT_EQ(command.named.size(), 2u);
  EXPECT_EQ(command.named[0].name, "LiteralPath");
  // The value is the folder inside the parentheses, and listsChildren tells that its items are
  // meant rather than the folder itself.
  EXPECT_EQ(command.named[0].value, "C:\\Jan\x92s [1]");
  EXPECT_TRUE(command.named[0].listsChildren);
  EXPECT_EQ(command.named[1].value, "x\x82y");
  EXPECT_FALSE(command.named[1].listsChildren);
}

// The program's form: paths in variables of the environment, whose values are taken as they are,
// however much of PowerShell's syntax they hold.
TEST(PowershellParse, VariablesOfTheEnvironmentAreValuesNeverCode) {
  // The value holds quotes of several kinds, a backtick, a subexpression, a semicolon and a
  // variable, each of which would end or change the command if the text were parsed after the
  // variable is filled in.
  const std::string folder = "C:\\O'Brien \x91x\x92 `$(New-Item x) [1];\"y\" $z";
  testing::SetEnvironment("KorvantSource", folder);
  testing::SetEnvironment("KorvantArchive", "-Force");  // a value, not a parameter
  const auto parsed = ParseCommand(
      "Compress-Archive -LiteralPath (Get-ChildItem -LiteralPath $env:KorvantSource -Force)."
      "FullName -DestinationPath $ENV:KorvantArchive -Force");
  // The variables go before the first ASSERT, which could leave the test early and let them reach
  // other tests. The parsed command already holds their values.
  testing::UnsetEnvironment("KorvantSource");
  testing::UnsetEnvironment("KorvantArchive");
  ASSERT_TRUE(parsed.command) << parsed.error;
  const Command& command = *parsed.command;
  ASSERT_EQ(command.named.size(), 3u);
  EXPECT_EQ(command.named[0].value, folder);
  EXPECT_TRUE(command.named[0].listsChildren);
  EXPECT_EQ(command.named[1].name, "DestinationPath");
  EXPECT_EQ(command.named[1].value, "-Force");
  EXPECT_FALSE(command.named[2].value);
}

TEST(PowershellParse, ParameterNamesMatchByUniqueBeginning) {
  const std::vector<std::string_view> names = {"Path", "LiteralPath", "DestinationPath", "Force"};
  // Case does not count, and a name must match from its start: "PATH" finds Path but not
  // LiteralPath, which merely ends in it. "x" begins none of the names and gives nullopt.
  EXPECT_EQ(MatchParameter("dest", names), "DestinationPath");
  EXPECT_EQ(MatchParameter("PATH", names), "Path");
  EXPECT_EQ(MatchParameter("x", names), std::nullopt);
}

struct RefusalCase {
  std::string_view name;
  std::string_view command;
};

// Commands the stand-in must refuse, touching nothing.
constexpr std::array kRefusals = {
    RefusalCase{"UnknownCommand", "Remove-Item -Path \"C:\\Data\" -Recurse"},
    RefusalCase{"Empty", "   "},
    RefusalCase{"UnterminatedString", "New-Item -ItemType Directory -Path \"C:\\ -Name New"},
    RefusalCase{"SecondStatement", "New-Item -ItemType Directory -Path C:\\ -Name New; rm x"},
    RefusalCase{"Pipeline", "New-Item -ItemType Directory -Path C:\\ -Name New | Out-Null"},
    RefusalCase{"VariableInString", "New-Item -ItemType Directory -Path \"$env:TEMP\" -Name New"},
    RefusalCase{"UnknownParameter", "New-Item -ItemType Directory -Path C:\\ -Name New -Bogus"},
    RefusalCase{"PositionalArgument", "New-Item C:\\New -ItemType Directory"},
    RefusalCase{"FileItem", "New-Item -ItemType File -Path C:\\ -Name New"},
    RefusalCase{"MissingValue", "New-Item -ItemType Directory -Name"},
    RefusalCase{"CompressUpdate",
                "Compress-Archive -Path \"C:\\Data\\*\" -DestinationPath \"C:\\New.zip\" -Update"},
    RefusalCase{"CompressOtherExtension",
                "Compress-Archive -Path \"C:\\Data\\*\" -DestinationPath \"C:\\New.rar\""},
    RefusalCase{"CompressBadLevel",
                "Compress-Archive -Path \"C:\\Data\\*\" -DestinationPath \"C:\\New.zip\" "
                "-CompressionLevel Maximum"},
    RefusalCase{"CompressMissingSource",
                "Compress-Archive -Path \"C:\\Nothing\\*\" -DestinationPath \"C:\\New.zip\""},
    RefusalCase{"CompressEmptyFolder",
                "Compress-Archive -Path \"C:\\Empty\\*\" -DestinationPath \"C:\\New.zip\" -Force"},
    RefusalCase{"CompressIntoMissingFolder",
                "Compress-Archive -Path \"C:\\Data\\*\" -DestinationPath \"C:\\New\\a.zip\""},
    RefusalCase{"ExpandMissingArchive",
                "Expand-Archive -Path \"C:\\Nothing.zip\" -DestinationPath \"C:\\New\" -Force"},
    RefusalCase{"ExpandNoZip",
                "Expand-Archive -Path \"C:\\Data\\a.txt\" -DestinationPath \"C:\\New\" -Force"},
    RefusalCase{"ExpandNotAnArchive",
                "Expand-Archive -Path \"C:\\Data\\fake.zip\" -DestinationPath \"C:\\New\""},
    // The one expression carried out is the list of a folder's items, as a source.
    RefusalCase{"ListOfAnotherCommand",
                "Compress-Archive -LiteralPath (Get-Item -LiteralPath 'C:\\Data' -Force).FullName "
                "-DestinationPath 'C:\\New.zip'"},
    RefusalCase{"ListWithoutForce",
                "Compress-Archive -LiteralPath (Get-ChildItem -LiteralPath 'C:\\Data').FullName "
                "-DestinationPath 'C:\\New.zip'"},
    RefusalCase{"ListOfAnotherProperty",
                "Compress-Archive -LiteralPath (Get-ChildItem -LiteralPath 'C:\\Data' -Force).Name "
                "-DestinationPath 'C:\\New.zip'"},
    RefusalCase{"ListUnclosed",
                "Compress-Archive -LiteralPath (Get-ChildItem -LiteralPath 'C:\\Data' -Force"},
    RefusalCase{"ListAsDestination",
                "Compress-Archive -LiteralPath 'C:\\Data\\a.txt' -DestinationPath "
                "(Get-ChildItem -LiteralPath 'C:\\Data' -Force).FullName"},
    RefusalCase{"ListOfAnEmptyFolder",
                "Compress-Archive -LiteralPath (Get-ChildItem -LiteralPath 'C:\\Empty' -Force)."
                "FullName -DestinationPath 'C:\\New.zip'"},
    RefusalCase{"ListAsCommand", "(Get-ChildItem -LiteralPath 'C:\\Data' -Force).FullName"},
    // PowerShell binds no null or empty path; a variable is a whole word here.
    RefusalCase{"VariableNotSet",
                "Expand-Archive -LiteralPath $env:KorvantNoSuchVariable -DestinationPath C:\\New"},
    RefusalCase{"VariableWithoutName",
                "Expand-Archive -LiteralPath $env: -DestinationPath C:\\New"},
    RefusalCase{"VariableFollowedByText",
                "Compress-Archive -LiteralPath $env:PATH\\x -DestinationPath C:\\New.zip"},
};

// Every name below the drives folder, with the content of each file.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> seen;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Paths relative to the root make two snapshots comparable name by name, and the content shows
    // a file rewritten in place. Folders get a fixed text so that empty ones count too. Times are
    // not compared.
    seen[fs::relative(entry.path(), root).string()] =
        entry.is_regular_file() ? Sandbox::ReadFile(entry.path()) : "<folder>";
  }
  return seen;
}

TEST(PowershellRefusals, ExitOneWithAMessageAndNothingTouched) {
  for (const auto& c : kRefusals) {
    SCOPED_TRACE(c.name);
    Sandbox sandbox;
    // The files and the empty folder give the cases something real to fail on: a.txt has the wrong
    // extension for Expand-Archive, fake.zip has the right one but no archive inside, and C:\Empty
    // gives a source without items.
    sandbox.WriteFile("C:\\Data\\a.txt", "a");
    sandbox.WriteFile("C:\\Data\\fake.zip", "no archive");
    fs::create_directories(sandbox.Host("C:\\Empty"));
    // Taken after the set-up, so that a difference at the end can come only from the command.
    const auto before = Snapshot(sandbox.Drives());
    std::string errors;
    EXPECT_EQ(RunCommandText(c.command, errors), 1);
    EXPECT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), '\n');
    EXPECT_EQ(Snapshot(sandbox.Drives()), before);
  }
}

struct NewItemCase {
  std::string_view name;
  std::string_view command;
  int exitCode;
};

// -Path with -Name and -Path alone must make the same folder, C:\Korvant. -Force turns an existing
// folder into success, but not a file of that name. In the quoted form the backslash before the
// closing quote is part of the path.
constexpr std::array kNewItemCases = {
    // What the command line leaves of the program's command: the path unquoted, one backslash.
    NewItemCase{"ProgramsForm", "New-Item -ItemType Directory -Path C:\\ -Name Korvant", 0},
    NewItemCase{"Quoted", "new-item -itemtype directory -path \"C:\\\" -name 'Korvant'", 0},
    NewItemCase{"PathOnly", "New-Item -ItemType Directory -Path C:\\Korvant", 0},
    NewItemCase{"Exists", "New-Item -ItemType Directory -Path C:\\ -Name Existing", 1},
    NewItemCase{"ExistsWithForce", "New-Item -ItemType Directory -Path C:\\ -Name Existing -Force",
                0},
    NewItemCase{"FileOfThatName", "New-Item -ItemType Directory -Path C:\\ -Name File -Force", 1},
    NewItemCase{"ParentMissing", "New-Item -ItemType Directory -Path C:\\No\\Such -Name Korvant",
                1},
};

TEST(PowershellNewItem, MakesOneFolder) {
  for (const auto& c : kNewItemCases) {
    SCOPED_TRACE(c.name);
    Sandbox sandbox;
    fs::create_directories(sandbox.Host("C:\\Existing"));
    sandbox.WriteFile("C:\\File", "x");
    std::string errors;
    EXPECT_EQ(RunCommandText(c.command, errors), c.exitCode) << errors;
    // ExistsWithForce succeeds on C:\Existing and makes no C:\Korvant, so it is left out of this
    // check.
    if (c.exitCode == 0 && c.name != "ExistsWithForce") {
      EXPECT_TRUE(fs::is_directory(sandbox.Host("C:\\Korvant")));
    }
    // ParentMissing names C:\No\Such as the parent; the failed command must not leave even the
    // first of those folders behind.
    EXPECT_FALSE(fs::exists(sandbox.Host("C:\\No")));
  }
}

}  // namespace
}  // namespace korvant::powershell
