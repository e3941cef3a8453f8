#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace korvant::testing {

// A visible top-level window of `thread` with exactly this caption, or nullptr.
HWND FindThreadWindow(DWORD thread, const std::string& caption);

// Acts on a window the calling thread is about to show modally, as a user at the desktop would:
// a second thread waits for the window to appear, then runs `action` on it. When the window never
// appears, the calling thread's modal loop is ended (WM_QUIT) so the test fails instead of hanging.
class WindowDriver {
 public:
  WindowDriver(std::string caption, std::function<void(HWND)> action);
  ~WindowDriver();
  WindowDriver(const WindowDriver&) = delete;
  WindowDriver& operator=(const WindowDriver&) = delete;

  // Waits for the action to finish; true when the window was found.
  bool Finish();

 private:
  std::atomic<bool> found_{false};
  std::thread thread_;
};

// The text of a window (a control) as its WM_GETTEXT gives it.
std::string WindowText(HWND window);

// The colour a window has drawn at (x, y) of its client area, counted from the physical left
// whatever the window's layout.
COLORREF DrawnPixel(HWND window, int x, int y);

}  // namespace korvant::testing
