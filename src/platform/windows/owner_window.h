#pragma once

#include <windows.h>

namespace korvant::platform {

// The progress window while it is open: the owner of the shell's copy dialogs and of the
// elevation prompt, so they stay in front of it. The front end sets it when the window opens and
// clears it (nullptr) when the window is gone; without one the dialogs have no owner.
void SetOwnerWindow(HWND window);
HWND OwnerWindow();

}  // namespace korvant::platform
