#include "platform/debug_output.h"

#include <windows.h>

#include <string>

namespace korvant::platform {
namespace {

// A debug-output viewer is no debugger: it announces itself by the named buffer and events
// through which OutputDebugString hands it the text, in this session or in the global namespace.
bool ViewerListening() {
  for (const char* name : {"DBWIN_BUFFER_READY", "Global\\DBWIN_BUFFER_READY"}) {
    if (const HANDLE ready = ::OpenEventA(SYNCHRONIZE, FALSE, name)) {
      ::CloseHandle(ready);
      return true;
    }
  }
  for (const char* name : {"DBWIN_BUFFER", "Global\\DBWIN_BUFFER"}) {
    if (const HANDLE buffer = ::OpenFileMappingA(FILE_MAP_READ, FALSE, name)) {
      ::CloseHandle(buffer);
      return true;
    }
  }
  return false;
}

}  // namespace

bool DebugOutputListening() {
  return ::IsDebuggerPresent() || ViewerListening();
}

void WriteDebugOutput(std::string_view line) {
  // The output takes NUL-terminated text: whatever follows a NUL byte is not shown. Each line
  // ends in a line break, so a debugger's output window shows one trace line per line.
  std::string text(line.substr(0, line.find('\0')));
  text += '\n';
  ::OutputDebugStringA(text.c_str());
}

}  // namespace korvant::platform
