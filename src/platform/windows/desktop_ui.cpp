/*
 * Supplies the Win32 implementation of the desktop user interface, owned by the caller.
 */
#include "platform/desktop.h"
#include "platform/windows/win32_ui.h"

namespace korvant::platform {

std::unique_ptr<UserInterface> CreateDesktopUserInterface() {
  return std::make_unique<Win32UserInterface>();
}

}  // namespace korvant::platform
