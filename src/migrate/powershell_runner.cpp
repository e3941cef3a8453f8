#include "migrate/powershell_runner.h"

#include "platform/process.h"
#include "platform/system_programs.h"
#include "shared/fixed_text.h"

namespace korvant {

namespace {

// PowerShell ends a single-quoted string at any of these: ' and, in Windows-1252, the quotes
// U+201A, U+2018 and U+2019.
bool EndsSingleQuoted(char c) {
  return c == '\'' || c == '\x82' || c == '\x91' || c == '\x92';
}

}  // namespace

std::optional<std::string> PowerShellCommandLine(std::string_view command) {
  std::string line =
      "\"" + platform::PowerShellProgram() + "\" -NoProfile -WindowStyle Normal -Command \"";
  line.append(ClipBlanks(command));
  line.push_back('"');
  if (line.size() > kPowerShellLineWidth) return std::nullopt;
  return line;
}

std::string PowerShellLiteral(std::string_view path) {
  std::string literal = "'";
  for (const char c : path) {
    if (EndsSingleQuoted(c)) literal.push_back(c);
    literal.push_back(c);
  }
  literal.push_back('\'');
  return literal;
}

std::int32_t RunPowerShell(platform::UserInterface& ui, std::string_view command) {
  const std::optional<std::string> line = PowerShellCommandLine(command);
  if (!line) {
    platform::MessageBoxRequest request;
    request.text = "De opdracht voor PowerShell is te lang (meer dan " +
                   std::to_string(kPowerShellLineWidth) + " tekens) en wordt niet uitgevoerd.";
    request.icon = platform::MessageIcon::kExclamation;
    request.buttons = platform::MessageButtons::kOk;
    ui.ShowMessageBox(request);
    return platform::kStartFailed;
  }
  return platform::RunCommandLine(*line, true).code;
}

}  // namespace korvant
