// The progress window under a real window system: every operation checked through the window's
// own messages, as another program would read it.
#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/stop_request.h"
#include "platform/windows/resources/resource_ids.h"
#include "platform/windows/win32_ui.h"
#include "screen_picture.h"
#include "shared/colours.h"
#include "window_driver.h"

namespace korvant {
namespace {

using platform::Win32UserInterface;
using testing::DrawnPixel;
using testing::WindowText;

// Opens the window and runs `workflow` as the window's open step; the close-down follows it.
void RunWindow(Win32UserInterface& ui, const std::function<void(HWND window)>& workflow) {
  ASSERT_TRUE(ui.OpenProgressWindow("Window"));
  const HWND window = ui.ProgressWindowHandle();
  ui.RunProgressWindow([&] {
    workflow(window);
    ui.PostCloseDown();
  });
  ui.DestroyProgressWindow();
}

HWND Bar(HWND window) {
  return ::GetDlgItem(window, IDC_PROGRESS);
}
HWND Text(HWND window) {
  return ::GetDlgItem(window, IDC_MESSAGE);
}

SIZE ClientUnits(HWND window) {
  RECT client;
  ::GetClientRect(window, &client);
  RECT units{0, 0, 1000, 1000};
  ::MapDialogRect(window, &units);
  return {::MulDiv(client.right, 1000, units.right), ::MulDiv(client.bottom, 1000, units.bottom)};
}

TEST(ProgressWindow, OpensWithItsCaptionAndDesignedSize) {
  Win32UserInterface ui;
  RunWindow(ui, [](HWND window) {
    EXPECT_EQ(WindowText(window), "Window");
    EXPECT_TRUE(::IsWindowVisible(window));
    EXPECT_EQ(::GetForegroundWindow(), window);
    // The bar is the first field.
    EXPECT_EQ(::GetFocus(), Bar(window));
    const SIZE size = ClientUnits(window);
    EXPECT_EQ(size.cx, KORVANT_PROGRESS_WIDTH);
    EXPECT_EQ(size.cy, KORVANT_PROGRESS_HEIGHT);
  });
}

TEST(ProgressWindow, MessageTextIsSetAndReadBackThroughTheControl) {
  Win32UserInterface ui;
  RunWindow(ui, [&](HWND window) {
    const std::string text = "Kopi\xEBren van \"data\"\r\nTweede regel  ";
    ui.SetMessage(text);
    EXPECT_EQ(WindowText(Text(window)), text);

    // The text is Windows-1252: the control holds the letter e with diaeresis, not two others.
    wchar_t wide[64] = {};
    ::SendMessageW(Text(window), WM_GETTEXT, 64, reinterpret_cast<LPARAM>(wide));
    EXPECT_EQ(::GetACP(), 1252u) << "the program's texts need the Windows-1252 code page";
    EXPECT_EQ(wide[4], L'\u00EB');

    ui.AppendMessage("\r\nmislukt");
    EXPECT_EQ(WindowText(Text(window)), text + "\r\nmislukt");

    // What another program writes into the control is what the program reads.
    ::SendMessageA(Text(window), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Inloggen op Korvant"));
    EXPECT_EQ(ui.Message(), "Inloggen op Korvant");
  });
}

TEST(ProgressWindow, RangeAndPositionReachTheBar) {
  Win32UserInterface ui;
  RunWindow(ui, [&](HWND window) {
    PBRANGE range{};
    ui.SetProgressRange(4);
    ::SendMessageA(Bar(window), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 4);
    ui.SetProgressPosition(3);
    EXPECT_EQ(::SendMessageA(Bar(window), PBM_GETPOS, 0, 0), 3);

    // Transfer loops count bytes: ranges beyond 16 bits.
    ui.SetProgressRange(3'000'000);
    ui.SetProgressPosition(2'500'000);
    EXPECT_EQ(::SendMessageA(Bar(window), PBM_GETRANGE, FALSE, 0), 3'000'000);
    EXPECT_EQ(::SendMessageA(Bar(window), PBM_GETPOS, 0, 0), 2'500'000);

    ui.FillProgressBar();
    EXPECT_EQ(::SendMessageA(Bar(window), PBM_GETRANGE, FALSE, 0), 1);
    EXPECT_EQ(::SendMessageA(Bar(window), PBM_GETPOS, 0, 0), 1);

    ::SendMessageA(Bar(window), PBM_SETRANGE32, 0, 250);
    EXPECT_EQ(ui.ProgressRange(), 250);
  });
}

TEST(ProgressWindow, EachFillColourIsTheBarsColourAndIsDrawn) {
  struct Case {
    const char* name;
    std::uint32_t colour;
  };
  constexpr std::array kCases{
      Case{"red", kRed},
      Case{"green", kGreen},
      Case{"dark green", kDarkGreen},
      Case{"purple", kPurple},
      Case{"blue", kBlue},
      Case{"yellow", kYellow},
      Case{"transfer", kTransferColour},
  };
  Win32UserInterface ui;
  RunWindow(ui, [&](HWND window) {
    const HWND bar = Bar(window);
    RECT place;
    ::GetWindowRect(bar, &place);
    const int middle = (place.bottom - place.top) / 2;
    ui.FillProgressBar();
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.name);
      ui.SetProgressBarColour(c.colour);
      EXPECT_EQ(static_cast<std::uint32_t>(::SendMessageA(bar, PBM_GETBARCOLOR, 0, 0)), c.colour);
      EXPECT_EQ(DrawnPixel(bar, (place.right - place.left) / 2, middle), c.colour);
    }
  });
}

// A run's last state, which the program shows only for a moment before it closes itself: the
// bar full, from end to end, in green under the completion message. With KORVANT_SCREENSHOTS set
// (a folder of the Linux machine) it is pictured as completed.png.
TEST(ProgressWindow, ACompletedRunShowsItsMessageOverAFullGreenBar) {
  Win32UserInterface ui;
  RunWindow(ui, [&](HWND window) {
    const HWND bar = Bar(window);
    ui.SetProgressRange(3);
    ui.SetProgressPosition(1);
    ui.SetMessage("1957:\r\nUpload naar Korvant voltooid");
    ui.FillProgressBar();
    ui.SetProgressBarColour(kGreen);
    ui.SetMessage("Installatie voltooid, Korvant wordt gestart");
    RECT place;
    ::GetWindowRect(bar, &place);
    const int width = place.right - place.left;
    const int middle = (place.bottom - place.top) / 2;
    for (const int x : {3, width / 2, width - 4}) {
      EXPECT_EQ(DrawnPixel(bar, x, middle), kGreen) << "at " << x;
    }
    EXPECT_EQ(WindowText(Text(window)), "Installatie voltooid, Korvant wordt gestart");
    if (const char* folder = std::getenv("KORVANT_SCREENSHOTS"); folder && *folder) {
      // Wine hands what a window drew to the X server while its thread waits for messages.
      ::UpdateWindow(window);
      for (const ULONGLONG until = ::GetTickCount64() + 300; ::GetTickCount64() < until;) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      }
      EXPECT_TRUE(driver::TakeScreenPicture(std::string(folder) + "/completed.png", true));
    }
  });
}

