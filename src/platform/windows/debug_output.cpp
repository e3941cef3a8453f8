#include "platform/debug_output.h"

#include <windows.h>

#include <string>

#include "platform/support_log.h"

namespace korvant::platform {
namespace {

// A debug-output viewer is no debugger: it announces itself by the named event and buffer through
// which OutputDebugString hands it the text. They are looked for in this session, where
// OutputDebugString looks for them; a viewer listening elsewhere would receive nothing anyway.
bool ViewerListening() {
  if (const HANDLE ready = ::OpenEventA(SYNCHRONIZE, FALSE, "DBWIN_BUFFER_READY")) {
    ::CloseHandle(ready);
    return true;
  }
  if (const HANDLE buffer = ::OpenFileMappingA(FILE_MAP_READ, FALSE, "DBWIN_BUFFER")) {
    ::CloseHandle(buffer);
    return true;
  }
  return false;
}

}  // namespace

bool DebuggerListening() {
  return ::IsDebuggerPresent() || ViewerListening();
}

bool DebugOutputListening() {
  return SupportLogOpen() || DebuggerListening();
}

void WriteDebugOutput(std::string_view line) {
  WriteSupportLog(line);
  // The output takes NUL-terminated text: whatever follows a NUL byte is not shown. Each line
  // ends in a line break, so a debugger's output window shows one trace line per line.
  std::string text(line.substr(0, line.find('\0')));
  text += '\n';
  ::OutputDebugStringA(text.c_str());
}

}  // namespace korvant::platform
