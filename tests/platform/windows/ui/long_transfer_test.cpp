// A transfer that holds the user-interface thread for seconds, as libcurl's progress reports
// come to the front end: watched from another thread the way the system watches it.
#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/windows/resources/resource_ids.h"
#include "platform/windows/win32_ui.h"

namespace korvant {
namespace {

using platform::Win32UserInterface;

// What a second thread sees every 250 ms while the workflow runs: whether the system takes the
// window for hung, and where the bar is drawn.
class WindowWatch {
 public:
  explicit WindowWatch(HWND window) : window_(window), thread_([this] { Watch(); }) {}
  ~WindowWatch() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int HungSightings() const { return hung_; }
  int Sightings() const { return sightings_; }
  std::vector<int> DrawnPositions() {
    std::lock_guard lock(mutex_);
    return drawn_;
  }

 private:
  void Watch() {
    const HWND bar = ::GetDlgItem(window_, IDC_PROGRESS);
    while (!stop_) {
      ::Sleep(250);
      ++sightings_;
      if (::IsHungAppWindow(window_)) ++hung_;
      DWORD_PTR position = 0;
      // Sent from another thread: answered only when the window's thread looks at its queue.
      if (::SendMessageTimeoutA(bar, PBM_GETPOS, 0, 0, SMTO_BLOCK, 100, &position)) {
        std::lock_guard lock(mutex_);
        drawn_.push_back(static_cast<int>(position));
      }
    }
  }

  HWND window_;
  std::atomic<bool> stop_{false};
  std::atomic<int> hung_{0};
  std::atomic<int> sightings_{0};
  std::mutex mutex_;
  std::vector<int> drawn_;
  std::thread thread_;
};

// Two files on a bar of range 2; the first takes `seconds`, with a progress report every 10 ms
// as libcurl gives them during a slow upload.
void SlowFirstFile(Win32UserInterface& ui, int seconds) {
  ui.SetProgressPosition(0);
  ui.SetProgressRange(2);
  const std::int64_t total = 64 << 20;
  const int reports = seconds * 100;
  for (int i = 0; i <= reports; ++i) {
    ui.ShowTransferShare(0, total * i / reports, total);
    ui.KeepAnswering();
    ::Sleep(10);
  }
}

TEST(LongTransfer, TheWindowAnswersAndTheBarMovesWithinTheFile) {
  Win32UserInterface ui;
  ASSERT_TRUE(ui.OpenProgressWindow("Window"));
  const HWND window = ui.ProgressWindowHandle();
  const HWND bar = ::GetDlgItem(window, IDC_PROGRESS);
  int hung = -1;
  int sightings = 0;
  std::vector<int> drawn;
  ui.RunProgressWindow([&] {
    WindowWatch watch(window);
    SlowFirstFile(ui, 7);
    watch.Stop();
    hung = watch.HungSightings();
    sightings = watch.Sightings();
    drawn = watch.DrawnPositions();
    // The workflow reads back what it set. The next file's position is drawn in the same
    // thousandths, so the bar never passes through a whole position read in thousandths; a new
    // range leaves them.
    EXPECT_EQ(ui.ProgressRange(), 2);
    ui.SetProgressPosition(1);
    constexpr int kSteps = Win32UserInterface::kShareSteps;
    EXPECT_EQ(::SendMessageA(bar, PBM_GETPOS, 0, 0), kSteps);
    EXPECT_EQ(::SendMessageA(bar, PBM_GETRANGE, FALSE, 0), 2 * kSteps);
    EXPECT_EQ(ui.ProgressRange(), 2);
    ui.SetProgressRange(3);
    EXPECT_EQ(::SendMessageA(bar, PBM_GETRANGE, FALSE, 0), 3);
    EXPECT_EQ(::SendMessageA(bar, PBM_GETPOS, 0, 0), 1);
    ui.PostCloseDown();
  });
  ui.DestroyProgressWindow();

  EXPECT_GE(sightings, 20);
  EXPECT_EQ(hung, 0) << "of " << sightings << " sightings";
  // Drawn in thousandths of a position: the first file's share grows from 0 towards 1000.
  ASSERT_GE(drawn.size(), 20u);
  EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end()));
  EXPECT_LT(drawn.front(), 200);
  EXPECT_GT(drawn.back(), 800);
  EXPECT_LE(drawn.back(), Win32UserInterface::kShareSteps);
}

// Without the front end's answering the same wait turns the window hung: the watch sees it.
TEST(LongTransfer, AWindowThatStopsAnsweringIsSeenAsHung) {
  Win32UserInterface ui;
  ASSERT_TRUE(ui.OpenProgressWindow("Window"));
  const HWND window = ui.ProgressWindowHandle();
  int hung = 0;
  ui.RunProgressWindow([&] {
    WindowWatch watch(window);
    ::Sleep(6500);
    watch.Stop();
    hung = watch.HungSightings();
    ui.PostCloseDown();
  });
  ui.DestroyProgressWindow();
  EXPECT_GT(hung, 0);
}

}  // namespace
}  // namespace korvant