TEST(ProgressWindow, MirroringFillsFromTheRightAndIsUndone) {
  Win32UserInterface ui;
  RunWindow(ui, [&](HWND window) {
    const HWND bar = Bar(window);
    RECT place;
    ::GetWindowRect(bar, &place);
    const int width = place.right - place.left;
    const int middle = (place.bottom - place.top) / 2;
    ui.SetProgressBarColour(kTransferColour);
    ui.SetProgressRange(4);
    ui.SetProgressPosition(1);

    ui.MirrorProgressBar(true);
    EXPECT_NE(::GetWindowLongPtrA(bar, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
    EXPECT_EQ(DrawnPixel(bar, width - 4, middle), kTransferColour);
    EXPECT_NE(DrawnPixel(bar, 4, middle), kTransferColour);

    ui.MirrorProgressBar(false);
    EXPECT_EQ(::GetWindowLongPtrA(bar, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
    EXPECT_EQ(DrawnPixel(bar, 4, middle), kTransferColour);
    EXPECT_NE(DrawnPixel(bar, width - 4, middle), kTransferColour);
  });
}

TEST(ProgressWindow, NeverSmallerThanDesignedAndTheControlsFollowTheSize) {
  Win32UserInterface ui;
  RunWindow(ui, [&](HWND window) {
    ::SetWindowPos(window, nullptr, 0, 0, 40, 30, SWP_NOMOVE | SWP_NOZORDER);
    SIZE size = ClientUnits(window);
    EXPECT_GE(size.cx, KORVANT_PROGRESS_WIDTH);
    EXPECT_GE(size.cy, KORVANT_PROGRESS_HEIGHT);

    RECT outer;
    RECT designedBar;
    ::GetWindowRect(window, &outer);
    ::GetWindowRect(Bar(window), &designedBar);
    ::SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left + 200,
                   outer.bottom - outer.top + 150, SWP_NOMOVE | SWP_NOZORDER);
    RECT client;
    RECT bar;
    RECT text;
    ::GetClientRect(window, &client);
    ::GetWindowRect(Bar(window), &bar);
    ::GetWindowRect(Text(window), &text);
    ::MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&bar), 2);
    ::MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&text), 2);
    EXPECT_EQ(bar.right - bar.left, client.right);
    EXPECT_EQ(bar.bottom, client.bottom);
    EXPECT_EQ(text.right - text.left, client.right);
    EXPECT_EQ(text.top, 0);
    EXPECT_EQ(text.bottom, bar.top);
    // The bar keeps its height; the text takes the rest.
    EXPECT_EQ(bar.bottom - bar.top, designedBar.bottom - designedBar.top);
  });
}

