#include <gtest/gtest.h>
#include <windows.h>

#include "platform/process.h"
#include "platform/windows_errors.h"
#include "scratch_folder.h"

namespace korvant::platform {
namespace {

using testing::OwnFolder;
using testing::ReadWholeFile;
using testing::ScratchFolder;

// Waits until the started program has written what it was given; a deadline for a program that
// never starts, not a measure of speed.
std::string OutputOnceWritten(const std::string& path) {
  for (int i = 0; i < 600; ++i) {
    const std::string written = ReadWholeFile(path);
    if (!written.empty() && written.back() == '\n' && written.find("--sleep") != std::string::npos)
      return written;
    ::Sleep(50);
  }
  return ReadWholeFile(path);
}

class SuccessorStartTest : public ::testing::Test {
 protected:
  void SetUp() override { ::SetEnvironmentVariableA("KORVANT_PROBE_OUT", probeOut_.c_str()); }
  void TearDown() override { ::SetEnvironmentVariableA("KORVANT_PROBE_OUT", nullptr); }

  ScratchFolder scratch_;
  std::string probeOut_ = scratch_.At("probe.out");
};

TEST_F(SuccessorStartTest, StartsTheCopyWithItsArgumentsAndDoesNotWaitForIt) {
  // The probe ends with 7 after a while: a start that waited would give 7, not 0.
  const RunResult result = StartSuccessor(
      "\"" + OwnFolder() + "\\korvant_win_probe.exe\" 7 --sleep 1500 \"twee woorden\"");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.error, 0u);
  EXPECT_EQ(OutputOnceWritten(probeOut_), "7\n--sleep\n1500\ntwee woorden\n");
}

TEST_F(SuccessorStartTest, AMissingProgramFailsWithItsCode) {
  const RunResult result =
      StartSuccessor("\"" + scratch_.At("KorvantUploader.exe") + "\" INSTALLER");
  EXPECT_EQ(result.code, kStartFailed);
  EXPECT_EQ(result.error, kErrorFileNotFound);
}

}  // namespace
}  // namespace korvant::platform
