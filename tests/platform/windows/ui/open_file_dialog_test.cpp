// The open-file dialog: a file chosen in another folder, a cancelled dialog, and the current
// folder (where the program's INI file lives) left as it was.
#include <gtest/gtest.h>

#include <string>

#include "platform/windows/win32_ui.h"
#include "scratch_folder.h"
#include "window_driver.h"

namespace korvant {
namespace {

using platform::OpenFileRequest;
using platform::Win32UserInterface;
using testing::ScratchFolder;
using testing::WindowDriver;

const OpenFileRequest kRequest{"Selecteer uw Tarvo.exe in de installatie folder",
                               "Tarvo.exe | *.exe", "H:\\"};

// The file-name box: a combo box in the explorer-style dialog, an edit in older ones.
constexpr int kFileNameCombo = 0x47C;
constexpr int kFileNameEdit = 0x480;

std::string CurrentFolder() {
  char folder[MAX_PATH] = {};
  ::GetCurrentDirectoryA(MAX_PATH, folder);
  return folder;
}

// Typed into the file-name box and confirmed with Open: a folder moves the dialog into it, a file
// is chosen.
void Enter(HWND dialog, const std::string& name) {
  HWND box = ::GetDlgItem(dialog, kFileNameCombo);
  if (!box) box = ::GetDlgItem(dialog, kFileNameEdit);
  ASSERT_NE(box, nullptr);
  ::SendMessageA(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
  ::SendMessageA(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
}

TEST(OpenFileDialog, ReturnsTheChosenFileAndLeavesTheCurrentFolder) {
  ScratchFolder scratch;
  scratch.Folder("Apps");
  const std::string folder = scratch.Folder("Apps\\Tarvo");
  const std::string chosen = scratch.File("Apps\\Tarvo\\Tarvo.exe");
  const std::string before = CurrentFolder();

  Win32UserInterface ui;
  // The user browses to the installation's folder, then picks the file there.
  WindowDriver user(kRequest.title, [&](HWND dialog) {
    Enter(dialog, folder);
    Enter(dialog, "Tarvo.exe");
  });
  const auto path = ui.AskOpenFile(kRequest);
  ASSERT_TRUE(user.Finish());
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, chosen);
  // The program's INI file is ".\KorvantUploader.INI": never in the chosen installation.
  EXPECT_EQ(CurrentFolder(), before);
}

TEST(OpenFileDialog, CancelledGivesNothingAndAMissingStartFolderIsNoError) {
  ASSERT_EQ(::GetFileAttributesA("H:\\"), INVALID_FILE_ATTRIBUTES)
      << "this test needs a machine without a drive H:";
  Win32UserInterface ui;
  WindowDriver user(kRequest.title, [](HWND dialog) {
    ::SendMessageA(::GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
  });
  EXPECT_FALSE(ui.AskOpenFile(kRequest).has_value());
  EXPECT_TRUE(user.Finish());
}

}  // namespace
}  // namespace korvant
