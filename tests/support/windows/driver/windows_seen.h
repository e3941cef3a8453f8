#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace korvant::driver {

// The program's windows as a person sees them on the desktop: visible top-level windows, told
// apart by caption and window class, and their controls by class.
std::string Text(HWND window);
std::string ClassOf(HWND window);

// Visible top-level windows of other processes, in the desktop's order.
std::vector<HWND> VisibleWindows();

// The first child (any depth) of this class, or the n-th one.
HWND Child(HWND parent, const std::string& className, int index = 0);

// A child by its control number.
HWND Control(HWND parent, int id);

}  // namespace korvant::driver
