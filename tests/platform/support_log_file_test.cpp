// The support log's file: bounded by its limit, the older files kept and the oldest dropped, and
// never written through a link.
#include "platform/support_log_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/sandbox.h"

namespace korvant::platform {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;

std::string Line(int n) {
  return "line " + std::to_string(100 + n) + "\n";
}  // 9 bytes

TEST(SupportLogFile, RotatesAtItsLimitKeepingThreeOlderFilesOfTheNewestLines) {
  Sandbox sandbox;
  SupportLogFile log(sandbox.Root() / "KorvantUploader.log", 100, 3);
  constexpr int kLines = 60;
  // These are 540 bytes, more than four files of at most 100 bytes can hold, so the oldest lines
  // have to go.
  for (int n = 0; n < kLines; ++n) ASSERT_TRUE(log.Write(Line(n)));

  EXPECT_EQ(log.OlderFile(1), sandbox.Root() / "KorvantUploader.1.log");
  EXPECT_FALSE(fs::exists(log.OlderFile(4)));
  std::string kept;
  // From oldest to newest, so that the joined texts follow the order of writing.
  for (const fs::path& file : {log.OlderFile(3), log.OlderFile(2), log.OlderFile(1), log.Path()}) {
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_LE(fs::file_size(file), 100u) << file;
    kept += Sandbox::ReadFile(file);
  }
  // Eleven lines fill a file; the four files hold the newest lines, in order, none lost between.
  std::string newest;
  // With three full files and 5 lines in the current one, 33 + 5 = 38 lines are kept and the
  // comparison starts at n = 60 - 38 = 22.
  for (int n = kLines - static_cast<int>(kept.size() / 9); n < kLines; ++n) newest += Line(n);
  EXPECT_EQ(kept, newest);
  // The comparison above would also pass if too little were kept; this demands three full older
  // files.
  EXPECT_GE(kept.size(), 3u * 99);
}

TEST(SupportLogFile, AFileAlreadyOverItsLimitIsSetAsideBeforeTheFirstLine) {
  Sandbox sandbox;
  const fs::path file = sandbox.Root() / "KorvantUploader.log";
  const std::string earlier(150, 'x');
  { std::ofstream(file, std::ios::binary) << earlier; }
  SupportLogFile log(file, 100, 3);
  ASSERT_TRUE(log.Write(Line(1)));
  EXPECT_EQ(Sandbox::ReadFile(log.OlderFile(1)), earlier);
  EXPECT_EQ(Sandbox::ReadFile(file), Line(1));
}

TEST(SupportLogFile, ALinkAtItsNameIsNotWrittenThrough) {
  Sandbox sandbox;
  const fs::path elsewhere = sandbox.Root() / "elsewhere.txt";
  { std::ofstream(elsewhere, std::ios::binary) << "precious"; }
  const fs::path file = sandbox.Root() / "KorvantUploader.log";
  // The target exists, so an ordinary open would follow the link and succeed.
  fs::create_symlink(elsewhere, file);
  SupportLogFile log(file, 100, 3);
  EXPECT_FALSE(log.Write(Line(1)));
  EXPECT_EQ(Sandbox::ReadFile(elsewhere), "precious");
}

TEST(SupportLogFile, ALogThatCannotBeWrittenSaysSo) {
  Sandbox sandbox;
  SupportLogFile log(sandbox.Root() / "missing-folder" / "KorvantUploader.log", 100, 3);
  EXPECT_FALSE(log.Write(Line(1)));
  // The failure is reported again, not just the first time.
  EXPECT_FALSE(log.Write(Line(2)));
}

}  // namespace
}  // namespace korvant::platform
