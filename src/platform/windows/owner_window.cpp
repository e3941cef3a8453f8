#include "platform/windows/owner_window.h"

namespace korvant::platform {
namespace {

// One user-interface thread: no lock.
HWND ownerWindow = nullptr;

}  // namespace

void SetOwnerWindow(HWND window) {
  ownerWindow = window;
}

HWND OwnerWindow() {
  // A window destroyed without being cleared owns nothing any more.
  return ownerWindow != nullptr && ::IsWindow(ownerWindow) ? ownerWindow : nullptr;
}

}  // namespace korvant::platform
