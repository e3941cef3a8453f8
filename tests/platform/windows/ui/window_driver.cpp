#include "window_driver.h"

#include <chrono>

namespace korvant::testing {
namespace {

// Long enough for a loaded machine to show a dialog; the wait ends as soon as it appears.
constexpr auto kLongestWait = std::chrono::seconds(30);
constexpr auto kPoll = std::chrono::milliseconds(20);

struct Search {
  const std::string* caption;
  HWND found;
};

BOOL CALLBACK MatchCaption(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  if (::IsWindowVisible(window) && WindowText(window) == *search->caption) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND FindThreadWindow(DWORD thread, const std::string& caption) {
  Search search{&caption, nullptr};
  ::EnumThreadWindows(thread, &MatchCaption, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

WindowDriver::WindowDriver(std::string caption, std::function<void(HWND)> action) {
  const DWORD uiThread = ::GetCurrentThreadId();
  thread_ = std::thread([this, uiThread, caption = std::move(caption), action = std::move(action)] {
    const auto until = std::chrono::steady_clock::now() + kLongestWait;
    while (std::chrono::steady_clock::now() < until) {
      if (const HWND window = FindThreadWindow(uiThread, caption)) {
        found_ = true;
        action(window);
        return;
      }
      std::this_thread::sleep_for(kPoll);
    }
    ::PostThreadMessageA(uiThread, WM_QUIT, 0, 0);
  });
}

WindowDriver::~WindowDriver() {
  if (thread_.joinable()) thread_.join();
}

bool WindowDriver::Finish() {
  if (thread_.joinable()) thread_.join();
  return found_;
}

std::string WindowText(HWND window) {
  char text[4096] = {};
  const auto length =
      ::SendMessageA(window, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text));
  return std::string(text, static_cast<std::size_t>(length));
}

COLORREF DrawnPixel(HWND window, int x, int y) {
  // Read from what the window has drawn, not from the screen, which a window system may update a
  // moment later. A right-to-left window's DC is mirrored: its layout is reset so that (x, y)
  // count from the physical left.
  ::GdiFlush();
  const HDC context = ::GetDC(window);
  ::SetLayout(context, 0);
  const COLORREF pixel = ::GetPixel(context, x, y);
  ::ReleaseDC(window, context);
  return pixel;
}

}  // namespace korvant::testing
