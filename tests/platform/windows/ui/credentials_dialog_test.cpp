// The credentials dialog filled in and ended from a second thread, as a user at the desktop would.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/windows/resources/resource_ids.h"
#include "platform/windows/win32_ui.h"
#include "window_driver.h"

namespace korvant {
namespace {

using platform::CredentialsEntry;
using platform::DialogEnd;
using platform::SavedPlacement;
using platform::Win32UserInterface;
using testing::WindowDriver;
using testing::WindowText;

// Four ways out but three results: the Cancel button and Escape both count as kCancel, while the
// close box has kClosed to itself.
enum class Ending { kOkButton, kCancelButton, kCloseBox, kEscape };

// WM_SETTEXT is sent, not posted, so the text is in the control when this returns and a following
// EndDialog cannot overtake it. It replaces the whole content and is not held to the edit's text
// limit, so a test of the limit has to send characters instead.
void Type(HWND dialog, int control, const std::string& text) {
  ::SendMessageA(::GetDlgItem(dialog, control), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(text.c_str()));
}

void EndDialog(HWND dialog, Ending ending) {
  switch (ending) {
    case Ending::kOkButton:
      ::SendMessageA(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
      break;
    case Ending::kCancelButton:
      ::SendMessageA(::GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
      break;
    // Posted, so the driver's thread does not wait while the dialog closes, and the command
    // arrives through the dialog's message loop like a click on the close box.
    case Ending::kCloseBox:
      ::PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    // Escape becomes Cancel only in the dialog's message loop, which looks at key messages taken
    // from the queue. A sent WM_KEYDOWN would go straight to the edit and skip that step. The user
    // name field is the target because the loop handles keys meant for the dialog's children too.
    case Ending::kEscape:
      ::PostMessageA(::GetDlgItem(dialog, IDC_USERNAME), WM_KEYDOWN, VK_ESCAPE, 0);
      break;
  }
}

TEST(CredentialsDialog, EndsAsTheUserEndsIt) {
  struct Case {
    const char* name;
    std::string userName;
    std::string password;
    Ending ending;
    DialogEnd end;
  };
  // The blanks at both ends and inside must come back untouched, so trimming an entry would fail
  // the third case. Two empty entries with OK still end as kOk: the dialog itself demands no
  // input.
  const std::array kCases{
      Case{"OK with both typed", "kassa1-acme", "Welkom-2026", Ending::kOkButton, DialogEnd::kOk},
      Case{"OK with both empty", "", "", Ending::kOkButton, DialogEnd::kOk},
      Case{"Windows-1252 letters and blanks", " Jos\xE9 ", "w\xEBl kom ", Ending::kOkButton,
           DialogEnd::kOk},
      Case{"Cancel", "kassa1-acme", "geheim", Ending::kCancelButton, DialogEnd::kCancel},
      Case{"close box", "kassa1-acme", "geheim", Ending::kCloseBox, DialogEnd::kClosed},
      Case{"Escape", "kassa1-acme", "geheim", Ending::kEscape, DialogEnd::kCancel},
  };
  Win32UserInterface ui;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The driver has to exist before the dialog opens, because RunCredentialsDialog does not
    // return until something ends the dialog.
    WindowDriver user("Caption", [&](HWND dialog) {
      Type(dialog, IDC_USERNAME, c.userName);
      Type(dialog, IDC_PASSWORD, c.password);
      EndDialog(dialog, c.ending);
    });
    const CredentialsEntry entry = ui.RunCredentialsDialog(SavedPlacement{});
    ASSERT_TRUE(user.Finish());
    EXPECT_TRUE(entry.opened);
    EXPECT_EQ(entry.end, c.end);
    // The entries are compared only after OK; for the other endings this test promises nothing
    // about what the texts hold.
    if (c.end == DialogEnd::kOk) {
      EXPECT_EQ(entry.userName, c.userName);
      EXPECT_EQ(entry.password, c.password);
    }
  }
}

TEST(CredentialsDialog, EntriesTakeTheirLengthsAndThePasswordIsMasked) {
  Win32UserInterface ui;
  WindowDriver user("Caption", [](HWND dialog) {
    const HWND userName = ::GetDlgItem(dialog, IDC_USERNAME);
    const HWND password = ::GetDlgItem(dialog, IDC_PASSWORD);
    EXPECT_EQ(::SendMessageA(userName, EM_GETLIMITTEXT, 0, 0), 255);
    EXPECT_EQ(::SendMessageA(password, EM_GETLIMITTEXT, 0, 0), 20);
    EXPECT_NE(::SendMessageA(password, EM_GETPASSWORDCHAR, 0, 0), 0);
    EXPECT_EQ(::SendMessageA(userName, EM_GETPASSWORDCHAR, 0, 0), 0);
    // The user name is the first field: it has the focus.
    GUITHREADINFO focus{};
    // GetGUIThreadInfo fails unless cbSize is set first. It is used because the callback runs on
    // another thread, where GetFocus would report that thread's own focus and not the dialog's.
    focus.cbSize = sizeof(focus);
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(dialog, nullptr), &focus);
    EXPECT_EQ(focus.hwndFocus, userName);
    EXPECT_EQ(WindowText(::GetDlgItem(dialog, IDOK)), "&OK");
    EXPECT_EQ(WindowText(::GetDlgItem(dialog, IDCANCEL)), "&Cancel");
    // The window text keeps the ampersand that marks the mnemonic, here Alt+G for the user name.
    EXPECT_EQ(WindowText(::GetDlgItem(dialog, IDC_USERNAME_PROMPT)), "&Gebruikersnaam:");
    EXPECT_EQ(WindowText(::GetDlgItem(dialog, IDC_PASSWORD_PROMPT)), "&Wachtwoord:");
    // Typing goes through the keyboard's path, which the limits hold.
    for (int i = 0; i < 30; ++i) ::SendMessageA(password, WM_CHAR, 'x', 0);
    // Of the 30 characters sent, the first 20 stay and the last 10 are refused.
    EXPECT_EQ(::GetWindowTextLengthA(password), 20);
    ::SendMessageA(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  });
  const CredentialsEntry entry = ui.RunCredentialsDialog(SavedPlacement{});
  ASSERT_TRUE(user.Finish());
  EXPECT_EQ(entry.password, std::string(20, 'x'));
}

TEST(CredentialsDialog, IsModalToTheProgressWindowWhichComesBackFromTheTaskbar) {
  Win32UserInterface ui;
  ASSERT_TRUE(ui.OpenProgressWindow("Window"));
  const HWND window = ui.ProgressWindowHandle();
  ui.RunProgressWindow([&] {
    WindowDriver user("Caption", [&](HWND dialog) {
      EXPECT_EQ(::GetWindow(dialog, GW_OWNER), window);
      // These checks run while the dialog is open, the only time its owner is disabled; the same
      // check after the dialog has ended expects the opposite.
      EXPECT_FALSE(::IsWindowEnabled(window));
      EXPECT_FALSE(::IsIconic(window)) << "the window comes back with its prompt";
      ::SendMessageA(::GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
    });
    ::ShowWindow(window, SW_MINIMIZE);
    ui.RunCredentialsDialog(SavedPlacement{});
    // An EXPECT and not an ASSERT: a failed ASSERT would return from the lambda and skip
    // PostCloseDown.
    EXPECT_TRUE(user.Finish());
    EXPECT_TRUE(::IsWindowEnabled(window));
    ui.PostCloseDown();
  });
  ui.DestroyProgressWindow();
}

TEST(CredentialsDialog, OpensWhereItWasLeft) {
  Win32UserInterface ui;
  RECT left{};
  // The first dialog is moved to 37, 51 in pixels; SWP_NOSIZE makes the two zeros for the size
  // count for nothing. The rectangle is taken before the click, while the window still exists.
  WindowDriver first("Caption", [&](HWND dialog) {
    ::SetWindowPos(dialog, nullptr, 37, 51, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ::GetWindowRect(dialog, &left);
    ::SendMessageA(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  });
  const CredentialsEntry entry = ui.RunCredentialsDialog(SavedPlacement{});
  ASSERT_TRUE(first.Finish());
  EXPECT_FALSE(entry.placement.resizable);
  EXPECT_EQ(entry.placement.width, KORVANT_CREDENTIALS_WIDTH);
  EXPECT_EQ(entry.placement.height, KORVANT_CREDENTIALS_HEIGHT);

  // Only the state and the position are carried over. The size is left out, as the dialog is not
  // resizable, and the width check at the end shows that it opens equally wide all the same.
  SavedPlacement saved;
  saved.maximize = entry.placement.maximized;
  saved.minimize = entry.placement.minimized;
  saved.x = entry.placement.x;
  saved.y = entry.placement.y;
  RECT opened{};
  WindowDriver second("Caption", [&](HWND dialog) {
    ::GetWindowRect(dialog, &opened);
    ::SendMessageA(::GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
  });
  ui.RunCredentialsDialog(saved);
  ASSERT_TRUE(second.Finish());
  // Dialog units are coarser than pixels: the place comes back within one unit.
  EXPECT_NEAR(opened.left, left.left, 2);
  EXPECT_NEAR(opened.top, left.top, 2);
  EXPECT_EQ(opened.right - opened.left, left.right - left.left);
}

}  // namespace
}  // namespace korvant
