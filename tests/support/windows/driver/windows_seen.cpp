/*
 * Finds windows and controls through Win32 enumeration and reads their text and class. The
 * enumeration callbacks get their state through the LPARAM, which points at a local of the calling
 * function; this holds because the enumeration ends before that function returns.
 */
#include "windows_seen.h"

namespace korvant::driver {
namespace {

BOOL CALLBACK CollectVisible(HWND window, LPARAM data) {
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  if (process != ::GetCurrentProcessId() && ::IsWindowVisible(window)) {
    reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
  }
  return TRUE;
}

struct ChildSearch {
  const std::string* className;
  int skip;
  HWND found;
};

BOOL CALLBACK MatchChild(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<ChildSearch*>(data);
  // The count drops only on a class match, since && stops early: with skip 1 the first match
  // lowers it to 0 and the second is taken.
  if (ClassOf(window) == *search->className && search->skip-- == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

std::string Text(HWND window) {
  // Asked with a time limit: a program busy in its workflow answers late, a hung one never.
  char text[8192] = {};
  DWORD_PTR length = 0;
  // A timeout gives the same empty string as a window without text.
  if (!::SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                             SMTO_ABORTIFHUNG, 2000, &length)) {
    return {};
  }
  return std::string(text, static_cast<std::size_t>(length));
}

std::string ClassOf(HWND window) {
  char name[256] = {};
  const int length = ::GetClassNameA(window, name, sizeof name);
  return std::string(name, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::vector<HWND> VisibleWindows() {
  std::vector<HWND> windows;
  ::EnumWindows(&CollectVisible, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

HWND Child(HWND parent, const std::string& className, int index) {
  ChildSearch search{&className, index, nullptr};
  ::EnumChildWindows(parent, &MatchChild, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND Control(HWND parent, int id) {
  return ::GetDlgItem(parent, id);
}

}  // namespace korvant::driver