TEST(ProgressWindow, OpenStepRunsOnceWithTheWindowShownAndCloseDownWaitsForIt) {
  Win32UserInterface ui;
  ASSERT_TRUE(ui.OpenProgressWindow("Window"));
  const HWND window = ui.ProgressWindowHandle();
  EXPECT_FALSE(::IsWindowVisible(window)) << "shown when its event loop starts";
  int runs = 0;
  bool workflowReturned = false;
  ui.RunProgressWindow([&] {
    ++runs;
    EXPECT_TRUE(::IsWindowVisible(window));
    ui.PostCloseDown();
    // A close the user asks for meanwhile waits as well.
    ::SendMessageA(window, WM_CLOSE, 0, 0);
    // Modal boxes run their own loops; they must not end the window under the workflow.
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&message);
    ui.SetMessage("nog bezig");
    EXPECT_TRUE(::IsWindow(window));
    EXPECT_EQ(WindowText(Text(window)), "nog bezig");
    workflowReturned = true;
  });
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(workflowReturned);
  // The kill step still reads the placement of the window before it goes.
  EXPECT_TRUE(::IsWindow(window));
  ui.DestroyProgressWindow();
  EXPECT_FALSE(::IsWindow(window));
}

TEST(ProgressWindow, AfterAFailedWorkflowTheWindowStaysUntilTheUserClosesIt) {
  Win32UserInterface ui;
  ASSERT_TRUE(ui.OpenProgressWindow("Window"));
  const HWND window = ui.ProgressWindowHandle();
  std::atomic<bool> workflowReturned{false};
  std::atomic<bool> closedByUser{false};
  // The user closes the window once the workflow has left its message, with the close box.
  std::thread user([&] {
    while (!workflowReturned) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    closedByUser = true;
    ::PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  });
  ui.RunProgressWindow([&] {
    ui.SetMessage("Inloggen op Korvant\r\nmislukt");
    workflowReturned = true;
  });
  const bool closedWhenLoopEnded = closedByUser;
  user.join();
  EXPECT_TRUE(closedWhenLoopEnded) << "the event loop ended before the user closed the window";
  EXPECT_EQ(ui.Message(), "Inloggen op Korvant\r\nmislukt");
  ui.DestroyProgressWindow();
}

// While the run waits (for another till's lock), what ends it from outside is heard at once: the
// close box, the session asked to end (held off meanwhile, so the run can give the shop's lock
// back), the session ending for certain. Each ends the wait early with its reason. Once the run
// is over, the window lets the session end.
struct OutsideStop {
  const char* name;
  UINT message;
  WPARAM wParam;
  platform::StopReason reason;
};

TEST(ProgressWindow, TheCloseBoxAndTheSessionsEndStopAWaitingRun) {
  using Clock = std::chrono::steady_clock;
  const OutsideStop cases[] = {
      {"the close box", WM_SYSCOMMAND, SC_CLOSE, platform::StopReason::kClosed},
      {"the session asked to end", WM_QUERYENDSESSION, 0, platform::StopReason::kSessionEnds},
      {"the session ending for certain", WM_ENDSESSION, TRUE, platform::StopReason::kSessionEnds},
  };
  for (const OutsideStop& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ClearStopRequest();
    Win32UserInterface ui;
    ASSERT_TRUE(ui.OpenProgressWindow("Window"));
    const HWND window = ui.ProgressWindowHandle();
    std::atomic<bool> waiting{false};
    DWORD_PTR answer = 2;
    std::thread outside([&] {
      for (int i = 0; i < 500 && !waiting; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      ::SendMessageTimeoutA(window, c.message, c.wParam, 0, SMTO_NORMAL, 20000, &answer);
    });
    Clock::duration waited{};
    ui.RunProgressWindow([&] {
      waiting = true;
      const Clock::time_point start = Clock::now();
      ui.WaitAnswering(std::chrono::seconds(60));
      waited = Clock::now() - start;
      ui.PostCloseDown();
    });
    outside.join();
    EXPECT_EQ(platform::StopRequested(), c.reason);
    EXPECT_LT(waited, std::chrono::seconds(30));
    if (c.message == WM_QUERYENDSESSION) {
      EXPECT_EQ(answer, static_cast<DWORD_PTR>(FALSE));
    }
    EXPECT_NE(::SendMessageA(window, WM_QUERYENDSESSION, 0, 0), FALSE) << "once the run is over";
    ui.DestroyProgressWindow();
  }
  platform::ClearStopRequest();
}

}  // namespace
}  // namespace korvant
