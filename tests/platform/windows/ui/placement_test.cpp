// The progress window's placement written to the program's INI file when it closes and restored
// when it opens next, through the program's own window procedure.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/install_search.h"
#include "platform/windows/resources/resource_ids.h"
#include "platform/windows/win32_ui.h"
#include "scratch_folder.h"
#include "session/program_globals.h"

namespace korvant {
namespace {

using platform::Win32UserInterface;
using testing::ScratchFolder;

constexpr const char* kSection = "InstallSearch";

class ProgressWindowPlacement : public ::testing::Test {
 protected:
  ProgressWindowPlacement() : ini_(scratch_.Path() + "\\KorvantUploader.INI") {
    Globals().ProgramIni.Bind(ini_);
  }
  ~ProgressWindowPlacement() override {
    ::DeleteFileA(ini_.c_str());
    Globals().ProgramIni.Bind("");
  }

  // One run of the program's window procedure; `workflow` acts on the open window as a user
  // would before the run ends.
  void Run(const std::function<void(HWND window)>& workflow) {
    Win32UserInterface ui;
    const HandOffActions none{[](std::uint32_t) {}, [](std::string_view) {}};
    InstallSearch(
        ui, {},
        [&](InstallSession&, platform::UserInterface&) {
          workflow(ui.ProgressWindowHandle());
          ui.PostCloseDown();
        },
        none);
  }

  // What the file holds, read with the system's own profile-string reader.
  std::string Saved(const char* key) const {
    char value[64] = {};
    ::GetPrivateProfileStringA(kSection, key, "<none>", value, sizeof(value), ini_.c_str());
    return value;
  }
  void Save(const char* key, const char* value) {
    ::WritePrivateProfileStringA(kSection, key, value, ini_.c_str());
  }

  ScratchFolder scratch_;
  std::string ini_;
};

TEST_F(ProgressWindowPlacement, PlaceAndSizeComeBackOnTheNextOpen) {
  RECT left{};
  Run([&](HWND window) {
    RECT outer;
    ::GetWindowRect(window, &outer);
    ::SetWindowPos(window, nullptr, 90, 70, outer.right - outer.left + 120,
                   outer.bottom - outer.top + 80, SWP_NOZORDER);
    ::GetWindowRect(window, &left);
  });
  EXPECT_EQ(Saved("Maximize"), "No");
  EXPECT_EQ(Saved("Minimize"), "No");
  EXPECT_GT(std::stoi(Saved("Width")), KORVANT_PROGRESS_WIDTH);
  EXPECT_GT(std::stoi(Saved("Height")), KORVANT_PROGRESS_HEIGHT);
  EXPECT_NE(Saved("XPos"), "<none>");
  EXPECT_NE(Saved("YPos"), "<none>");

  RECT opened{};
  Run([&](HWND window) { ::GetWindowRect(window, &opened); });
  // Dialog units are coarser than pixels: within one unit.
  EXPECT_NEAR(opened.left, left.left, 2);
  EXPECT_NEAR(opened.top, left.top, 2);
  EXPECT_NEAR(opened.right, left.right, 2);
  EXPECT_NEAR(opened.bottom, left.bottom, 2);
}

TEST_F(ProgressWindowPlacement, MaximizedStaysMaximizedWithoutPlaceOrSize) {
  Run([](HWND window) { ::ShowWindow(window, SW_MAXIMIZE); });
  EXPECT_EQ(Saved("Maximize"), "Yes");
  EXPECT_EQ(Saved("Minimize"), "No");
  for (const char* key : {"XPos", "YPos", "Width", "Height"}) EXPECT_EQ(Saved(key), "<none>");

  bool maximized = false;
  Run([&](HWND window) { maximized = ::IsZoomed(window); });
  EXPECT_TRUE(maximized);
}

TEST_F(ProgressWindowPlacement, MinimizedOpensMinimized) {
  Run([](HWND window) { ::ShowWindow(window, SW_MINIMIZE); });
  EXPECT_EQ(Saved("Minimize"), "Yes");

  bool minimized = false;
  Run([&](HWND window) { minimized = ::IsIconic(window); });
  EXPECT_TRUE(minimized);
}

TEST_F(ProgressWindowPlacement, ASavedSizeBelowTheDesignOpensAtTheDesign) {
  Save("Maximize", "No");
  Save("Minimize", "No");
  Save("XPos", "10");
  Save("YPos", "10");
  Save("Width", "100");
  Save("Height", "20");
  Run([](HWND) {});
  EXPECT_EQ(Saved("Width"), std::to_string(KORVANT_PROGRESS_WIDTH));
  EXPECT_EQ(Saved("Height"), std::to_string(KORVANT_PROGRESS_HEIGHT));
}

}  // namespace
}  // namespace korvant
