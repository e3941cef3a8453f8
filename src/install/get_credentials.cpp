/*
 * Asks for the user name and password in a dialog and returns both in one text, blank unless OK
 * closed it. The password passes from the dialog's entry to a fixed field to the joined buffer,
 * and each is wiped after its last use. The placement is saved after OK and Cancel alike.
 */
#include "install/get_credentials.h"

#include <algorithm>
#include <string>

#include "session/program_globals.h"
#include "session/window_placement.h"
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
  if (!entry.opened) return result;

  userName = entry.userName;
  password = entry.password;
  WipeSecret(entry.password);
  if (entry.end == platform::DialogEnd::kOk) {
    // Joined in one buffer of its final size: no temporary or outgrown buffer keeps the password.
    const std::string_view user = ClipBlanks(userName.Padded());
    // A view into the password field, which may therefore be wiped only after the join.
    const std::string_view secret = ClipBlanks(password.Padded());
    std::string joined;
    // A 5-letter name and an 8-letter password need 5 + 5 + 8 = 18, so 64 is reserved.
    joined.reserve(
        std::max<std::size_t>(user.size() + kCredentialsSeparator.size() + secret.size(), 64));
    joined.append(user).append(kCredentialsSeparator).append(secret);
    result = joined;
    WipeSecret(joined);
  }
  password.Wipe();
  SaveWindowPlacement(ini, kSection, entry.placement);
  return result;
}

}  // namespace korvant
