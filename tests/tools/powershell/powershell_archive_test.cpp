/*
 * Runs Compress-Archive and Expand-Archive texts through RunCommandText in a sandbox that maps C:
 * paths to host folders, then judges the exit code, the error text and what is on disk. The
 * fixture lays out the same small tree before each test, and Run starts with an empty error text,
 * so errors_ speaks for the latest command alone. ReadEntries and MakeArchive use libzip directly,
 * which keeps the checks independent of the cmdlets. The last test needs no sandbox: it gives
 * entry names to EntryPlace and compares the relative places that come back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>

#include "powershell/powershell_cmdlets.h"
#include "powershell/zip_reader.h"
#include "support/host.h"
#include "support/sandbox.h"

namespace korvant::powershell {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;

struct ZipEntry {
  std::string name;
  std::uint16_t method = 0;
  std::uint64_t size = 0;
  time_t mtime = 0;
};

// libzip takes UTF-8 names on every host.
std::string Utf8(const fs::path& path) {
  // From C++20 on, u8string holds char8_t, which does not convert to the char strings libzip
  // takes, so the bytes are copied one by one.
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

// An archive that does not open gives an empty map, the same as one without entries; a later at()
// then throws and fails the test. ZIP_CHECKCONS makes libzip refuse an archive whose headers
// contradict each other. The map sorts by name, so tests compare names without regard to their
// order in the archive.
std::map<std::string, ZipEntry> ReadEntries(const fs::path& archive) {
  std::map<std::string, ZipEntry> entries;
  int error = 0;
  zip_t* zip = zip_open(Utf8(archive).c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (zip == nullptr) return entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat);
    // stat.name points into memory of the open archive, so it is copied into strings before
    // zip_discard frees it.
    entries[stat.name] = {stat.name, stat.comp_method, stat.size, stat.mtime};
  }
  zip_discard(zip);
  return entries;
}

void MakeArchive(const fs::path& archive, const std::map<std::string, std::string>& files) {
  int error = 0;
  zip_t* zip = zip_open(Utf8(archive).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, content] : files) {
    // With the last argument 0, libzip neither copies nor frees the buffer and reads it in
    // zip_close, so the strings in files must live until then. A map written in the call itself
    // does: it lasts until the call returns.
    zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
    ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_RAW), 0);
  }
  ASSERT_EQ(zip_close(zip), 0);
}

class PowershellArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    // The size limit test depends on this size: its limits of 70000 and 69999 lie on either side
    // of the boundary.
    sandbox_.WriteFile("C:\\Tarvo\\data\\klant.dat", std::string(70000, 'k'));
    sandbox_.WriteFile("C:\\Tarvo\\data\\jaar 2024\\boek.dat", "boekingen");
    sandbox_.WriteFile("C:\\Tarvo\\data\\jaar 2024\\diep\\x.txt", "");
    // An empty folder has no file whose path could imply it, so it survives in an archive only
    // through an entry of its own, "leeg/".
    fs::create_directories(sandbox_.Host("C:\\Tarvo\\data\\leeg"));
    // Windows keeps a file's time in the archive; a fixed old time shows it is not "now".
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    // This follows the writing of the file, which would set the time to now again.
    fs::last_write_time(sandbox_.Host("C:\\Tarvo\\data\\klant.dat"), old);
  }

  int Run(const std::string& command) {
    errors_.clear();
    return RunCommandText(command, errors_);
  }

  Sandbox sandbox_;
  std::string errors_;
};

TEST_F(PowershellArchive, CompressStoresTheFolderContentsAtTheTop) {
  ASSERT_EQ(Run("Compress-Archive -Path \"C:\\Tarvo\\data\\*\" -DestinationPath "
                "\"C:\\Korvant\\data.zip\" -CompressionLevel NoCompression -Force"),
            1);  // the archive's folder is missing: PowerShell makes none
  fs::create_directories(sandbox_.Host("C:\\Korvant"));
  ASSERT_EQ(Run("Compress-Archive -Path \"C:\\Tarvo\\data\\*\" -DestinationPath "
                "\"C:\\Korvant\\data.zip\" -CompressionLevel NoCompression -Force"),
            0)
      << errors_;
  const auto entries = ReadEntries(sandbox_.Host("C:\\Korvant\\data.zip"));
  // Folders that hold something get no entry of their own: "jaar 2024/" shows only in the paths of
  // its files. The expected list is in the map's byte order.
  std::vector<std::string> names;
  for (const auto& [name, entry] : entries) {
    names.push_back(name);
    EXPECT_EQ(entry.method, ZIP_CM_STORE) << name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"jaar 2024/boek.dat", "jaar 2024/diep/x.txt",
                                             "klant.dat", "leeg/"}));
  EXPECT_EQ(entries.at("klant.dat").size, 70000u);
  // The file clock may count from another epoch than time_t, so the time is converted to the
  // system clock before the two are compared in seconds.
  const auto kept = fs::last_write_time(sandbox_.Host("C:\\Tarvo\\data\\klant.dat"));
  const auto keptSeconds = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::file_clock::to_sys(kept).time_since_epoch());
  EXPECT_NEAR(static_cast<double>(entries.at("klant.dat").mtime),
              static_cast<double>(keptSeconds.count()), 2.0);  // DOS times have 2 s steps
}

TEST_F(PowershellArchive, RoundTripKeepsContentsAndSubFolders) {
  ASSERT_EQ(Run("Compress-Archive -Path \"C:\\Tarvo\\data\\*\" -DestinationPath \"C:\\data.zip\" "
                "-CompressionLevel NoCompression -Force"),
            0)
      << errors_;
  // The destination ends in a backslash right before the closing quote. PowerShell escapes with a
  // backtick, so the backslash belongs to the path and the quote still ends the string. C:\Terug
  // does not exist yet, so the command has to make both levels.
  ASSERT_EQ(Run("Expand-Archive -Path \"C:\\data.zip\" -DestinationPath \"C:\\Terug\\data\\\" "
                "-Force"),
            0)
      << errors_;
  for (const auto* file : {"klant.dat", "jaar 2024/boek.dat", "jaar 2024/diep/x.txt"}) {
    EXPECT_EQ(Sandbox::ReadFile(sandbox_.Host("C:\\Tarvo\\data") / file),
              Sandbox::ReadFile(sandbox_.Host("C:\\Terug\\data") / file))
        << file;
  }
  EXPECT_TRUE(fs::is_directory(sandbox_.Host("C:\\Terug\\data\\leeg")));
  EXPECT_TRUE(fs::exists(sandbox_.Host("C:\\data.zip")));
}

TEST_F(PowershellArchive, ForceReplacesAnExistingArchiveAndOnlyForce) {
  const auto archive = sandbox_.WriteFile("C:\\data.zip", "old");
  const std::string command =
      "Compress-Archive -Path \"C:\\Tarvo\\data\\jaar 2024\" -DestinationPath \"C:\\data.zip\"";
  // Without -Force the command must fail and leave the old bytes; the same text with -Force
  // appended must then succeed.
  EXPECT_EQ(Run(command), 1);
  EXPECT_EQ(Sandbox::ReadFile(archive), "old");
  ASSERT_EQ(Run(command + " -Force"), 0) << errors_;
  // A folder named without a wildcard keeps its own name in the archive.
  EXPECT_EQ(ReadEntries(archive).count("jaar 2024/boek.dat"), 1u);
  // No compression level is given here, and the entry is expected deflated, where NoCompression
  // gives stored ones.
  EXPECT_EQ(ReadEntries(archive).at("jaar 2024/boek.dat").method, ZIP_CM_DEFLATE);
}

// Windows PowerShell 5.1 leaves hidden items out of the archive without a word (on Linux a leading
// dot is the hidden attribute, on Windows they get the attribute), whether it lists the folder
// itself or is given its items.
TEST_F(PowershellArchive, HiddenItemsAreLeftOutAndTheCommandStillSucceeds) {
  testing::MarkHidden(sandbox_.WriteFile("C:\\Tarvo\\data\\.verborgen.dat", "hidden"));
  sandbox_.WriteFile("C:\\Tarvo\\data\\.map\\in.dat", "in a hidden folder");
  testing::MarkHidden(sandbox_.Host("C:\\Tarvo\\data\\.map"));
  sandbox_.WriteFile("C:\\Tarvo\\data\\jaar 2024\\.cache\\x.dat", "deeper");
  testing::MarkHidden(sandbox_.Host("C:\\Tarvo\\data\\jaar 2024\\.cache"));
  // The wildcard leaves the listing to Compress-Archive, while Get-ChildItem with -Force hands it
  // the hidden items as well. Both must give the same four names. The second pass finds the first
  // one's data.zip, which is why the command needs -Force.
  for (const char* source : {"-Path \"C:\\Tarvo\\data\\*\"",
                             "-LiteralPath (Get-ChildItem -LiteralPath 'C:\\Tarvo\\data' -Force)"
                             ".FullName"}) {
    SCOPED_TRACE(source);
    ASSERT_EQ(Run(std::string("Compress-Archive ") + source +
                  " -DestinationPath \"C:\\data.zip\" -CompressionLevel NoCompression -Force"),
              0)
        << errors_;
    EXPECT_EQ(errors_, "");
    std::vector<std::string> names;
    for (const auto& [name, entry] : ReadEntries(sandbox_.Host("C:\\data.zip"))) {
      names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"jaar 2024/boek.dat", "jaar 2024/diep/x.txt",
                                               "klant.dat", "leeg/"}));
  }
}

struct SizeLimitCase {
  const char* limit;  // KORVANT_POWERSHELL_MAX_FILE_SIZE; nullptr: not set
  int exitCode;
};

// A file over the size limit (2 GB, lowered here) ends Compress-Archive with 1 and PowerShell's
// message; no archive is left where it was to be made. klant.dat is the largest file: 70000 bytes.
TEST_F(PowershellArchive, AFileOverTheSizeLimitFailsTheCommand) {
  // A file of exactly the limit passes: 70000 is not over 70000, but it is over 69999. "70 kB"
  // shows that a number with text after it is not read by its first digits, since a limit of 70
  // bytes would refuse klant.dat.
  const std::array cases = {
      SizeLimitCase{nullptr, 0}, SizeLimitCase{"70000", 0},
      SizeLimitCase{"69999", 1}, SizeLimitCase{"", 0},  // not a number: the limit of 2 GB holds
      SizeLimitCase{"70 kB", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit == nullptr ? "not set" : c.limit);
    if (c.limit == nullptr) {
      testing::UnsetEnvironment("KORVANT_POWERSHELL_MAX_FILE_SIZE");
    } else {
      testing::SetEnvironment("KORVANT_POWERSHELL_MAX_FILE_SIZE", c.limit);
    }
    // An archive left by the case before would make the check for its existence below say nothing
    // about this run.
    fs::remove(sandbox_.Host("C:\\data.zip"));
    EXPECT_EQ(Run("Compress-Archive -Path \"C:\\Tarvo\\data\\*\" -DestinationPath "
                  "\"C:\\data.zip\" -CompressionLevel NoCompression -Force"),
              c.exitCode);
    EXPECT_EQ(fs::exists(sandbox_.Host("C:\\data.zip")), c.exitCode == 0);
    EXPECT_EQ(errors_, c.exitCode == 0
                           ? ""
                           : "Compress-Archive : Exception calling \"Write\" with \"3\" "
                             "argument(s): \"Stream was too long.\"\n");
  }
  // The environment belongs to the whole process, so a limit left set would reach later tests.
  testing::UnsetEnvironment("KORVANT_POWERSHELL_MAX_FILE_SIZE");
}

TEST_F(PowershellArchive, ExpandReplacesFilesOnlyWithForce) {
  MakeArchive(sandbox_.Host("C:\\in.zip"), {{"a.txt", "new"}});
  const auto existing = sandbox_.WriteFile("C:\\Out\\a.txt", "old");
  EXPECT_EQ(Run("Expand-Archive -Path \"C:\\in.zip\" -DestinationPath \"C:\\Out\""), 1);
  EXPECT_EQ(Sandbox::ReadFile(existing), "old");
  EXPECT_EQ(Run("Expand-Archive -Path \"C:\\in.zip\" -DestinationPath \"C:\\Out\" -Force"), 0);
  EXPECT_EQ(Sandbox::ReadFile(existing), "new");
}

TEST_F(PowershellArchive, ExpandRefusesAnArchiveWithAnEscapingEntry) {
  MakeArchive(sandbox_.Host("C:\\evil.zip"), {{"good.txt", "g"}, {"../../escaped.txt", "e"}});
  // From C:\Out\In the two steps up lead to C:\, so the entry would land at C:\escaped.txt, which
  // is where the last check looks.
  EXPECT_EQ(Run("Expand-Archive -Path \"C:\\evil.zip\" -DestinationPath \"C:\\Out\\In\" -Force"),
            1);
  EXPECT_NE(errors_.find("../../escaped.txt"), std::string::npos);
  EXPECT_FALSE(fs::exists(sandbox_.Host("C:\\Out")));  // not even the good entry
  EXPECT_FALSE(fs::exists(sandbox_.Host("C:\\escaped.txt")));
}

TEST_F(PowershellArchive, ExpandDoesNotFollowALinkOutOfTheDestination) {
  // By its name alone link/x.txt lies below the destination, just as a/b.txt does. That it leads
  // to C:\Elsewhere shows only on disk, so a check of names cannot catch it.
  MakeArchive(sandbox_.Host("C:\\in.zip"), {{"link/x.txt", "x"}});
  fs::create_directories(sandbox_.Host("C:\\Out"));
  fs::create_directories(sandbox_.Host("C:\\Elsewhere"));
  // The overload with an error code does not throw, so a host that refuses links skips the test
  // instead of failing it.
  std::error_code linkError;
  fs::create_directory_symlink(sandbox_.Host("C:\\Elsewhere"), sandbox_.Host("C:\\Out") / "link",
                               linkError);
  // Windows gives links to administrators and developers only; the C runtime here makes none.
  if (linkError) GTEST_SKIP() << "no folder links on this host: " << linkError.message();
  EXPECT_EQ(Run("Expand-Archive -Path \"C:\\in.zip\" -DestinationPath \"C:\\Out\" -Force"), 1);
  EXPECT_FALSE(fs::exists(sandbox_.Host("C:\\Elsewhere\\x.txt")));
}

struct PlaceCase {
  std::string_view entry;
  std::optional<std::string_view> place;
};

// An entry without a place must be refused. In "a/./b/../c.txt" the dot drops out and ".." takes
// back b, leaving a/c.txt; in "a/../../x" the second ".." has nothing left to take back. "./"
// names nothing below the destination, and a colon is refused both as a drive and as a stream.
constexpr std::array kPlaces = {
    PlaceCase{"a/b.txt", "a/b.txt"},        PlaceCase{"a\\b.txt", "a/b.txt"},
    PlaceCase{"a/./b/../c.txt", "a/c.txt"}, PlaceCase{"dir/", "dir"},
    PlaceCase{"../x", std::nullopt},        PlaceCase{"a/../../x", std::nullopt},
    PlaceCase{"/etc/passwd", std::nullopt}, PlaceCase{"\\Windows\\x", std::nullopt},
    PlaceCase{"C:\\x", std::nullopt},       PlaceCase{"x.txt:stream", std::nullopt},
    PlaceCase{"./", std::nullopt},
};

TEST(PowershellEntryPlace, NamesStayBelowTheDestination) {
  for (const auto& c : kPlaces) {
    SCOPED_TRACE(c.entry);
    const auto place = EntryPlace(c.entry);
    // This must end the test on a mismatch, since *c.place below may be read only when both sides
    // hold a value.
    ASSERT_EQ(place.has_value(), c.place.has_value());
    if (place) {
      EXPECT_EQ(place->generic_string(), *c.place);
    }
  }
}

}  // namespace
}  // namespace korvant::powershell
