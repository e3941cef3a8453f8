#pragma once

#include <windows.h>

#include <string>

namespace korvant::testing {

// What a screen reader learns of a control through Microsoft Active Accessibility, from the
// control's client object; texts in Windows-1252, empty where the object gives none.
struct Announced {
  std::string name;
  long role = 0;
  long state = 0;
  std::string value;
  std::string shortcut;
};
Announced ReadAccessible(HWND control);

// COM for the calling thread, for one scope.
class ComScope {
 public:
  ComScope() { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~ComScope() { ::CoUninitialize(); }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
};

}  // namespace korvant::testing
