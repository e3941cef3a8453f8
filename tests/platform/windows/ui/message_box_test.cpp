// Message boxes as the user sees and answers them: found by caption, read through their
// controls, answered by clicking a button by its id.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/windows/win32_ui.h"
#include "window_driver.h"

namespace korvant {
namespace {

using platform::MessageBoxRequest;
using platform::MessageButton;
using platform::MessageButtons;
using platform::MessageIcon;
using platform::Win32UserInterface;
using testing::WindowDriver;
using testing::WindowText;

// The box's text control (the same id on Windows and Wine).
constexpr int kTextControl = 0xFFFF;

// A copy of what the box showed, taken while it is open, since its controls are gone once a button
// is clicked. A defaultButton of 0 means that none of the buttons looked for was the default.
struct Seen {
  std::string text;
  bool icon = false;
  int defaultButton = 0;
  bool topmost = false;
};

// Called for each child window, with the address of a bool as its parameter. It only ever sets
// that bool to true, so the caller must start it at false, and one matching child is enough
// whatever follows.
BOOL CALLBACK FindIcon(HWND child, LPARAM found) {
  char name[32] = {};
  ::GetClassNameA(child, name, sizeof(name));
  const LONG_PTR style = ::GetWindowLongPtrA(child, GWL_STYLE);
  // The low bits of a static control's style hold one type number, not separate flags, so they are
  // masked and compared as a whole. SS_ICON is 3 and SS_RIGHT is 2: a plain bit test would take
  // right-aligned text for an icon. A hidden icon control, or one without a picture, does not
  // count.
  if (std::string(name) == "Static" && (style & SS_TYPEMASK) == SS_ICON &&
      ::IsWindowVisible(child) && ::SendMessageA(child, STM_GETICON, 0, 0) != 0) {
    *reinterpret_cast<bool*>(found) = true;
  }
  // TRUE keeps the enumeration going to the next child.
  return TRUE;
}

Seen Look(HWND box) {
  Seen seen;
  seen.text = WindowText(::GetDlgItem(box, kTextControl));
  ::EnumChildWindows(box, &FindIcon, reinterpret_cast<LPARAM>(&seen.icon));
  // A box has just some of these buttons; GetDlgItem gives null for the others and they are passed
  // over.
  for (const int id : {IDOK, IDYES, IDNO}) {
    const HWND button = ::GetDlgItem(box, id);
    // The button type is a number in the low bits as well, so it is masked before the comparison.
    if (button && (::GetWindowLongPtrA(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
      seen.defaultButton = id;
    }
  }
  seen.topmost = (::GetWindowLongPtrA(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  return seen;
}

TEST(MessageBoxes, ShowsTheRequestAndAnswersTheButtonClicked) {
  struct Case {
    const char* name;
    MessageBoxRequest request;
    int click;
    MessageButton answer;
    std::string text;
    int defaultButton;
  };
  // A bar in the request stands for a line break in the box, so "a|b|c" is shown as three lines.
  const std::string question =
      "Installatie gevonden in: \"C:\\BrindleHollows\\Tarvo\\Tarvo.exe\"|Wilt u deze gebruiken?";
  const std::string shownQuestion =
      "Installatie gevonden in: \"C:\\BrindleHollows\\Tarvo\\Tarvo.exe\"\nWilt u deze gebruiken?";
  // In the yes/no cases the fifth member of the request is the default button. "Question answered
  // yes" and "stop sign" click the other button, which shows that the answer follows the click and
  // not the default.
  const std::array kCases{
      Case{"question answered yes",
           {question, "Installatie gevonden", MessageIcon::kQuestion, MessageButtons::kYesNo,
            MessageButton::kNo, true},
           IDYES,
           MessageButton::kYes,
           shownQuestion,
           IDNO},
      Case{"question answered no",
           {question, "Installatie gevonden", MessageIcon::kQuestion, MessageButtons::kYesNo,
            MessageButton::kNo, true},
           IDNO,
           MessageButton::kNo,
           shownQuestion,
           IDNO},
      Case{"warning",
           {"Kopi\xEBren mislukt", "libcurl", MessageIcon::kExclamation, MessageButtons::kOk,
            MessageButton::kOk, false},
           IDOK,
           MessageButton::kOk,
           "Kopi\xEBren mislukt",
           IDOK},
      Case{
          "stop sign, yes the default",
          {"a|b|c", "Stop", MessageIcon::kHand, MessageButtons::kYesNo, MessageButton::kYes, false},
          IDNO,
          MessageButton::kNo,
          "a\nb\nc",
          IDYES},
      Case{"no caption, no icon",
           {"C:\\Korvant\\setup.exe mist", "", MessageIcon::kNone, MessageButtons::kOk,
            MessageButton::kOk, false},
           IDOK,
           MessageButton::kOk,
           "C:\\Korvant\\setup.exe mist",
           IDOK},
  };
  Win32UserInterface ui;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Seen seen;
    // Each box is looked for under the caption of its own request, so the driver and the request
    // cannot drift apart when a case is added.
    WindowDriver user(c.request.caption, [&](HWND box) {
      // Looking comes before clicking, because the click ends the box.
      seen = Look(box);
      ::SendMessageA(::GetDlgItem(box, c.click), BM_CLICK, 0, 0);
    });
    const MessageButton answer = ui.ShowMessageBox(c.request);
    // The callback fills seen on the driver's thread, so Finish must come before the comparisons.
    // A driver that failed stops the test here, before they could judge an empty Seen.
    ASSERT_TRUE(user.Finish());
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(seen.text, c.text);
    EXPECT_EQ(seen.icon, c.request.icon != MessageIcon::kNone);
    EXPECT_EQ(seen.defaultButton, c.defaultButton);
    // A system-modal request is recognised by the topmost style on the box; the other boxes must
    // not have it.
    EXPECT_EQ(seen.topmost, c.request.systemModal);
  }
}

TEST(MessageBoxes, IsModalToTheProgressWindowWhichComesBackFromTheTaskbar) {
  Win32UserInterface ui;
  ASSERT_TRUE(ui.OpenProgressWindow("Window"));
  const HWND window = ui.ProgressWindowHandle();
  ui.RunProgressWindow([&] {
    // This caption must equal the one in the request below, or the driver would wait for a box
    // that never opens.
    WindowDriver user("libcurl", [&](HWND box) {
      EXPECT_EQ(::GetWindow(box, GW_OWNER), window);
      EXPECT_FALSE(::IsWindowEnabled(window));
      EXPECT_FALSE(::IsIconic(window)) << "the window comes back with its prompt";
      ::SendMessageA(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    });
    ::ShowWindow(window, SW_MINIMIZE);
    ui.ShowMessageBox({"x", "libcurl", MessageIcon::kExclamation, MessageButtons::kOk,
                       MessageButton::kOk, false});
    // Kept as an EXPECT so that a failure still reaches PostCloseDown.
    EXPECT_TRUE(user.Finish());
    ui.PostCloseDown();
  });
  ui.DestroyProgressWindow();
}

}  // namespace
}  // namespace korvant
