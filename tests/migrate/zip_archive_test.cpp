// The archive writer that the program and the PowerShell stand-in share, read back byte for byte
// from the archive's central directory.
#include "platform/zip_archive.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/folder_archive.h"
#include "platform/linux/windows_error_from_errno.h"
#include "platform/windows_errors.h"
#include "support/host.h"
#include "support/sandbox.h"
#include "support/unprivileged.h"
#include "support/zip_contents.h"

namespace korvant::platform {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;

// One central-directory record as a ZIP reader meets it.
struct CentralEntry {
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t dosTime = 0;
  std::uint16_t dosDate = 0;
  std::uint32_t size = 0;
};

std::uint16_t Little16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint32_t Little32(const std::string& bytes, std::size_t at) {
  return Little16(bytes, at) | static_cast<std::uint32_t>(Little16(bytes, at + 2)) << 16;
}

std::map<std::string, CentralEntry> CentralDirectory(const fs::path& archive) {
  const std::string bytes = Sandbox::ReadFile(archive);
  std::map<std::string, CentralEntry> entries;
  for (auto at = bytes.find("PK\1\2"); at != std::string::npos; at = bytes.find("PK\1\2", at + 4)) {
    const std::uint16_t nameLength = Little16(bytes, at + 28);
    entries[bytes.substr(at + 46, nameLength)] = {
        Little16(bytes, at + 8), Little16(bytes, at + 10), Little16(bytes, at + 12),
        Little16(bytes, at + 14), Little32(bytes, at + 24)};
  }
  return entries;
}

// The local time a DOS date and time field pair stands for, in seconds since the epoch.
time_t FromDosTime(std::uint16_t date, std::uint16_t time) {
  std::tm parts{};
  parts.tm_year = (date >> 9) + 80;
  parts.tm_mon = ((date >> 5) & 15) - 1;
  parts.tm_mday = date & 31;
  parts.tm_hour = time >> 11;
  parts.tm_min = (time >> 5) & 63;
  parts.tm_sec = (time & 31) * 2;
  parts.tm_isdst = -1;
  return mktime(&parts);
}

class ZipArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = sandbox_.Host("C:\\Tarvo\\data");
    sandbox_.WriteFile("C:\\Tarvo\\data\\klanten.dat", std::string(70000, 'k'));
    sandbox_.WriteFile("C:\\Tarvo\\data\\Kopi\xEBren\\r\xE9sum\xE9.txt", "accent");
    sandbox_.WriteFile("C:\\Tarvo\\data\\jaar 2025\\boek.dat", "boekingen");
    fs::create_directories(folder_ / "leeg");
    old_ = std::chrono::file_clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(folder_ / "klanten.dat", old_);
  }

  Sandbox sandbox_;
  fs::path folder_;
  fs::file_time_type old_;
};

TEST_F(ZipArchiveTest, StoredEntriesRelativeToTheFolderAsCompressArchiveMakesThem) {
  const fs::path archive = sandbox_.Root() / "data.zip";
  const ZipOutcome outcome =
      WriteZipArchive(FolderItemsInWindowsOrder(folder_), archive, ZipCompression::kStore);
  ASSERT_TRUE(outcome.Written()) << outcome.failure;

  EXPECT_EQ(testing::ZipContents(archive), testing::FolderContents(folder_));
  const auto entries = CentralDirectory(archive);
  std::vector<std::string> names;
  for (const auto& [name, entry] : entries) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Kopi\xC3\xABren/r\xC3\xA9sum\xC3\xA9.txt",
                                             "jaar 2025/boek.dat", "klanten.dat", "leeg/"}));
  constexpr std::uint16_t kLanguageEncoding = 1u << 11;
  for (const auto& [name, entry] : entries) {
    SCOPED_TRACE(name);
    EXPECT_EQ(entry.method, 0);  // stored
    const bool ascii = name.find_first_of("\xC3") == std::string::npos;
    EXPECT_EQ((entry.flags & kLanguageEncoding) != 0, !ascii);
  }
  EXPECT_EQ(entries.at("klanten.dat").size, 70000u);
  const auto kept = std::chrono::floor<std::chrono::seconds>(
      std::chrono::file_clock::to_sys(old_).time_since_epoch());
  const CentralEntry& klanten = entries.at("klanten.dat");
  EXPECT_NEAR(static_cast<double>(FromDosTime(klanten.dosDate, klanten.dosTime)),
              static_cast<double>(kept.count()), 2.0);  // DOS times have 2 s steps
}

TEST_F(ZipArchiveTest, AnEmptyFolderGivesAnArchiveWithoutEntriesOnlyWhenAllowed) {
  const fs::path empty = sandbox_.Root() / "empty";
  fs::create_directories(empty);
  const fs::path archive = sandbox_.Root() / "empty.zip";
  EXPECT_FALSE(WriteZipArchive({}, archive, ZipCompression::kStore).Written());
  EXPECT_FALSE(fs::exists(archive));
  ASSERT_TRUE(
      WriteZipArchive(FolderItemsInWindowsOrder(empty), archive, ZipCompression::kStore, true)
          .Written());
  EXPECT_TRUE(testing::ZipContents(archive).empty());  // a valid archive, nothing in it
}

