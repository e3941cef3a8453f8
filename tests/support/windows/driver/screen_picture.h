#pragma once

#include <string>

namespace korvant::driver {

// A picture of the whole screen where the display is a Linux X server (Xvfb under Wine), taken
// with ImageMagick's import, started the way Wine starts a Linux program. The PNG file (a path of
// the Linux machine) appears complete: written aside, then renamed. With `wait`, returns once it is
// there (at most ten seconds); true when the picture was started (and, waited for, is there).
bool TakeScreenPicture(const std::string& linuxFile, bool wait);

}  // namespace korvant::driver
