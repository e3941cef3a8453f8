#include "platform/process.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/file_system.h"
#include "platform/windows_errors.h"
#include "scratch_folder.h"

namespace korvant::platform {
namespace {

using testing::OwnFolder;
using testing::ReadWholeFile;
using testing::ScratchFolder;

constexpr const char* kProbeName = "korvant_win_probe";

std::string Probe() {
  return OwnFolder() + "\\" + kProbeName + ".exe";
}
std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    probeOut_ = scratch_.At("probe.out");
    ::SetEnvironmentVariableA("KORVANT_PROBE_OUT", probeOut_.c_str());
  }
  void TearDown() override { ::SetEnvironmentVariableA("KORVANT_PROBE_OUT", nullptr); }

  ScratchFolder scratch_;
  std::string probeOut_;
};

struct ExitCase {
  const char* argument;
  std::int32_t code;
};

TEST_F(ProcessTest, WaitsAndGivesTheWholeSignedExitCode) {
  const std::array cases = {
      ExitCase{"0", 0},     ExitCase{"1", 1},
      ExitCase{"200", 200}, ExitCase{"256", 256},  // more than a byte: no POSIX status cut
      ExitCase{"-1", -1},   ExitCase{"-1073741510", -1073741510},  // a console closed by Ctrl-C
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    const RunResult result = RunCommandLine(Quoted(Probe()) + " " + c.argument, true);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.error, 0u);
  }
}

TEST_F(ProcessTest, PassesTheArgumentsAsWritten) {
  const RunResult result =
      RunCommandLine(Quoted(Probe()) + " 7 \"two words\" /VERYSILENT /ALLUSERS", true);
  EXPECT_EQ(result.code, 7);
  EXPECT_EQ(ReadWholeFile(probeOut_), "7\ntwo words\n/VERYSILENT\n/ALLUSERS\n");
}

// Variables given for one child reach it, in place of ours of the same name (letter case
// ignored, as Windows names variables), with the value meaning what our ANSI paths mean; ours stay
// as they were. The probe writes where KORVANT_PROBE_OUT says.
TEST_F(ProcessTest, AChildGetsOurEnvironmentPlusItsOwnVariables) {
  ASSERT_TRUE(scratch_.HoldsWindows1252Names())
      << "Wine cannot name files with Windows-1252 letters in this locale: run it with "
         "LANG=C.UTF-8";
  const std::string own = scratch_.At("Kopi\xEBren O'Brien $(x).out");
  const RunResult result =
      RunCommandLine(Quoted(Probe()) + " 5 ja", true, {{"korvant_probe_out", own}});
  EXPECT_EQ(result.code, 5);
  EXPECT_EQ(ReadWholeFile(own), "5\nja\n");
  EXPECT_FALSE(PathExists(probeOut_));
  char ours[MAX_PATH] = {};
  ::GetEnvironmentVariableA("KORVANT_PROBE_OUT", ours, MAX_PATH);
  EXPECT_EQ(std::string(ours), probeOut_);
}

TEST_F(ProcessTest, StartsAProgramWhosePathHoldsWindows1252Letters) {
  ASSERT_TRUE(scratch_.HoldsWindows1252Names())
      << "Wine cannot name files with Windows-1252 letters in this locale: run it with "
         "LANG=C.UTF-8";
  const std::string folder = scratch_.At("Kopi\xEBren");
  ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
  const std::string program = folder + "\\Setup-\xE9\xE8.exe";
  ASSERT_TRUE(::CopyFileA(Probe().c_str(), program.c_str(), FALSE));
  EXPECT_EQ(RunCommandLine(Quoted(program) + " 12 Bakkerij-\xEB", true).code, 12);
  EXPECT_EQ(ReadWholeFile(probeOut_), "12\nBakkerij-\xEB\n");
}

TEST_F(ProcessTest, FindsABareNameInTheProgramsOwnFolder) {
  // As "Powershell" is found beside the program before anywhere else.
  EXPECT_EQ(RunCommandLine(std::string(kProbeName) + " 5", true).code, 5);
}

struct StartFailure {
  const char* name;
  std::string commandLine;
  std::uint32_t error;
  std::uint32_t orError;  // where Windows and Wine name the same failure differently
};

