// The progress window for a screen reader: its text is a read-only box that Tab reaches and that
// Active Accessibility reads, and at the run's end the text takes the focus and assistive
// technology is told, so the outcome is heard without hunting for it.
#include <windows.h>
// After windows.h, whose types they use.
#include <gtest/gtest.h>
#include <oleacc.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "accessible_reading.h"
#include "platform/windows/resources/resource_ids.h"
#include "platform/windows/win32_ui.h"
#include "shared/colours.h"

namespace korvant {
namespace {

using platform::Win32UserInterface;

constexpr const char* kFailure = "Inloggen op Korvant\r\nmislukt\r\n \"Login denied\"";

TEST(ProgressWindowAccessibility, TheMessageIsAReadOnlyTextThatTabReachesAndAReaderReads) {
  Win32UserInterface ui;
  ASSERT_TRUE(ui.OpenProgressWindow("Window"));
  const HWND window = ui.ProgressWindowHandle();
  const HWND text = ::GetDlgItem(window, IDC_MESSAGE);
  ui.RunProgressWindow([&] {
    ui.SetMessage("Downloaden van installatie");
    EXPECT_EQ(::GetNextDlgTabItem(window, ::GetDlgItem(window, IDC_PROGRESS), FALSE), text);
    EXPECT_NE(::GetWindowLongPtrA(text, GWL_STYLE) & ES_READONLY, 0);
    // Tab into it selects nothing: the text looks as before.
    ::SendMessageA(window, WM_NEXTDLGCTL, 0, FALSE);
    DWORD start = 1;
    DWORD end = 1;
    ::SendMessageA(text, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(::GetFocus(), text);
    EXPECT_EQ(start, end);

    testing::ComScope com;
    const testing::Announced read = testing::ReadAccessible(text);
    std::cout << "message text: name \"" << read.name << "\", role " << read.role << ", state 0x"
              << std::hex << read.state << std::dec << ", value \"" << read.value << "\"\n";
    EXPECT_EQ(read.role, ROLE_SYSTEM_TEXT);
    EXPECT_NE(read.state & STATE_SYSTEM_READONLY, 0);
    EXPECT_NE(read.state & STATE_SYSTEM_FOCUSABLE, 0);
    EXPECT_EQ(read.value, "Downloaden van installatie");
    ui.PostCloseDown();
  });
  ui.DestroyProgressWindow();
}

// What the window told assistive technology, in order.
std::vector<std::pair<DWORD, HWND>>* heard = nullptr;
void CALLBACK Hear(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
  if (heard && object == OBJID_CLIENT && child == CHILDID_SELF) heard->push_back({event, window});
}

TEST(ProgressWindowAccessibility, AtARedEndTheMessageTakesTheFocusAndAssistiveTechnologyIsTold) {
  std::vector<std::pair<DWORD, HWND>> events;
  heard = &events;
  const HWINEVENTHOOK hook =
      ::SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_VALUECHANGE, nullptr, &Hear,
                        ::GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  Win32UserInterface ui;
  ASSERT_TRUE(ui.OpenProgressWindow("Window"));
  const HWND window = ui.ProgressWindowHandle();
  const HWND text = ::GetDlgItem(window, IDC_MESSAGE);
  std::atomic<bool> returned{false};
  HWND focusAtEnd = nullptr;
  DWORD selection = 1;
  std::thread user([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!returned && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The window's end-of-run work runs in one go on its thread: a message sent to it is handled
    // only once that work is done, however long it takes.
    DWORD_PTR answered = 0;
    ::SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &answered);
    GUITHREADINFO focus{};
    focus.cbSize = sizeof(focus);
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &focus);
    focusAtEnd = focus.hwndFocus;
    DWORD start = 0;
    DWORD end = 1;
    ::SendMessageA(text, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    selection = end - start;
    ::PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  });
  ui.RunProgressWindow([&] {
    ui.SetMessage(kFailure);
    ui.FillProgressBar();
    ui.SetProgressBarColour(kRed);
    // Nothing told yet while the workflow runs: the bar keeps the focus.
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(window, IDC_PROGRESS));
    events.clear();
    returned = true;
  });
  user.join();
  ::UnhookWinEvent(hook);
  heard = nullptr;

  EXPECT_EQ(focusAtEnd, text);
  EXPECT_EQ(selection, 0u);
  auto told = [&](DWORD event) {
    for (const auto& [e, w] : events) {
      if (e == event && w == text) return true;
    }
    return false;
  };
  EXPECT_TRUE(told(EVENT_OBJECT_FOCUS));
  EXPECT_TRUE(told(EVENT_OBJECT_NAMECHANGE));
  EXPECT_TRUE(told(EVENT_OBJECT_VALUECHANGE));
  ui.DestroyProgressWindow();
}

}  // namespace
}  // namespace korvant
