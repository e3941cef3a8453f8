#include "install/prerequisites.h"

#include <string>

#include "migrate/system_error_text.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "shared/colours.h"
#include "shared/fixed_text.h"

namespace korvant {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// libcurl's code for a file the store does not have.
constexpr int kNotInStore = 78;

void ReportFailure(platform::UserInterface& ui, const Prerequisite& row, std::int32_t result,
                   const SetupFailure& failure) {
  ui.FillProgressBar();
  ui.AppendMessage(std::string(kCrLf) + std::string(row.failureText) + std::string(kCrLf) +
                   std::to_string(result) + std::string(kCrLf) + failure.text);
  ui.SetProgressBarColour(kRed);
}

void TellMissing(platform::UserInterface& ui, const std::string& setup) {
  // The installation goes on without this client; the user is told.
  ui.ShowMessageBox({setup + " mist", "", platform::MessageIcon::kNone,
                     platform::MessageButtons::kOk, platform::MessageButton::kOk, false});
}

}  // namespace

std::int32_t RunPrerequisiteSetup(platform::UserInterface& ui, std::string_view setupPath,
                                  const StoreCopyCheck& storeCopy, SetupFailure* failure) {
  const std::string setup(ClipBlanks(setupPath));
  if (!platform::PathExists(setup)) {
    TellMissing(ui, setup);
    return 0;
  }
  // Whatever lies there runs as administrator after an elevation: only the store's own setup does,
  // held so that nobody changes it between the check and its start.
  platform::HeldFile held;
  std::string errorText;
  const int checked = storeCopy(setup.substr(setup.find_last_of('\\') + 1), held, errorText);
  if (checked == kNotInStore) {
    TellMissing(ui, setup);
    return 0;
  }
  if (checked != 0) {
    if (failure != nullptr) failure->text = errorText;
    return checked;
  }
  const platform::RunResult run =
      platform::RunCommandLine(setup + std::string(kSetupArguments), true);
  if (failure != nullptr && run.code == platform::kStartFailed) {
    failure->text = SystemErrorText(static_cast<std::int32_t>(run.error));
  }
  return run.code;
}

bool InstallPrerequisites(platform::UserInterface& ui, const StoreCopyCheck& storeCopy) {
  for (const Prerequisite& row : PrerequisiteTable) {
    if (platform::PathExists(row.detectionFile)) continue;
    SetupFailure failure;
    const std::int32_t result = RunPrerequisiteSetup(ui, row.setup, storeCopy, &failure);
    if (result != 0) {
      ReportFailure(ui, row, result, failure);
      return false;
    }
  }
  return true;
}

}  // namespace korvant