TEST_F(ProcessTest, AProgramThatCannotStartGivesMinusFourAndTheWindowsError) {
  const std::string notAProgram = scratch_.Write("Broken.exe", "not a program at all");
  const std::array cases = {
      StartFailure{"bare name nowhere", "NoSuchProgramAnywhere -x", kErrorFileNotFound,
                   kErrorFileNotFound},
      StartFailure{"missing file", Quoted(scratch_.At("Missing.exe")) + " /VERYSILENT",
                   kErrorFileNotFound, kErrorFileNotFound},
      // Wine says the file is missing, Windows the path.
      StartFailure{"missing folder", Quoted(scratch_.At("no\\such\\Setup.exe")), kErrorPathNotFound,
                   kErrorFileNotFound},
      StartFailure{"not a program", Quoted(notAProgram), kErrorBadExeFormat, kErrorBadExeFormat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = RunCommandLine(c.commandLine, true);
    EXPECT_EQ(result.code, kStartFailed);
    EXPECT_TRUE(result.error == c.error || result.error == c.orError) << result.error;
  }
}

TEST_F(ProcessTest, ANotWaitedStartKeepsNoHandleAndTheProgramRunsOn) {
  DWORD before = 0;
  ASSERT_TRUE(::GetProcessHandleCount(::GetCurrentProcess(), &before));
  const RunResult result = RunCommandLine(Quoted(Probe()) + " 3 --sleep 300", false);
  DWORD after = 0;
  ASSERT_TRUE(::GetProcessHandleCount(::GetCurrentProcess(), &after));
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(after, before);
  // The program really started: it writes its arguments.
  for (int i = 0; i < 200 && ReadWholeFile(probeOut_).empty(); ++i) ::Sleep(50);
  EXPECT_EQ(ReadWholeFile(probeOut_), "3\n--sleep\n300\n");
}

TEST_F(ProcessTest, OpensADocumentThroughTheShellWithoutWaiting) {
  // A program is a document whose "open" runs it; the probe tells that it ran.
  OpenDocument(Probe() + "  ");
  for (int i = 0; i < 200 && !PathExists(probeOut_); ++i) ::Sleep(50);
  EXPECT_TRUE(PathExists(probeOut_));
}

TEST_F(ProcessTest, TheOwnProgramPathIsTheWholeModulePath) {
  const std::string path = OwnProgramPath();
  EXPECT_EQ(path.substr(0, path.find_last_of('\\')), OwnFolder());
  EXPECT_NE(::GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

// A window that counts its paint messages.
class PaintCounter {
 public:
  PaintCounter() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = ::GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "KorvantPaintCounter";
    ::RegisterClassA(&windowClass);
    window_ = ::CreateWindowExA(0, "KorvantPaintCounter", "Paint counter", WS_OVERLAPPEDWINDOW, 0,
                                0, 200, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window_ == nullptr) return;
    ::ShowWindow(window_, SW_SHOWNOACTIVATE);
    ::UpdateWindow(window_);
    paints = 0;
  }
  ~PaintCounter() {
    if (window_ != nullptr) ::DestroyWindow(window_);
  }
  HWND Window() const { return window_; }

  static inline std::atomic<int> paints{0};

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_PAINT) {
      ++paints;
      PAINTSTRUCT paint;
      ::BeginPaint(window, &paint);
      ::EndPaint(window, &paint);
      return 0;
    }
    return ::DefWindowProcA(window, message, w, l);
  }
  HWND window_ = nullptr;
};

TEST_F(ProcessTest, WhileWaitingTheWindowsRepaintAndPostedEventsWaitForTheEventLoop) {
  PaintCounter counter;
  ASSERT_NE(counter.Window(), nullptr) << "no window could be made: is there a display?";
  ::PostMessageA(counter.Window(), WM_APP + 7, 0, 0);
  // Another thread spoils the window while the program runs, as a window moved over it would.
  std::thread spoiler([window = counter.Window()] {
    for (int i = 0; i < 5; ++i) {
      ::Sleep(60);
      ::InvalidateRect(window, nullptr, TRUE);
    }
  });
  const RunResult result = RunCommandLine(Quoted(Probe()) + " 9 --sleep 600", true);
  spoiler.join();
  EXPECT_EQ(result.code, 9);
  EXPECT_GT(PaintCounter::paints.load(), 0);
  // The close-down event the workflow posts is handled after it returns, not inside the wait.
  MSG message;
  EXPECT_TRUE(::PeekMessageA(&message, counter.Window(), WM_APP + 7, WM_APP + 7, PM_REMOVE));
}

}  // namespace
}  // namespace korvant::platform