TEST_F(ZipArchiveTest, AFileThatCannotBeReadFailsWithItsErrorCodeAndKeepsTheOldArchive) {
  // Opening it works; every read fails with an I/O error, as a locked or damaged file would.
  fs::create_symlink("/proc/self/mem", folder_ / "vergrendeld.dat");
  const fs::path archive = sandbox_.WriteFile("C:\\Uit\\data.zip", "old archive");
  const ZipOutcome outcome =
      WriteZipArchive(FolderItemsInWindowsOrder(folder_), archive, ZipCompression::kStore);
  EXPECT_FALSE(outcome.Written());
  EXPECT_EQ(outcome.fileError, kErrorIoDevice);
  EXPECT_NE(outcome.failure.find("vergrendeld.dat"), std::string::npos) << outcome.failure;
  EXPECT_EQ(Sandbox::ReadFile(archive), "old archive");
  // Nothing of the failed attempt is left beside it.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(archive.parent_path())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, (std::vector<std::string>{"data.zip"}));
}

// A folder that cannot be read is a failure with its code, never an archive without its entries,
// whether it is the folder archived or one below it. Checked as an ordinary user, since
// permissions do not bind the superuser the tests may run as.
TEST_F(ZipArchiveTest, AFolderThatCannotBeReadIsAFailureNeverAnEmptyArchive) {
  for (fs::path p = folder_; p != sandbox_.Root().parent_path(); p = p.parent_path()) {
    fs::permissions(p, fs::perms::all);
  }
  fs::create_directories(sandbox_.Host("C:\\Uit"));
  fs::permissions(sandbox_.Host("C:\\Uit"), fs::perms::all);
  for (const fs::path& locked : {folder_, folder_ / "jaar 2025"}) {
    SCOPED_TRACE(locked.string());
    fs::permissions(locked, fs::perms::none, fs::perm_options::replace);
    const int result = testing::RunUnprivileged([] {
      if (FolderArchiveEntries("C:\\Tarvo\\data")) return 100;  // listed as if readable
      return static_cast<int>(WriteFolderArchive("C:\\Tarvo\\data", "C:\\Uit\\data.zip"));
    });
    fs::permissions(locked, fs::perms::all);
    EXPECT_EQ(result, static_cast<int>(kErrorAccessDenied));
    EXPECT_FALSE(fs::exists(sandbox_.Host("C:\\Uit\\data.zip")));
  }
}

// Sizes at the ZIP64 boundary and more entries than the end record can count: the program's own
// check and the strict readers (Python's zipfile, which reads every header; Info-ZIP's
// "unzip -t", which reads every byte against its CRC; and System.IO.Compression's ZipArchive,
// which Windows' Expand-Archive uses, under Mono) open what the writer makes. The data files
// are sparse; each archive holds its 4 GiB for real while it is read, and goes right after.
TEST_F(ZipArchiveTest, BoundarySizesAndManyEntriesAreOpenedByStrictReaders) {
  struct Case {
    const char* name;
    std::uint64_t size;  // of the one data file; 0: `files` small files
    int files;
  };
  const std::array<Case, 4> cases = {{
      {"a file of 0xFFFFFFFE bytes", 0xFFFFFFFEu, 1},
      {"a file of 0xFFFFFFFF bytes", 0xFFFFFFFFu, 1},
      {"a file of 0x100000000 bytes", 0x100000000u, 1},
      {"65,537 files", 0, 65537},
  }};
  const fs::path folder = sandbox_.Root() / "groot";
  const fs::path archive = sandbox_.Root() / "groot.zip";
  const fs::path reader = sandbox_.Root() / "strict_zip_reader.exe";
  ASSERT_EQ(testing::RunLinuxShell("mcs -nologo -r:System.IO.Compression.dll -out:'" +
                                   reader.string() + "' '" KORVANT_STRICT_ZIP_READER_SOURCE "'"),
            0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<ArchiveEntry> expected;
    if (c.size != 0) {
      std::ofstream(folder / "groot.dat").close();
      fs::resize_file(folder / "groot.dat", c.size);
      expected.push_back({"groot.dat", c.size});
    } else {
      for (int i = 0; i < c.files; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%05d.dat", i);
        std::ofstream(folder / name) << 'x';
        expected.push_back({name, 1});
      }
    }
    const ZipOutcome outcome = WriteFolderZipArchive(folder, archive);
    fs::remove_all(folder);
    ASSERT_TRUE(outcome.Written()) << outcome.failure;
    EXPECT_EQ(ReadZipEntries(archive), expected);
    const std::string path = archive.string();
    EXPECT_EQ(testing::RunLinuxShell("/usr/bin/python3 -c 'import sys, zipfile\n"
                                     "with zipfile.ZipFile(sys.argv[1]) as z:\n"
                                     "    for i in z.infolist(): z.open(i).close()' '" +
                                     path + "'"),
              0);
    EXPECT_EQ(testing::RunLinuxShell("unzip -tqq '" + path + "' >/dev/null"), 0);
    EXPECT_EQ(testing::RunLinuxShell("mono '" + reader.string() + "' '" + path + "' >/dev/null"),
              0);
    fs::remove(archive);
  }
}

}  // namespace
}  // namespace korvant::platform
