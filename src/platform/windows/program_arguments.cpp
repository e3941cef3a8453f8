#include "platform/program_arguments.h"

namespace korvant::platform {

// The C runtime hands a console-less program its arguments in the ANSI code page already, which
// is Windows-1252 on the workstations this program serves.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

}  // namespace korvant::platform
