// What the resource script gives every program that links it: the manifest's common controls and
// DPI awareness, the icon and the version information.
#include <windows.h>
// After windows.h, whose types they use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/resources/resource_ids.h"

namespace {

TEST(ProgramResources, TheManifestAsksForCommonControls6AndPerMonitorDpiAwareness) {
  // Version 6 lives side by side with version 5 and is loaded only for a program whose manifest
  // asks for it. (Wine's version 6 answers DllGetVersion with 5, so its folder name tells.)
  const HMODULE controls = ::GetModuleHandleA("comctl32.dll");
  ASSERT_NE(controls, nullptr);
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(controls, path, MAX_PATH);
  const std::string folder = ::CharLowerA(path);
  EXPECT_NE(folder.find("winsxs"), std::string::npos) << folder;
  EXPECT_NE(folder.find("common-controls_6595b64144ccf1df_6.0."), std::string::npos) << folder;

  EXPECT_EQ(::GetAwarenessFromDpiAwarenessContext(::GetThreadDpiAwarenessContext()),
            DPI_AWARENESS_PER_MONITOR_AWARE);
}

TEST(ProgramResources, TheProgramHasItsIconAndVersionInformation) {
  EXPECT_NE(::LoadImageA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_KORVANT), IMAGE_ICON, 16,
                         16, LR_SHARED),
            nullptr);

  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::vector<char> block(::GetFileVersionInfoSizeA(path, nullptr));
  ASSERT_FALSE(block.empty());
  ASSERT_TRUE(::GetFileVersionInfoA(path, 0, static_cast<DWORD>(block.size()), block.data()));
  char* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueA(block.data(), "\\StringFileInfo\\041304E4\\ProductName",
                               reinterpret_cast<void**>(&value), &length));
  EXPECT_EQ(std::string(value), "KorvantUploader");
  VS_FIXEDFILEINFO* fixed = nullptr;
  ASSERT_TRUE(::VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

}  // namespace
