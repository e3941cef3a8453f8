#pragma once

#include <string>
#include <vector>

namespace korvant::platform {

// The program's command-line arguments after its name, as the Windows-1252 texts the program
// works with, whatever form the host hands them over in.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace korvant::platform
