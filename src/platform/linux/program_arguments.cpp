#include "platform/program_arguments.h"

#include "shared/windows1252.h"

namespace korvant::platform {

// Arguments arrive in the terminal's UTF-8.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(Utf8ToWindows1252(argv[i]));
  return arguments;
}

}  // namespace korvant::platform
