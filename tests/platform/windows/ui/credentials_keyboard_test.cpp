// The credentials dialog for people who use the keyboard alone or a screen reader: what a screen
// reader learns of each control through Microsoft Active Accessibility, the tab order, and a login
// typed with keys only.
#include <gtest/gtest.h>
#include <oleacc.h>
#include <windows.h>

#include <array>
#include <iostream>
#include <string>
#include <vector>

#include "accessible_reading.h"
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

TEST(CredentialsDialogAccessibility, AScreenReaderNamesEachEntryByItsPrompt) {
  // A button's role is left out: Wine reports the generic client role for it where Windows
  // reports a push button.
  struct Case {
    int control;
    const char* name;
    const char* shortcut;
    long role;
  };
  const std::array kCases{
      Case{IDC_USERNAME, "Gebruikersnaam:", "Alt+G", ROLE_SYSTEM_TEXT},
      Case{IDC_PASSWORD, "Wachtwoord:", "Alt+W", ROLE_SYSTEM_TEXT},
      Case{IDOK, "OK", "Alt+O", 0},
      Case{IDCANCEL, "Cancel", "Alt+C", 0},
  };
  Win32UserInterface ui;
  WindowDriver reader("Caption", [&](HWND dialog) {
    testing::ComScope com;
    for (const Case& c : kCases) {
      const testing::Announced announced = testing::ReadAccessible(::GetDlgItem(dialog, c.control));
      // What a reader announces, for the record of the test run.
      std::cout << "control " << c.control << ": name \"" << announced.name << "\", role "
                << announced.role << ", shortcut \"" << announced.shortcut << "\"\n";
      EXPECT_EQ(announced.name, c.name) << c.control;
      EXPECT_EQ(announced.shortcut, c.shortcut) << c.control;
      if (c.role != 0) {
        EXPECT_EQ(announced.role, c.role) << c.control;
      }
    }
    ::SendMessageA(::GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
  });
  ui.RunCredentialsDialog(SavedPlacement{});
  ASSERT_TRUE(reader.Finish());
}

TEST(CredentialsDialogAccessibility, TabGoesUserNamePasswordOkCancel) {
  Win32UserInterface ui;
  WindowDriver user("Caption", [&](HWND dialog) {
    const std::vector<int> order{IDC_USERNAME, IDC_PASSWORD, IDOK, IDCANCEL, IDC_USERNAME};
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
      EXPECT_EQ(::GetNextDlgTabItem(dialog, ::GetDlgItem(dialog, order[i]), FALSE),
                ::GetDlgItem(dialog, order[i + 1]))
          << "after " << order[i];
    }
    ::SendMessageA(::GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
  });
  ui.RunCredentialsDialog(SavedPlacement{});
  ASSERT_TRUE(user.Finish());
}

INPUT Key(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

// Presses the keys as a keyboard would, in order, each let go after it; with Alt held when asked.
void Press(const std::string& keys, bool alt = false) {
  std::vector<INPUT> inputs;
  if (alt) inputs.push_back(Key(VK_MENU, false));
  for (const char c : keys) {
    const SHORT scan = ::VkKeyScanA(c);
    const bool shift = (scan & 0x100) != 0;
    if (shift) inputs.push_back(Key(VK_SHIFT, false));
    inputs.push_back(Key(LOBYTE(scan), false));
    inputs.push_back(Key(LOBYTE(scan), true));
    if (shift) inputs.push_back(Key(VK_SHIFT, true));
  }
  if (alt) inputs.push_back(Key(VK_MENU, true));
  ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

void PressKey(WORD key) {
  INPUT inputs[] = {Key(key, false), Key(key, true)};
  ::SendInput(2, inputs, sizeof(INPUT));
}

// Alt+W first, so the password is typed where the mnemonic leads and not where the focus starts;
// then Alt+G back to the user name, and Enter.
TEST(CredentialsDialogAccessibility, FilledInAndSentByKeysAlone) {
  Win32UserInterface ui;
  WindowDriver user("Caption", [&](HWND dialog) {
    ::SetForegroundWindow(dialog);
    Press("w", true);
    Press("Geheim-7");
    Press("g", true);
    Press("kassa1-acme");
    PressKey(VK_RETURN);
  });
  const CredentialsEntry entry = ui.RunCredentialsDialog(SavedPlacement{});
  ASSERT_TRUE(user.Finish());
  EXPECT_EQ(entry.end, DialogEnd::kOk);
  EXPECT_EQ(entry.userName, "kassa1-acme");
  EXPECT_EQ(entry.password, "Geheim-7");
}

}  // namespace
}  // namespace korvant
