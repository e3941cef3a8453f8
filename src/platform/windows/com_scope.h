#pragma once

#include <windows.h>
// COM's declarations build on windows.h.
#include <objbase.h>

namespace korvant::platform {

// COM initialised on this thread for as long as the scope lasts, as the shell's functions want
// it: the verb and copy handlers they load may be COM objects. A thread that already has COM keeps
// it as it was.
class ComScope {
 public:
  ComScope()
      : initialised_(SUCCEEDED(
            ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComScope() {
    if (initialised_) ::CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool initialised_;
};

}  // namespace korvant::platform
