/*
 * Runs the credentials dialog at its saved placement and joins what was typed into one
 * fixed-length text. The result stays blank unless the dialog ended with OK, while the placement
 * is saved after any close.
 */
#include "app/get_credentials.h"

#include <string>

#include "app/window_placement.h"
#include "shared/program_globals.h"
#include "shared/secret_wipe.h"

namespace korvant {
namespace {

constexpr std::string_view kSection = "GetCredentials";

}  // namespace

FixedText<256> GetCredentials(platform::UserInterface& ui) {
  FixedText<256> userName;
  FixedText<20> password;
  FixedText<256> result;

  platform::IniFile& ini = Globals().ProgramIni;
  platform::CredentialsEntry entry = ui.RunCredentialsDialog(
      ini.HasSection(kSection) ? ReadSavedPlacement(ini, kSection) : platform::SavedPlacement{});
  // A dialog that did not open returns before the save, so the stored placement stays as it was.
  if (!entry.opened) return result;

  userName = entry.userName;
  password = entry.password;
  WipeSecret(entry.password);
  if (entry.end == platform::DialogEnd::kOk) {
    std::string joined = userName.Clip() + std::string(kCredentialsSeparator) + password.Clip();
    result = joined;
    WipeSecret(joined);
  }
  password.Wipe();
  SaveWindowPlacement(ini, kSection, entry.placement);
  return result;
}

}  // namespace korvant
