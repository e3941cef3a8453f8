/*
 * Builds a quoted PowerShell command line and runs it; the overload that takes bare text goes
 * through the struct overload, so both share one length check and one refusal message.
 */
#include "migrate/powershell_runner.h"

#include "platform/process.h"
#include "platform/system_programs.h"
#include "shared/fixed_text.h"

namespace korvant {

std::optional<std::string> PowerShellCommandLine(std::string_view command) {
  std::string line = std::string("\"").append(platform::PowerShellProgram());
  line.append("\" -NoProfile -WindowStyle Normal -Command \"");
  line.append(ClipBlanks(command));
  line.push_back('"');
  // The limit counts the program path, the switches and the quotes too, so the command itself gets
  // less than 1024; a line of exactly 1024 passes.
  if (line.size() > kPowerShellLineWidth) return std::nullopt;
  return line;
}

std::int32_t RunPowerShell(platform::UserInterface& ui, const PowerShellCommand& command) {
  const std::optional<std::string> line = PowerShellCommandLine(command.text);
  if (!line) {
    platform::MessageBoxRequest request;
    request.text = "De opdracht voor PowerShell is te lang (meer dan " +
                   std::to_string(kPowerShellLineWidth) + " tekens) en wordt niet uitgevoerd.";
    request.icon = platform::MessageIcon::kExclamation;
    request.buttons = platform::MessageButtons::kOk;
    ui.ShowMessageBox(request);
    return platform::kStartFailed;
  }
  // The paths travel beside the line, so their length does not count towards the limit.
  return platform::RunCommandLine(*line, true, command.paths).code;
}

std::int32_t RunPowerShell(platform::UserInterface& ui, std::string_view command) {
  return RunPowerShell(ui, PowerShellCommand{std::string(command), {}});
}

}  // namespace korvant
