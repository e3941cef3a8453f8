#pragma once

#include <windows.h>

#include "platform/user_interface.h"

namespace korvant::platform {

// Pixels of one dialog and its dialog units, both ways (the dialog's font decides the scale).
class DialogUnitScale {
 public:
  explicit DialogUnitScale(HWND dialog);
  int PixelsX(int units) const { return ::MulDiv(units, pixelsPer1000X_, 1000); }
  int PixelsY(int units) const { return ::MulDiv(units, pixelsPer1000Y_, 1000); }
  int UnitsX(int pixels) const { return ::MulDiv(pixels, 1000, pixelsPer1000X_); }
  int UnitsY(int pixels) const { return ::MulDiv(pixels, 1000, pixelsPer1000Y_); }

 private:
  int pixelsPer1000X_;
  int pixelsPer1000Y_;
};

// The outer window's size for a client area of `client` pixels, at the window's own DPI.
SIZE OuterSize(HWND window, SIZE client);

// What the INI file keeps of a placement, in dialog units: the outer window's position and the
// client area's size, both of the normal (restored) window.
WindowPlacement PlacementInUnits(HWND dialog, const WINDOWPLACEMENT& placement);

// `current` with the saved values applied in the platform's order: un-maximize, position, size
// (resizable windows only, never below `minimumUnits`), maximize, minimized state. A window
// without a maximize or minimize box keeps its state.
WINDOWPLACEMENT PlacementAfterRestore(HWND dialog, WINDOWPLACEMENT current,
                                      const SavedPlacement& saved, SIZE minimumUnits);

}  // namespace korvant::platform
