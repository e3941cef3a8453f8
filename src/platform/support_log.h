#pragma once

#include <string>
#include <string_view>

namespace korvant::platform {

// The support log: the trace's lines, each with its local time, appended to a file of the user's
// own (%LOCALAPPDATA%\Korvant\KorvantUploader.log on Windows; on Linux korvant/KorvantUploader.log
// in the XDG state folder), so the support desk can read what a run did after its window is gone.
// It keeps at most 1 MiB and three older files. A log that cannot be written is left off: the
// run goes on without it.

// True when the log can be written; the first call opens it.
bool SupportLogOpen();
// Appends the line (cut at a NUL byte, as on the debugger output) with the local time. Lines that
// carry the bytes of files (libcurl's data events, traced by the test builds) are never written.
void WriteSupportLog(std::string_view line);
// The log's path as the user's system names it (Windows-1252 on Windows); empty when the log is
// not open.
std::string SupportLogPath();

}  // namespace korvant::platform
