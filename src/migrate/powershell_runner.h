#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/user_interface.h"

namespace korvant {

// The longest command line that is started; a longer one is refused, never cut, as a cut command
// could do something else.
inline constexpr std::size_t kPowerShellLineWidth = 1024;

// The command line that runs one PowerShell command in a normal window: the system's PowerShell by
// its full path, without the user's profile scripts. Nothing when it would be longer than
// kPowerShellLineWidth.
std::optional<std::string> PowerShellCommandLine(std::string_view command);

// A path as a PowerShell literal: in single quotes, where nothing is expanded, each character
// PowerShell reads as a single quote (' and the typographic ones of Windows-1252) doubled.
std::string PowerShellLiteral(std::string_view path);

// Runs one PowerShell command and waits for it: PowerShell's exit code, or -4 when PowerShell could
// not be started. A command too long for its command line is not started: the user is told, and
// the result is -4.
std::int32_t RunPowerShell(platform::UserInterface& ui, std::string_view command);

}  // namespace korvant
