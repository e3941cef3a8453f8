#include "platform/process.h"
#include "platform/windows/program_start.h"

namespace korvant::platform {

// Every copy of the program has a window of its own: the successor is started with a normal
// window and not waited for, and no handle of it stays with us.
RunResult StartSuccessor(std::string_view commandLine) {
  return StartProgram(commandLine, false, WindowsStarters());
}

}  // namespace korvant::platform
