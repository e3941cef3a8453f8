/*
 * Copies the window's message into the support log line by line when the progress bar is red, then
 * shows the log's path in the window.
 */
#include "app/red_end_note.h"

#include <string>

#include "platform/support_log.h"
#include "shared/colours.h"

namespace korvant {

void NoteSupportLogAtRedEnd(platform::UserInterface& ui) {
  if (ui.ProgressBarColour() != kRed) return;
  const std::string text = ui.Message();
  // An empty message still logs one line. "ab\r\ncd" gives pieces at 0 and 4, then start 8 ends
  // the loop.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    platform::WriteSupportLog("[window] " + text.substr(start, end - start));
    start = end + 2;
  }
  const std::string path = platform::SupportLogPath();
  if (!path.empty()) ui.AppendMessage("\r\nLogboek: " + path);
}

}  // namespace korvant
