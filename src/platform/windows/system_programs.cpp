#include "platform/system_programs.h"

#include <windows.h>

#include <vector>

#include "platform/environment.h"

namespace korvant::platform {

std::string PowerShellProgram() {
  if constexpr (KORVANT_STORE_OVERRIDES) {
    if (const auto standIn = EnvironmentValue("KORVANT_POWERSHELL"); standIn && !standIn->empty()) {
      return *standIn;
    }
  }
  std::vector<char> folder(MAX_PATH);
  UINT length = ::GetSystemDirectoryA(folder.data(), static_cast<UINT>(folder.size()));
  if (length >= folder.size()) {
    folder.resize(length);
    length = ::GetSystemDirectoryA(folder.data(), static_cast<UINT>(folder.size()));
  }
  // Without the system folder there is no PowerShell to start: the empty name fails to start as
  // any missing program does.
  if (length == 0 || length >= folder.size()) return {};
  return std::string(folder.data(), length) + "\\WindowsPowerShell\\v1.0\\powershell.exe";
}

}  // namespace korvant::platform
