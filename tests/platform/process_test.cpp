/*
 * Runs real child programs through RunCommandLine and checks the exit code, the arguments they
 * received and the environment they saw. The fixture points KORVANT_PROBE_OUT at a file in its
 * sandbox; a child inherits that variable and writes to the file, which the test reads back
 * afterwards. Environment variables belong to the whole test process, so a test that changes them
 * unsets or restores them before it ends.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/windows_errors.h"
#include "support/sandbox.h"

namespace korvant::platform {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    probeOut_ = sandbox_.Root() / "probe.out";
    setenv("KORVANT_PROBE_OUT", probeOut_.c_str(), 1);
  }
  void TearDown() override { unsetenv("KORVANT_PROBE_OUT"); }
  std::string ProbeArguments() const { return Sandbox::ReadFile(probeOut_); }

  Sandbox sandbox_;
  fs::path probeOut_;
};

TEST_F(ProcessTest, WaitsAndGivesTheExitCodeWithArgumentsSplitAsOnWindows) {
  // The probe exits with its first argument as a number, so 7 is both the expected code and the
  // first line it writes. The backslash before the quote is taken away on the way: a\"b arrives as
  // a"b.
  const RunResult result =
      RunCommandLine(std::string("\"") + KORVANT_PROBE_PROGRAM + "\" 7 \"two words\" a\\\"b", true);
  EXPECT_EQ(result.code, 7);
  EXPECT_EQ(ProbeArguments(), "7\ntwo words\na\"b\n");
}

TEST_F(ProcessTest, StartsAProgramInTheDrivesFolderByItsWindowsPath) {
  fs::create_directories(sandbox_.Drives() / "C" / "Korvant");
  fs::copy_file(KORVANT_PROBE_PROGRAM, sandbox_.Host(R"(C:\Korvant\Setup-Probe.exe)"));
  // The 0 is the exit code asked of the probe; the switches only have to arrive unchanged and in
  // order.
  EXPECT_EQ(RunCommandLine(R"(C:\Korvant\Setup-Probe.exe 0 /VERYSILENT /ALLUSERS)", true).code, 0);
  EXPECT_EQ(ProbeArguments(), "0\n/VERYSILENT\n/ALLUSERS\n");
}

TEST_F(ProcessTest, RunsAScriptThatLacksTheExecutePermission) {
  // A setup that was just downloaded carries no execute permission; Windows would start it.
  const fs::path script = sandbox_.WriteFile(R"(C:\Korvant\Setup.exe)",
                                             "#!/bin/sh\necho \"$@\" > \"$KORVANT_PROBE_OUT\"\n"
                                             "exit 3\n");
  // Without any execute bit a plain exec is refused, so the 3 from the script's last line proves
  // that it was run all the same.
  fs::permissions(script, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(RunCommandLine(R"(C:\Korvant\Setup.exe /VERYSILENT)", true).code, 3);
  EXPECT_EQ(ProbeArguments(), "/VERYSILENT\n");
}

TEST_F(ProcessTest, FindsABareNameOnThePath) {
  const fs::path folder = sandbox_.Root() / "bin";
  fs::create_directories(folder);
  fs::copy_file(KORVANT_PROBE_PROGRAM, folder / "Probe");
  // Copied into a string at once, because the setenv below may make the pointer from getenv
  // invalid.
  const std::string oldPath = getenv("PATH");
  setenv("PATH", (folder.string() + ":" + oldPath).c_str(), 1);
  const RunResult result = RunCommandLine("Probe 4", true);
  // Put back before the check, so that later tests search the usual PATH.
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(result.code, 4);
}

struct StartFailure {
  const char* name;
  const char* commandLine;
  std::uint32_t error;
};

TEST_F(ProcessTest, AProgramThatCannotStartGivesMinusFourAndTheWindowsError) {
  // This file exists but has no program header and no "#!" line, which must give another error
  // than a file that is missing.
  sandbox_.WriteFile(R"(C:\Korvant\Broken.exe)", "not a program");
  const std::array cases = {
      StartFailure{"bare name nowhere", "NoSuchProgramAnywhere -x", kErrorFileNotFound},
      StartFailure{"missing file", R"(C:\Korvant\Missing.exe /VERYSILENT)", kErrorFileNotFound},
      StartFailure{"not a program", R"(C:\Korvant\Broken.exe)", kErrorBadExeFormat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = RunCommandLine(c.commandLine, true);
    // The code is the same for each failure; only the error tells the causes apart.
    EXPECT_EQ(result.code, kStartFailed);
    EXPECT_EQ(result.error, c.error);
  }
}

TEST_F(ProcessTest, WithoutWaitingReportsTheStartAndLeavesTheProgramRunning) {
  // The program makes its mark only once the test lets it (or after 20 s): a start that waited
  // for it would return after the mark was made.
  const fs::path go = sandbox_.Root() / "go";
  sandbox_.WriteFile(R"(C:\Korvant\Later.exe)",
                     "#!/bin/sh\ni=0\nwhile [ ! -e '" + go.string() +
                         "' ] && [ $i -lt 2000 ]; do sleep 0.01; i=$((i+1)); done\n"
                         "touch \"$KORVANT_PROBE_OUT\"\n");
  EXPECT_EQ(RunCommandLine(R"(C:\Korvant\Later.exe)", false).code, 0);
  EXPECT_FALSE(fs::exists(probeOut_));
  // Its existence alone releases the script; the content is not read.
  std::ofstream(go).put('1');
  // Nobody waits for the child, so its mark is polled for: 400 times 50 ms, 20 s at most.
  for (int i = 0; i < 400 && !fs::exists(probeOut_); ++i) SleepMilliseconds(50);
  EXPECT_TRUE(fs::exists(probeOut_));
}

// The paths PowerShell works on travel this way: the child's environment is ours, with the given
// variables added or put in place of ours of the same name, byte for byte; ours stays as it was.
TEST_F(ProcessTest, AChildGetsOurEnvironmentPlusItsOwnVariables) {
  const fs::path output = sandbox_.Root() / "environment.out";
  setenv("KORVANT_DEBUG_OUTPUT", output.c_str(), 1);  // where a child's output goes
  setenv("KorvantSource", "ours", 1);
  // The lone byte 0x92 is not valid UTF-8 and the rest is full of shell characters, so a
  // conversion or a pass through a shell would change the value.
  const std::string quotes = "C:\\Jan\x92s \xE2\x80\x9B'$(x)`;[1]";
  std::set<std::string> expected;
  // Taken after both setenv calls, so the expected set holds the debug variable too; then our
  // KorvantSource entry is swapped for the child's.
  for (char** entry = environ; *entry != nullptr; ++entry) expected.insert(*entry);
  expected.erase("KorvantSource=ours");
  expected.insert("KorvantSource=" + quotes);
  expected.insert("KorvantArchive=a b=c");

  // With -0, env ends entries with a zero byte instead of a line end, so a value that itself holds
  // a line end stays in one piece.
  const RunResult result =
      RunCommandLine("env -0", true, {{"KorvantSource", quotes}, {"KorvantArchive", "a b=c"}});
  unsetenv("KORVANT_DEBUG_OUTPUT");
  EXPECT_EQ(result.code, 0);
  std::set<std::string> seen;
  const std::string text = Sandbox::ReadFile(output);
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find('\0', start);
    seen.insert(text.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_EQ(seen, expected);
  EXPECT_STREQ(getenv("KorvantSource"), "ours");
  EXPECT_EQ(getenv("KorvantArchive"), nullptr);
  unsetenv("KorvantSource");
}

TEST(OwnProgramPath, IsThisTestProgram) {
  EXPECT_EQ(fs::path(OwnProgramPath()).filename(), "korvant_platform_tests");
}

}  // namespace
}  // namespace korvant::platform
