// Under a high-contrast theme the windows take the theme's colours: the window, its message text
// and the login dialog are drawn in the system colours, and only the bar keeps its phase colour.
// With KORVANT_SCREENSHOTS set (a folder of the Linux machine) both are pictured.
#include <windows.h>
// After windows.h, whose types it uses.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "platform/windows/resources/resource_ids.h"
#include "platform/windows/win32_ui.h"
#include "screen_picture.h"
#include "shared/colours.h"
#include "window_driver.h"

namespace korvant {
namespace {

using platform::SavedPlacement;
using platform::Win32UserInterface;
using testing::DrawnPixel;

// A high-contrast scheme, white on black as Windows' "High Contrast Black", for the elements these
// windows draw, with the high-contrast flag on, for one scope; what was before comes back after.
class HighContrastBlack {
 public:
  HighContrastBlack() {
    for (std::size_t i = 0; i < kElements.size(); ++i) before_[i] = ::GetSysColor(kElements[i]);
    ::SetSysColors(static_cast<int>(kElements.size()), kElements.data(), kScheme.data());
    HIGHCONTRASTA on{sizeof(on), HCF_HIGHCONTRASTON, nullptr};
    ::SystemParametersInfoA(SPI_SETHIGHCONTRAST, sizeof(on), &on, SPIF_SENDCHANGE);
  }
  ~HighContrastBlack() {
    HIGHCONTRASTA off{sizeof(off), 0, nullptr};
    ::SystemParametersInfoA(SPI_SETHIGHCONTRAST, sizeof(off), &off, SPIF_SENDCHANGE);
    ::SetSysColors(static_cast<int>(kElements.size()), kElements.data(), before_.data());
  }
  HighContrastBlack(const HighContrastBlack&) = delete;
  HighContrastBlack& operator=(const HighContrastBlack&) = delete;

 private:
  static constexpr std::array<int, 19> kElements{COLOR_WINDOW,
                                                 COLOR_WINDOWTEXT,
                                                 COLOR_BTNFACE,
                                                 COLOR_BTNTEXT,
                                                 COLOR_GRAYTEXT,
                                                 COLOR_HIGHLIGHT,
                                                 COLOR_HIGHLIGHTTEXT,
                                                 COLOR_ACTIVECAPTION,
                                                 COLOR_GRADIENTACTIVECAPTION,
                                                 COLOR_CAPTIONTEXT,
                                                 COLOR_INACTIVECAPTION,
                                                 COLOR_GRADIENTINACTIVECAPTION,
                                                 COLOR_INACTIVECAPTIONTEXT,
                                                 COLOR_WINDOWFRAME,
                                                 COLOR_SCROLLBAR,
                                                 COLOR_BTNHIGHLIGHT,
                                                 COLOR_BTNSHADOW,
                                                 COLOR_3DDKSHADOW,
                                                 COLOR_3DLIGHT};
  static constexpr std::array<COLORREF, 19> kScheme{
      RGB(0, 0, 0),       RGB(255, 255, 255), RGB(0, 0, 0), RGB(255, 255, 255),
      RGB(63, 242, 63),   RGB(26, 235, 255),  RGB(0, 0, 0), RGB(0, 0, 0),
      RGB(0, 0, 0),       RGB(255, 255, 0),   RGB(0, 0, 0), RGB(0, 0, 0),
      RGB(63, 242, 63),   RGB(255, 255, 255), RGB(0, 0, 0), RGB(255, 255, 255),
      RGB(255, 255, 255), RGB(255, 255, 255), RGB(0, 0, 0)};
  std::array<COLORREF, 19> before_{};
};

// Lets Wine hand what the windows drew to the X server, then takes the picture.
void Picture(HWND window, const char* name) {
  const char* folder = std::getenv("KORVANT_SCREENSHOTS");
  if (!folder || !*folder) return;
  ::RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  for (const ULONGLONG until = ::GetTickCount64() + 300; ::GetTickCount64() < until;) {
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&message);
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  EXPECT_TRUE(driver::TakeScreenPicture(std::string(folder) + "/" + name, true));
}

TEST(HighContrast, TheWindowAndItsTextTakeTheSchemesColoursAndTheBarItsPhaseColour) {
  HighContrastBlack scheme;
  Win32UserInterface ui;
  ASSERT_TRUE(ui.OpenProgressWindow("Window"));
  const HWND window = ui.ProgressWindowHandle();
  ui.RunProgressWindow([&] {
    const HWND text = ::GetDlgItem(window, IDC_MESSAGE);
    const HWND bar = ::GetDlgItem(window, IDC_PROGRESS);
    ui.SetMessage(
        "Downloaden van installatie\r\nDownload van Korvant installatie mislukt, zie: \r\n "
        "\"Login denied\"\r\nLogboek: "
        "C:\\users\\korvant\\AppData\\Local\\Korvant\\KorvantUploader.log");
    ui.FillProgressBar();
    ui.SetProgressBarColour(kRed);
    ::UpdateWindow(window);

    RECT area;
    ::GetClientRect(text, &area);
    // Below the text's lines: the box's own background, in the scheme's colour.
    const COLORREF background = DrawnPixel(text, area.right / 2, area.bottom - 3);
    EXPECT_TRUE(background == ::GetSysColor(COLOR_BTNFACE) ||
                background == ::GetSysColor(COLOR_WINDOW))
        << std::hex << background;
    // The letters are drawn in the scheme's text colour.
    bool letters = false;
    for (int y = 0; y < area.bottom / 2 && !letters; ++y) {
      for (int x = 0; x < area.right / 2 && !letters; ++x) {
        letters = DrawnPixel(text, x, y) == ::GetSysColor(COLOR_WINDOWTEXT);
      }
    }
    EXPECT_TRUE(letters);
    RECT barArea;
    ::GetClientRect(bar, &barArea);
    EXPECT_EQ(DrawnPixel(bar, barArea.right / 2, barArea.bottom / 2), kRed);
    Picture(window, "high-contrast-failed.png");
    ui.PostCloseDown();
  });
  ui.DestroyProgressWindow();
}

TEST(HighContrast, TheLoginDialogTakesTheSchemesColours) {
  HighContrastBlack scheme;
  Win32UserInterface ui;
  ASSERT_TRUE(ui.OpenProgressWindow("Window"));
  ui.RunProgressWindow([&] {
    ui.SetMessage("Inloggen op Korvant");
    testing::WindowDriver user("Caption", [&](HWND dialog) {
      ::SendMessageA(::GetDlgItem(dialog, IDC_USERNAME), WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>("kassa1-acme"));
      ::SendMessageA(::GetDlgItem(dialog, IDC_PASSWORD), WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>("Geheim-7"));
      RECT client;
      ::GetClientRect(dialog, &client);
      // The dialog's face, in a corner no control covers.
      EXPECT_EQ(DrawnPixel(dialog, 2, client.bottom - 2), ::GetSysColor(COLOR_BTNFACE));
      if (const char* folder = std::getenv("KORVANT_SCREENSHOTS"); folder && *folder) {
        ::RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        EXPECT_TRUE(
            driver::TakeScreenPicture(std::string(folder) + "/high-contrast-login.png", true));
      }
      ::SendMessageA(::GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
    });
    ui.RunCredentialsDialog(SavedPlacement{});
    EXPECT_TRUE(user.Finish());
    ui.PostCloseDown();
  });
  ui.DestroyProgressWindow();
}

}  // namespace
}  // namespace korvant
