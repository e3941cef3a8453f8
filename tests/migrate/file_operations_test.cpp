#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "migrate/archive_commands.h"
#include "migrate/folder_copy.h"
#include "migrate/powershell_runner.h"
#include "migrate/system_error_text.h"
#include "migrate/text_tests.h"
#include "platform/linux/windows_error_from_errno.h"
#include "platform/process.h"
#include "platform/recording/recording_ui.h"
#include "platform/zip_archive.h"
#include "support/host.h"
#include "support/sandbox.h"
#include "support/trace/trace_capture.h"
#include "support/zip_contents.h"

namespace korvant {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;
using testing::TraceCapture;

// PATH holds the built stand-in, or not, or another folder, for one test.
class PathWith {
 public:
  explicit PathWith(bool powershell)
      : PathWith(powershell ? testing::BuiltProgramsFolder() : fs::path("/nonexistent")) {}
  explicit PathWith(const fs::path& folder) {
    if (const char* path = getenv("PATH")) saved_ = path;
    setenv("PATH", (folder.string() + ":/usr/bin:/bin").c_str(), 1);
  }
  ~PathWith() { setenv("PATH", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

TEST(PowerShellCommandLine, ExactFormsOfTheProgram) {
  const PowerShellCommand folder = CompressArchiveCommand("C:\\X\\pdf\\*", "C:\\X\\pdf.zip");
  EXPECT_EQ(folder.text,
            "Compress-Archive -LiteralPath (Get-ChildItem -LiteralPath $env:KorvantSource -Force)."
            "FullName -DestinationPath $env:KorvantArchive -CompressionLevel NoCompression -Force");
  const platform::ChildVariables folderPaths = {{"KorvantSource", "C:\\X\\pdf"},
                                                {"KorvantArchive", "C:\\X\\pdf.zip"}};
  EXPECT_EQ(folder.paths, folderPaths);
  const PowerShellCommand file = CompressArchiveCommand("C:\\X\\Connection.ini", "C:\\X\\c.zip");
  EXPECT_EQ(file.text,
            "Compress-Archive -LiteralPath $env:KorvantSource -DestinationPath $env:KorvantArchive "
            "-CompressionLevel NoCompression -Force");
  const platform::ChildVariables filePaths = {{"KorvantSource", "C:\\X\\Connection.ini"},
                                              {"KorvantArchive", "C:\\X\\c.zip"}};
  EXPECT_EQ(file.paths, filePaths);
  // On this host the stand-in is started by its name; Windows starts its own by its full path.
  EXPECT_EQ(PowerShellCommandLine("New-Item -ItemType Directory -Path \"C:\\\\\" -Name Korvant"),
            "\"Powershell\" -NoProfile -WindowStyle Normal -Command \"New-Item -ItemType Directory "
            "-Path \"C:\\\\\" -Name Korvant\"");
  const PowerShellCommand expand = ExpandArchiveCommand("C:\\T\\data.zip", "C:\\T\\data\\");
  EXPECT_EQ(expand.text,
            "Expand-Archive -LiteralPath $env:KorvantArchive -DestinationPath "
            "$env:KorvantDestination -Force");
  const platform::ChildVariables expandPaths = {{"KorvantArchive", "C:\\T\\data.zip"},
                                                {"KorvantDestination", "C:\\T\\data\\"}};
  EXPECT_EQ(expand.paths, expandPaths);
}

// Whatever a folder's name holds, in whatever code page (the bytes of Windows-1252 or of UTF-8,
// where Windows' "Use Unicode UTF-8" option makes ’ three bytes that a byte-wise doubling misses
// and ‛ has no Windows-1252 form at all), the command line PowerShell gets is the same fixed ASCII
// text: the name travels in the environment, byte for byte, and PowerShell reads it as a value.
TEST(PowerShellCommandLine, NoFolderNameIsPartOfTheCommandTextOnAnyCodePage) {
  const std::array<const char*, 10> names = {{
      "Tarvo",
      "Jan\x92s \x91x\x82",                          // ’ ‘ ‚ in Windows-1252
      "Jan\xE2\x80\x99s \xE2\x80\x9Bx\xE2\x80\x98",  // ’ ‛ ‘ in UTF-8
      "O'Brien''s",
      "Tarvo`$x`n",
      "Tarvo$(New-Item -ItemType Directory -Path C:\\ -Name Gehackt)",
      "Tarvo[1]*?",
      "a'; New-Item -ItemType Directory -Path C:\\ -Name Gehackt; '",
      "Tarvo\" -Command \"x",
      "\xE2\x80\x9B; $(x) \xE2\x80\x99",
  }};
  const auto line = [](const PowerShellCommand& command) {
    return PowerShellCommandLine(command.text).value_or("");
  };
  const std::string compressLine = line(CompressArchiveCommand("C:\\Tarvo\\data\\*", "C:\\a.zip"));
  const std::string expandLine = line(ExpandArchiveCommand("C:\\a.zip", "C:\\b\\"));
  for (const std::string name : names) {
    SCOPED_TRACE(name);
    const std::string folder = "C:\\" + name + "\\data";
    const PowerShellCommand compress = CompressArchiveCommand(folder + "\\*", folder + ".zip");
    EXPECT_EQ(line(compress), compressLine);
    EXPECT_EQ(compress.paths[0].value, folder);
    EXPECT_EQ(compress.paths[1].value, folder + ".zip");
    const PowerShellCommand expand = ExpandArchiveCommand(folder + ".zip", folder + "\\");
    EXPECT_EQ(line(expand), expandLine);
    EXPECT_EQ(expand.paths[0].value, folder + ".zip");
    EXPECT_EQ(expand.paths[1].value, folder + "\\");
  }
  for (const char c : compressLine + expandLine) {
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "a byte outside printable ASCII: " << int(c);
  }
}

TEST(PowerShellCommandLine, ACommandTooLongIsRefusedNeverCut) {
  // The line: "Powershell" in quotes (12), the options (42), the command and its closing quote.
  const std::size_t fits = kPowerShellLineWidth - 12 - 42 - 1;
  ASSERT_TRUE(PowerShellCommandLine(std::string(fits, 'x')).has_value());
  EXPECT_EQ(PowerShellCommandLine(std::string(fits, 'x'))->size(), kPowerShellLineWidth);
  EXPECT_FALSE(PowerShellCommandLine(std::string(fits + 1, 'x')).has_value());

  Sandbox sandbox;
  PathWith path(true);
  platform::RecordingUserInterface ui;
  fs::create_directories(sandbox.Host("C:\\"));
  // Cut anywhere, this would still make a folder.
  const std::string command = "New-Item -ItemType Directory -Path \"C:\\\\\" -Name Nooit" +
                              std::string(fits, ' ') + "-Force";
  EXPECT_EQ(RunPowerShell(ui, command), platform::kStartFailed);
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui.MessageBoxes()[0].text,
            "De opdracht voor PowerShell is te lang (meer dan 1024 tekens) en wordt niet "
            "uitgevoerd.");
  EXPECT_FALSE(fs::exists(sandbox.Host("C:\\Nooit")));
}

TEST(RunPowerShell, RunsTheStandInAndReportsItsExitCode) {
  Sandbox sandbox;
  PathWith path(true);
  platform::RecordingUserInterface ui;
  fs::create_directories(sandbox.Host("C:\\"));  // the drive
  EXPECT_EQ(RunPowerShell(ui, "New-Item -ItemType Directory -Path \"C:\\\\\" -Name Korvant"), 0);
  EXPECT_TRUE(fs::is_directory(sandbox.Host("C:\\Korvant")));
  EXPECT_EQ(RunPowerShell(ui, "New-Item -ItemType Directory -Path \"C:\\\\\" -Name Korvant"), 1);
}

TEST(RunPowerShell, MissingPowerShellIsAStartFailure) {
  Sandbox sandbox;
  PathWith path(false);
  platform::RecordingUserInterface ui;
  EXPECT_EQ(RunPowerShell(ui, "New-Item -ItemType Directory -Path \"C:\\\\\" -Name Korvant"),
            platform::kStartFailed);
  EXPECT_FALSE(fs::exists(sandbox.Host("C:\\Korvant")));
}

TEST(ArchiveCommands, CompressFolderAndExpandBesideThroughTheStandIn) {
  Sandbox sandbox;
  PathWith path(true);
  platform::RecordingUserInterface ui;
  sandbox.WriteFile("C:\\X\\pdf\\a.pdf", "pdf a");
  sandbox.WriteFile("C:\\X\\pdf\\sub\\b.pdf", "pdf b");
  EXPECT_EQ(CompressFolder(ui, "C:\\X\\pdf"), "C:\\X\\pdf.zip");
  ASSERT_TRUE(fs::exists(sandbox.Host("C:\\X\\pdf.zip")));
  fs::rename(sandbox.Host("C:\\X\\pdf.zip"), sandbox.Host("C:\\X\\copy.zip"));
  EXPECT_EQ(ExpandZipBeside(ui, "C:\\X\\copy.zip"), "C:\\X\\copy\\");
  EXPECT_EQ(Sandbox::ReadFile(sandbox.Host("C:\\X\\copy\\sub\\b.pdf")), "pdf b");
  EXPECT_TRUE(ui.MessageBoxes().empty());
}

TEST(ArchiveCommands, FailuresShowTheirMessageBox) {
  Sandbox sandbox;
  PathWith path(true);
  platform::RecordingUserInterface ui;
  EXPECT_EQ(CompressArchive(ui, "C:\\Leeg\\*", "C:\\Leeg.zip"), "C:\\Leeg.zip");
  EXPECT_EQ(ExpandArchive(ui, "C:\\Geen.zip", "C:\\Uit"), "C:\\Uit");
  ASSERT_EQ(ui.MessageBoxes().size(), 2u);
  EXPECT_EQ(ui.MessageBoxes()[0].text,
            "Compression of \"C:\\Leeg\\*\" to \"C:\\Leeg.zip\" failed...");
  EXPECT_EQ(ui.MessageBoxes()[1].text, "Extraction of \"C:\\Geen.zip\" to \"C:\\Uit\" failed...");
  for (const auto& box : ui.MessageBoxes()) {
    EXPECT_EQ(box.caption, "");
    EXPECT_EQ(box.icon, platform::MessageIcon::kNone);
    EXPECT_EQ(box.buttons, platform::MessageButtons::kOk);
  }
}

std::vector<std::string> ArchiveLines(const std::vector<std::string>& lines) {
  std::vector<std::string> archive;
  for (const auto& line : lines) {
    if (line.rfind("[archive] ", 0) == 0) archive.push_back(line);
  }
  return archive;
}

class CopyFolderViaArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.WriteFile("C:\\Marquelstan\\Software\\data\\klant.dat", "klanten");
    sandbox_.WriteFile("C:\\Marquelstan\\Software\\data\\2024\\boek.dat", "boekingen");
    // The user's own file of the name the archive once had: it must survive untouched.
    userZip_ = sandbox_.WriteFile("C:\\Marquelstan\\Software\\data.zip", "the user's own zip");
  }

