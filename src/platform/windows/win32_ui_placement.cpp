/*
 * Converts window placements between the pixels of WINDOWPLACEMENT and the dialog units in which
 * they are saved. DialogUnitScale measures the dialog's font scale, and OuterSize supplies the
 * frame that separates the outer rectangle from the client area. PlacementInUnits reads a
 * placement out and PlacementAfterRestore merges saved values into one. Neither moves the window:
 * the caller gets a value to apply. Both ask the live dialog for its scale, frame and styles, so
 * it must exist by then.
 */
#include "platform/windows/win32_ui_placement.h"

#include <algorithm>

namespace korvant::platform {
namespace {

bool HasStyle(HWND window, LONG_PTR style) {
  return (::GetWindowLongPtrA(window, GWL_STYLE) & style) == style;
}

bool IsMinimized(const WINDOWPLACEMENT& placement) {
  return placement.showCmd == SW_SHOWMINIMIZED || placement.showCmd == SW_MINIMIZE ||
         placement.showCmd == SW_SHOWMINNOACTIVE;
}

// For a minimized window showCmd no longer tells whether it was maximized; only the restore flag
// does.
bool IsMaximized(const WINDOWPLACEMENT& placement) {
  if (IsMinimized(placement)) return (placement.flags & WPF_RESTORETOMAXIMIZED) != 0;
  return placement.showCmd == SW_SHOWMAXIMIZED;
}

void SetState(WINDOWPLACEMENT& placement, bool maximized, bool minimized) {
  // Cleared first, so a flag left from the earlier state cannot bring the window back maximized.
  placement.flags &= ~static_cast<UINT>(WPF_RESTORETOMAXIMIZED);
  if (minimized) {
    placement.showCmd = SW_SHOWMINIMIZED;
    // Restoring it from the taskbar brings it back maximized.
    if (maximized) placement.flags |= WPF_RESTORETOMAXIMIZED;
  } else {
    placement.showCmd = maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  }
}

// Windows 10's per-monitor functions, looked up so that older hosts (remote desktop servers
// among them) still start the program.
using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using DpiOfWindow = UINT(WINAPI*)(HWND);

// Yields null where user32.dll lacks the function, so test the result before calling it.
template <typename Function>
Function UserFunction(const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("user32.dll"), name)));
}

}  // namespace

DialogUnitScale::DialogUnitScale(HWND dialog) {
  // A long sample keeps rounding small: if 1000 units span 1500 pixels, 7 units become 11 pixels,
  // and 11 pixels become 7 units again.
  RECT units{0, 0, 1000, 1000};
  ::MapDialogRect(dialog, &units);
  // At least 1, because UnitsX and UnitsY divide by these.
  pixelsPer1000X_ = std::max<int>(units.right, 1);
  pixelsPer1000Y_ = std::max<int>(units.bottom, 1);
}

SIZE OuterSize(HWND window, SIZE client) {
  RECT rect{0, 0, client.cx, client.cy};
  const auto style = static_cast<DWORD>(::GetWindowLongPtrA(window, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(::GetWindowLongPtrA(window, GWL_EXSTYLE));
  static const auto adjustForDpi = UserFunction<AdjustForDpi>("AdjustWindowRectExForDpi");
  static const auto dpiOfWindow = UserFunction<DpiOfWindow>("GetDpiForWindow");
  if (adjustForDpi && dpiOfWindow) {
    adjustForDpi(&rect, style, FALSE, exStyle, dpiOfWindow(window));
  } else {
    ::AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  }
  return {rect.right - rect.left, rect.bottom - rect.top};
}

WindowPlacement PlacementInUnits(HWND dialog, const WINDOWPLACEMENT& placement) {
  const DialogUnitScale scale(dialog);
  const RECT& normal = placement.rcNormalPosition;
  // An empty client area leaves just the frame. With a 16-pixel frame and 1500 pixels per 1000
  // units, an outer width of 316 is kept as 200.
  const SIZE frame = OuterSize(dialog, {0, 0});
  WindowPlacement result;
  result.maximized = IsMaximized(placement);
  result.minimized = IsMinimized(placement);
  result.x = scale.UnitsX(normal.left);
  result.y = scale.UnitsY(normal.top);
  result.width = scale.UnitsX(normal.right - normal.left - frame.cx);
  result.height = scale.UnitsY(normal.bottom - normal.top - frame.cy);
  result.resizable = HasStyle(dialog, WS_THICKFRAME);
  return result;
}

WINDOWPLACEMENT PlacementAfterRestore(HWND dialog, WINDOWPLACEMENT current,
                                      const SavedPlacement& saved, SIZE minimumUnits) {
  const DialogUnitScale scale(dialog);
  bool maximized = IsMaximized(current);
  bool minimized = IsMinimized(current);
  RECT& normal = current.rcNormalPosition;

  // An absent value equals neither true nor false, so it leaves the state alone.
  if (saved.maximize == false) maximized = false;
  // Shifting keeps the size, and it comes before sizing because the right and bottom edges are
  // computed from left and top.
  if (saved.x) ::OffsetRect(&normal, scale.PixelsX(*saved.x) - normal.left, 0);
  if (saved.y) ::OffsetRect(&normal, 0, scale.PixelsY(*saved.y) - normal.top);
  if (HasStyle(dialog, WS_THICKFRAME) && (saved.width || saved.height)) {
    const SIZE frame = OuterSize(dialog, {0, 0});
    if (saved.width) {
      normal.right =
          normal.left + frame.cx + scale.PixelsX(std::max<int>(*saved.width, minimumUnits.cx));
    }
    if (saved.height) {
      normal.bottom =
          normal.top + frame.cy + scale.PixelsY(std::max<int>(*saved.height, minimumUnits.cy));
    }
  }
  if (saved.maximize == true && HasStyle(dialog, WS_MAXIMIZEBOX)) maximized = true;
  if (saved.minimize) minimized = *saved.minimize && HasStyle(dialog, WS_MINIMIZEBOX);
  // Both states may hold at once: the window is then minimized and remembers to return maximized.
  SetState(current, maximized, minimized);
  return current;
}

}  // namespace korvant::platform
