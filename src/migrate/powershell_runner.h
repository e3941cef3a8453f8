#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "platform/user_interface.h"

namespace korvant {

// The longest command line that is started; a longer one is refused, never cut, as a cut command
// could do something else.
inline constexpr std::size_t kPowerShellLineWidth = 1024;

// The command line that runs one PowerShell command in a normal window: the system's PowerShell by
// its full path, without the user's profile scripts. Nothing when it would be longer than
// kPowerShellLineWidth.
std::optional<std::string> PowerShellCommandLine(std::string_view command);

// One PowerShell command and the paths it works on. The paths are never part of the command's text,
// where some character of a folder's name could end a string and start code (which characters do
// depends on the code page the command line passes through): they reach PowerShell as variables of
// its environment, which the command reads as values ($env:<name>) and takes literally
// (-LiteralPath).
struct PowerShellCommand {
  std::string text;
  platform::ChildVariables paths;
};

// Runs one PowerShell command and waits for it: PowerShell's exit code, or -4 when PowerShell could
// not be started. A command too long for its command line is not started: the user is told, and
// the result is -4.
std::int32_t RunPowerShell(platform::UserInterface& ui, const PowerShellCommand& command);
// A command that works on no path of the user's.
std::int32_t RunPowerShell(platform::UserInterface& ui, std::string_view command);

}  // namespace korvant