  // Every name in the installation, to show it was only read.
  std::vector<std::string> Installation() const {
    std::vector<std::string> names;
    const auto root = sandbox_.Host("C:\\Marquelstan");
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      names.push_back(fs::relative(entry.path(), root).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  Sandbox sandbox_;
  fs::path userZip_;
  platform::RecordingUserInterface ui_;
};

TEST_F(CopyFolderViaArchiveTest, WithPowerShellStagesOneArchiveAndLeavesTheSourceAlone) {
  PathWith path(true);
  const auto before = Installation();
  EXPECT_EQ(CopyFolderViaArchive(ui_, 0, "C:\\Marquelstan\\Software\\data",
                                 "C:\\Korvant\\.transfer\\data"),
            0);
  EXPECT_TRUE(fs::is_regular_file(sandbox_.Host("C:\\Korvant\\.transfer\\data.zip")));
  EXPECT_FALSE(fs::exists(sandbox_.Host("C:\\Korvant\\.transfer\\data")));
  // Nothing else is left in the staging folder: no intermediate archive.
  EXPECT_EQ(std::distance(fs::directory_iterator(sandbox_.Host("C:\\Korvant\\.transfer")),
                          fs::directory_iterator()),
            1);
  EXPECT_EQ(Installation(), before);
  EXPECT_EQ(Sandbox::ReadFile(userZip_), "the user's own zip");
  EXPECT_TRUE(ui_.MessageBoxes().empty());
}

// The installation's folder is whatever the user chose in the open-file dialog, and anybody may
// name a folder. Its name reaches PowerShell as a value, never as code: the archive holds exactly
// that folder's data, PowerShell itself made it (the trace says so, and no failure is told), and
// nothing in the name ran. (‛ and UTF-8's forms of the quotes have no Windows-1252 form, which this
// host's paths are: NoFolderNameIsPartOfTheCommandTextOnAnyCodePage covers them.)
TEST_F(CopyFolderViaArchiveTest, FolderNamesArePowerShellValuesNeverCodeOrPatterns) {
  PathWith path(true);
  const TraceCapture trace;
  // A folder that "[1]" would match as a pattern, with other data.
  sandbox_.WriteFile("C:\\Tarvo1\\data\\ander.dat", "someone else's");
  for (const char* name :
       {"Tarvo$(New-Item -ItemType Directory -Path C:\\ -Name Gehackt)", "Tarvo`$x`n", "Tarvo$x",
        "Tarvo[1]", "O'Brien", "Jan\x92s Tarvo", "\x91Tarvo\x82 \x92\x92",
        "x'; New-Item -ItemType Directory -Path C:\\ -Name Gehackt; '", "Tarvo; Tarvo",
        "Tarvo\" -Force \"x"}) {
    SCOPED_TRACE(name);
    fs::remove_all(sandbox_.Host("C:\\Korvant"));
    ui_ = platform::RecordingUserInterface();
    const std::string folder = std::string("C:\\") + name;
    sandbox_.WriteFile(folder + "\\data\\klant.dat", "klanten van " + std::string(name));
    sandbox_.WriteFile(folder + "\\data\\2024\\boek.dat", "boekingen");
    const std::size_t traced = trace.Lines().size();

    EXPECT_EQ(CopyFolderViaArchive(ui_, 0, folder + "\\data", "C:\\Korvant\\.transfer\\data"), 0);
    EXPECT_TRUE(ui_.MessageBoxes().empty());
    EXPECT_EQ(testing::ZipContents(sandbox_.Host("C:\\Korvant\\.transfer\\data.zip")),
              testing::FolderContents(sandbox_.Host(folder + "\\data")));
    const auto lines = trace.Lines();
    EXPECT_EQ(
        ArchiveLines({lines.begin() + static_cast<std::ptrdiff_t>(traced), lines.end()}),
        std::vector<std::string>{"[archive] Compress-Archive of \"" + folder +
                                 "\\data\\*\" made "
                                 "\"C:\\Korvant\\.transfer\\data.partial.zip\": 2 entries, as "
                                 "the folder holds them"});
    EXPECT_FALSE(fs::exists(sandbox_.Host("C:\\Gehackt")));
  }
}

TEST_F(CopyFolderViaArchiveTest, ExpandedCopyReplacesTheArchiveByTheFolder) {
  PathWith path(true);
  EXPECT_EQ(CopyFolderViaArchive(ui_, 1, "C:\\Marquelstan\\Software\\data", "C:\\Kopie\\data"), 0);
  EXPECT_EQ(Sandbox::ReadFile(sandbox_.Host("C:\\Kopie\\data\\2024\\boek.dat")), "boekingen");
  EXPECT_FALSE(fs::exists(sandbox_.Host("C:\\Kopie\\data.zip")));
  EXPECT_TRUE(ui_.MessageBoxes().empty());
}

// Where PowerShell makes no whole archive of the folder, the program makes it: the folder is staged
// as its archive, never as a folder, which would not reach the cloud; and never as an archive that
// lacks part of it. Windows PowerShell 5.1 leaves hidden items out and still ends with 0, and fails
// on a file over its size limit; the stand-in does both, with the limit lowered here.
enum class Shell {
  kStandIn,
  kAbsent,
  kFailing,
  kFailingWithAHalfArchive,
  kEndingWellWithAnArchiveLackingAFile,
  kEndingWellWithAFileOfAnotherSize,
  kEndingWellWithNoZipArchive,
};

struct NoWholeArchiveCase {
  const char* name;
  Shell shell;
  const char* extraFile;    // added to the installation's data folder, with 1001 bytes
  const char* traceReason;  // what the trace line gives as the reason
};

constexpr std::array kNoWholeArchiveCases = {
    NoWholeArchiveCase{"PowerShell absent", Shell::kAbsent, nullptr,
                       "PowerShell could not be started"},
    NoWholeArchiveCase{"PowerShell failing", Shell::kFailing, nullptr,
                       "Compress-Archive ended with exit code 1"},
    NoWholeArchiveCase{"PowerShell failing after writing part of an archive",
                       Shell::kFailingWithAHalfArchive, nullptr,
                       "Compress-Archive ended with exit code 1"},
    NoWholeArchiveCase{"a hidden file, left out by PowerShell", Shell::kStandIn, ".verborgen.dat",
                       "its archive lacks 1 of the folder's 3 files ('.verborgen.dat')"},
    NoWholeArchiveCase{"a hidden folder, left out by PowerShell", Shell::kStandIn,
                       "2024\\.cache\\index.dat",
                       "its archive lacks 1 of the folder's 3 files ('2024/.cache/index.dat')"},
    NoWholeArchiveCase{"a file over PowerShell's size limit", Shell::kStandIn, "groot.dat",
                       "Compress-Archive ended with exit code 1"},
    NoWholeArchiveCase{"an archive without a file, exit code 0",
                       Shell::kEndingWellWithAnArchiveLackingAFile, nullptr,
                       "its archive lacks 1 of the folder's 2 files ('klant.dat')"},
    NoWholeArchiveCase{"a file of another size, exit code 0",
                       Shell::kEndingWellWithAFileOfAnotherSize, nullptr,
                       "its archive holds 'klant.dat' with 3 bytes, the folder's file has 7"},
    NoWholeArchiveCase{"no ZIP archive, exit code 0", Shell::kEndingWellWithNoZipArchive, nullptr,
                       "its archive cannot be read as a ZIP archive"},
};

// A PowerShell that fails, or ends with 0, after putting something where the staging archive is
// made: part of an archive, an archive of other contents, or no archive at all.
fs::path ScriptedPowerShell(const Sandbox& sandbox, Shell shell) {
  const fs::path folder = sandbox.Root() / "scripted";
  fs::create_directories(folder);
  const fs::path made = sandbox.Host("C:\\Korvant\\.transfer\\data.partial.zip");
  const fs::path other = sandbox.Root() / "other.zip";
  const auto archiveOf = [&](const std::map<std::string, std::string>& files) {
    const fs::path contents = sandbox.Root() / "other";
    fs::remove_all(contents);
    for (const auto& [name, content] : files) {
      fs::create_directories((contents / name).parent_path());
      std::ofstream(contents / name, std::ios::binary) << content;
    }
    ASSERT_TRUE(platform::WriteZipArchive(platform::FolderItemsInWindowsOrder(contents), other,
                                          platform::ZipCompression::kStore)
                    .Written());
  };
  std::ofstream script(folder / "Powershell");
  script << "#!/bin/sh\n";
  switch (shell) {
    case Shell::kFailingWithAHalfArchive:
      script << "printf 'PK half' > '" << made.string() << "'\nexit 1\n";
      break;
    case Shell::kEndingWellWithAnArchiveLackingAFile:
      archiveOf({{"2024/boek.dat", "boekingen"}});
      script << "cp '" << other.string() << "' '" << made.string() << "'\n";
      break;
    case Shell::kEndingWellWithAFileOfAnotherSize:
      archiveOf({{"2024/boek.dat", "boekingen"}, {"klant.dat", "oud"}});
      script << "cp '" << other.string() << "' '" << made.string() << "'\n";
      break;
    case Shell::kEndingWellWithNoZipArchive:
      script << "printf 'no archive at all' > '" << made.string() << "'\n";
      break;
    default:
      script << "exit 1\n";
  }
  script.close();
  fs::permissions(folder / "Powershell", fs::perms(0755));
  return folder;
}

// The program's own trace lines about archives, without the started programs' output.
fs::path PowerShellFolder(const Sandbox& sandbox, Shell shell) {
  if (shell == Shell::kStandIn) return testing::BuiltProgramsFolder();
  if (shell == Shell::kAbsent) return "/nonexistent";
  return ScriptedPowerShell(sandbox, shell);
}

TEST_F(CopyFolderViaArchiveTest, WithoutAWholeArchiveFromPowerShellTheProgramMakesIt) {
  const TraceCapture trace;
  testing::SetEnvironment("KORVANT_POWERSHELL_MAX_FILE_SIZE", "1000");
  for (const auto& c : kNoWholeArchiveCases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(sandbox_.Host("C:\\Korvant"));
    fs::remove_all(sandbox_.Host("C:\\Marquelstan\\Software\\data"));
    SetUp();
    if (c.extraFile != nullptr) {
      sandbox_.WriteFile(std::string("C:\\Marquelstan\\Software\\data\\") + c.extraFile,
                         std::string(1001, 'x'));
    }
    ui_ = platform::RecordingUserInterface();
    PathWith path(PowerShellFolder(sandbox_, c.shell));
    const auto before = Installation();
    const std::size_t traced = trace.Lines().size();

    EXPECT_EQ(CopyFolderViaArchive(ui_, 0, "C:\\Marquelstan\\Software\\data",
                                   "C:\\Korvant\\.transfer\\data"),
              0);
    // Every file of the folder, hidden ones included, byte for byte.
    EXPECT_EQ(testing::ZipContents(sandbox_.Host("C:\\Korvant\\.transfer\\data.zip")),
              testing::FolderContents(sandbox_.Host("C:\\Marquelstan\\Software\\data")));
    // The archive alone: no folder, no half archive.
    EXPECT_EQ(std::distance(fs::directory_iterator(sandbox_.Host("C:\\Korvant\\.transfer")),
                            fs::directory_iterator()),
              1);
    EXPECT_EQ(Installation(), before);
    // Mended, so nothing to acknowledge; the trace says what happened and why.
    EXPECT_TRUE(ui_.MessageBoxes().empty());
    const auto lines = trace.Lines();
    const std::vector<std::string> added(lines.begin() + static_cast<std::ptrdiff_t>(traced),
                                         lines.end());
    EXPECT_EQ(ArchiveLines(added),
              std::vector<std::string>{
                  "[archive] Compress-Archive of \"C:\\Marquelstan\\Software\\data\\*\": " +
                  std::string(c.traceReason) +
                  "; the program's own archive writer made "
                  "\"C:\\Korvant\\.transfer\\data.partial.zip\""});
    if (c.shell == Shell::kStandIn && c.extraFile == std::string("groot.dat")) {
      // PowerShell's own words reach the trace too, as a started program's console output does.
      EXPECT_EQ(added.front(),
                "Compress-Archive : Exception calling \"Write\" with \"3\" argument(s): \"Stream "
                "was too long.\"");
    }
  }
  testing::UnsetEnvironment("KORVANT_POWERSHELL_MAX_FILE_SIZE");
}

TEST_F(CopyFolderViaArchiveTest, AWholeArchiveFromPowerShellIsTakenAsItIs) {
  const TraceCapture trace;
  PathWith path(true);
  // A file at the size limit is still taken; an empty folder has its entry.
  testing::SetEnvironment("KORVANT_POWERSHELL_MAX_FILE_SIZE", "1000");
  sandbox_.WriteFile("C:\\Marquelstan\\Software\\data\\precies.dat", std::string(1000, 'p'));
  fs::create_directories(sandbox_.Host("C:\\Marquelstan\\Software\\data\\leeg"));
  EXPECT_EQ(CopyFolderViaArchive(ui_, 0, "C:\\Marquelstan\\Software\\data",
                                 "C:\\Korvant\\.transfer\\data"),
            0);
  testing::UnsetEnvironment("KORVANT_POWERSHELL_MAX_FILE_SIZE");
  EXPECT_EQ(testing::ZipContents(sandbox_.Host("C:\\Korvant\\.transfer\\data.zip")),
            testing::FolderContents(sandbox_.Host("C:\\Marquelstan\\Software\\data")));
  EXPECT_EQ(ArchiveLines(trace.Lines()),
            std::vector<std::string>{
                "[archive] Compress-Archive of \"C:\\Marquelstan\\Software\\data\\*\" made "
                "\"C:\\Korvant\\.transfer\\data.partial.zip\": 4 entries, as the folder holds "
                "them"});
}

TEST_F(CopyFolderViaArchiveTest, AFileThatCannotBeReadFailsWithItsCodeAndStagesNothing) {
  // Opening it works; every read fails, as for a data file a running program holds locked.
  fs::create_symlink("/proc/self/mem", sandbox_.Host("C:\\Marquelstan\\Software\\data\\open.dat"));
  for (const bool powershell : {true, false}) {
    SCOPED_TRACE(powershell ? "PowerShell present" : "PowerShell absent");
    PathWith path(powershell);
    ui_ = platform::RecordingUserInterface();
    EXPECT_EQ(CopyFolderViaArchive(ui_, 0, "C:\\Marquelstan\\Software\\data",
                                   "C:\\Korvant\\.transfer\\data"),
              static_cast<int>(platform::kErrorIoDevice));
    EXPECT_TRUE(fs::is_empty(sandbox_.Host("C:\\Korvant\\.transfer")));
    // Nothing mended PowerShell's failure: it is told as the archive command tells it.
    ASSERT_EQ(ui_.MessageBoxes().size(), 1u);
    EXPECT_EQ(ui_.MessageBoxes()[0].text,
              "Compression of \"C:\\Marquelstan\\Software\\data\\*\" to "
              "\"C:\\Korvant\\.transfer\\data.partial.zip\" failed...");
    EXPECT_EQ(Sandbox::ReadFile(userZip_), "the user's own zip");
  }
}

TEST(SystemErrorText, CodesToOneLine) {
  EXPECT_EQ(SystemErrorText(0), "");
  EXPECT_EQ(SystemErrorText(2), "The system cannot find the file specified.");
  EXPECT_EQ(SystemErrorText(5), "Access is denied.");
  EXPECT_EQ(SystemErrorText(123456), "");
  EXPECT_EQ(SystemErrorText(-1), "");
}

struct AffixCase {
  std::string_view text;
  std::string_view affix;
  int startsWith;
  int endsWith;
};

constexpr std::array kAffixCases = {
    AffixCase{"\\\\TSCLIENT\\C\\Marquelstan", "\\\\tsclient\\C\\", 1, 0},
    AffixCase{"ab", "xab", 0, 0},
    AffixCase{"C:\\Data\\*.*", "*.*", 0, 1},
    AffixCase{"C:\\Data\\*", "*.*", 0, 0},
    AffixCase{"Tarvo.EXE   ", "tarvo.exe", 1, 1},
    AffixCase{"Kopi\xEBren", "KOPI\xCB", 1, 0},  // Windows-1252 letters too
    AffixCase{"anything", "", 1, 1},
    AffixCase{"", "x", 0, 0},
};

TEST(TextTests, PrefixAndSuffixIgnoringCase) {
  for (const auto& c : kAffixCases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::string(c.affix));
    EXPECT_EQ(StartsWithText(c.text, c.affix), c.startsWith);
    EXPECT_EQ(EndsWithText(c.text, c.affix), c.endsWith);
  }
}

}  // namespace
}  // namespace korvant
