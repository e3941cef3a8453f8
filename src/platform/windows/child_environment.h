#pragma once

#include <string>

#include "platform/process.h"

namespace korvant::platform {

// Our environment with `variables` set, as the UTF-16 block CreateProcess takes with
// CREATE_UNICODE_ENVIRONMENT: each variable replaces one of ours whose name differs only in letter
// case; the values are converted from the ANSI code page, as our paths are when a file is opened;
// the entries are sorted by name, letter case ignored, as Windows keeps its own.
std::wstring ChildEnvironmentBlock(const ChildVariables& variables);

}  // namespace korvant::platform
