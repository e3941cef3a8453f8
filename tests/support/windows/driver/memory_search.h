#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace korvant::driver {

// What of a login lies in another process's memory, as anyone who may read that memory (an
// administrator, a debugger, a crash dump) would find it: every committed page it can read, once
// the process waits for input again (at most 10 s).
struct MemoryFindings {
  std::size_t bytesRead = 0;
  bool holdsUser = false;
  std::vector<std::string> passwordParts;  // each part of `shortest` characters found
};

MemoryFindings SearchProcessMemory(DWORD processId, const std::string& user,
                                   const std::string& password, std::size_t shortest);

}  // namespace korvant::driver
