#include "platform/windows/program_start.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "platform/windows_errors.h"
#include "scratch_folder.h"

// Windows answers ERROR_ELEVATION_REQUIRED only where a program's manifest asks for more rights
// than the user holds; Wine runs every program elevated and never does. The retry is therefore
// tested here, below the CreateProcess call, with the real ShellExecuteEx doing the retry.

namespace korvant::platform {
namespace {

using testing::OwnFolder;

// The path has no quotes: tests add them for a command line and compare the bare path with the
// program part the shell receives.
std::string Probe() {
  return OwnFolder() + "\\korvant_win_probe.exe";
}

// Sets the error alone; whatever else StartOutcome holds keeps its default.
StartOutcome Failing(std::uint32_t error) {
  StartOutcome outcome;
  outcome.error = error;
  return outcome;
}

struct Recorded {
  int createCalls = 0;
  // Stays empty until the shell starter is called, so has_value() tells whether the second way was
  // taken.
  std::optional<ProgramAndParameters> shellOpened;
};

// A createError of 0 means "really start it", and so does an empty shellError. With
// kErrorElevationRequired and nullopt the first way is refused without being tried, and the shell
// then really starts the probe.
ProgramStarters Starters(Recorded& recorded, std::uint32_t createError,
                         std::optional<std::uint32_t> shellError) {
  ProgramStarters starters;
  // The error is captured by value but `recorded` by reference, so the caller's Recorded must
  // outlive the starters.
  starters.createProcess = [&recorded, createError](std::string_view line) {
    ++recorded.createCalls;
    return createError == 0 ? CreateProcessNormal(line) : Failing(createError);
  };
  starters.shellOpen = [&recorded, shellError](const ProgramAndParameters& command) {
    // Noted before the outcome is chosen, so a shell start that is made to fail counts as asked
    // for too.
    recorded.shellOpened = command;
    return shellError ? Failing(*shellError) : ShellOpenProgram(command);
  };
  return starters;
}

TEST(ProgramStartTest, ElevationRequiredIsStartedAgainThroughTheShellsOpenAndStillWaitedFor) {
  Recorded recorded;
  const RunResult result = StartProgram("\"" + Probe() + "\" 200 /VERYSILENT /ALLUSERS", true,
                                        Starters(recorded, kErrorElevationRequired, std::nullopt));
  EXPECT_EQ(result.code, 200);  // the exit code of the program the shell started
  EXPECT_EQ(result.error, 0u);
  ASSERT_TRUE(recorded.shellOpened.has_value());
  // The quotes around the path are gone, and the blank after it belongs to neither part.
  EXPECT_EQ(recorded.shellOpened->program, Probe());
  EXPECT_EQ(recorded.shellOpened->parameters, "200 /VERYSILENT /ALLUSERS");
}

struct Decision {
  const char* name;
  std::uint32_t createError;
  // Empty in the rows where the shell must not be asked: a wrong retry would then really run the
  // probe and give 4 instead of kStartFailed.
  std::optional<std::uint32_t> shellError;
  bool shellAsked;
  std::int32_t code;
  std::uint32_t error;
};

TEST(ProgramStartTest, OnlyElevationRequiredTakesTheSecondWay) {
  // In the refused row the first way gives kErrorElevationRequired and the shell 1223; the result
  // must carry 1223, the error of the last attempt.
  const std::array cases = {
      Decision{"started at once", 0, std::nullopt, false, 4, 0},
      Decision{"elevation refused by the user", kErrorElevationRequired, 1223, true, kStartFailed,
               1223},
      Decision{"missing program", kErrorFileNotFound, std::nullopt, false, kStartFailed,
               kErrorFileNotFound},
      Decision{"no program", kErrorBadExeFormat, std::nullopt, false, kStartFailed,
               kErrorBadExeFormat},
      Decision{"access denied", kErrorAccessDenied, std::nullopt, false, kStartFailed,
               kErrorAccessDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorded recorded;
    const RunResult result = StartProgram("\"" + Probe() + "\" 4", true,
                                          Starters(recorded, c.createError, c.shellError));
    // One call even after a refusal: the retry goes to the shell and never back to CreateProcess.
    EXPECT_EQ(recorded.createCalls, 1);
    EXPECT_EQ(recorded.shellOpened.has_value(), c.shellAsked);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.error, c.error);
  }
}

TEST(ProgramStartTest, ANotWaitedElevatedStartGivesZeroOnceStarted) {
  Recorded recorded;
  const RunResult result = StartProgram("\"" + Probe() + "\" 6", false,
                                        Starters(recorded, kErrorElevationRequired, std::nullopt));
  // The probe ends with 6, so 0 shows that its exit code was not waited for.
  EXPECT_EQ(result.code, 0);
  EXPECT_TRUE(recorded.shellOpened.has_value());
}

struct Split {
  const char* commandLine;
  const char* program;
  const char* parameters;
};

TEST(ProgramStartTest, TheShellGetsTheProgramAndItsParametersApart) {
  // A quoted program ends at its closing quote, or at the end of the line if there is none; a bare
  // one ends at the first blank. Blanks and tabs before the program and between the parts are
  // dropped, while quotes inside the parameters stay.
  const std::array cases = {
      Split{R"(C:\Korvant\Setup-RemoteAppClient.exe /VERYSILENT /ALLUSERS)",
            R"(C:\Korvant\Setup-RemoteAppClient.exe)", "/VERYSILENT /ALLUSERS"},
      Split{R"("C:\Program Files\Setup.exe" /S "a b")", R"(C:\Program Files\Setup.exe)",
            R"(/S "a b")"},
      Split{R"(Powershell -WindowStyle Normal -Command "New-Item")", "Powershell",
            R"(-WindowStyle Normal -Command "New-Item")"},
      Split{"Setup.exe", "Setup.exe", ""},
      Split{"  \"C:\\x y\\Setup.exe\"\t /S", "C:\\x y\\Setup.exe", "/S"},
      Split{"\"C:\\unterminated name", "C:\\unterminated name", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandLine);
    const ProgramAndParameters parts = SplitProgramAndParameters(c.commandLine);
    EXPECT_EQ(parts.program, c.program);
    EXPECT_EQ(parts.parameters, c.parameters);
  }
}

}  // namespace
}  // namespace korvant::platform
