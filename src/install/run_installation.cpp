#include "install/run_installation.h"

#include <string>

#include "install/get_credentials.h"
#include "install/prerequisites.h"
#include "migrate/migrate_installation.h"
#include "migrate/powershell_runner.h"
#include "migrate/shell_copy.h"
#include "platform/file_system.h"
#include "platform/held_file.h"
#include "platform/process.h"
#include "shared/colours.h"
#include "shared/secret_wipe.h"
#include "transfer/client/store_connections.h"
#include "transfer/steps/run_fetches.h"
#include "transfer/steps/store_copy.h"
#include "transfer/steps/store_operations.h"
#include "transfer/steps/store_refusal.h"
#include "transfer/steps/store_session.h"

namespace korvant {
namespace {

constexpr std::string_view kCrLf = "\r\n";

void FailRed(platform::UserInterface& ui) {
  ui.SetProgressBarColour(kRed);
  ui.FillProgressBar();
}

// Under a store failure's text, the cause the store named for it, when it named one.
void AppendStoreReason(platform::UserInterface& ui) {
  const std::string_view reason = StoreRefusalLine(LastStoreRefusal());
  if (!reason.empty()) ui.AppendMessage(std::string(kCrLf) + std::string(reason));
}

std::string SetFileName(std::string_view path) {
  return std::string(path.substr(path.find_last_of('\\') + 1));
}

// The password leaves the program's own buffers once the last transfer is over, however the run
// ends.
class PasswordWipe {
 public:
  PasswordWipe(InstallSession& session, std::string& password)
      : session_(session), password_(password) {}
  ~PasswordWipe() {
    session_.Password.Wipe();
    session_.Credentials.Wipe();
    WipeSecret(password_);
  }
  PasswordWipe(const PasswordWipe&) = delete;
  PasswordWipe& operator=(const PasswordWipe&) = delete;

 private:
  InstallSession& session_;
  std::string& password_;
};

}  // namespace

void SplitCredentials(InstallSession& session) {
  std::string text;
  AppendSecret(text, ClipBlanks(session.Credentials.Padded()));
  const auto separator = text.find(kCredentialsSeparator);
  if (separator == std::string::npos) {
    // Only a cancelled dialog gives no separator: the whole text is blank.
    session.UserName = "";
    session.Password = "";
    return;
  }
  session.UserName = text.substr(0, separator);
  session.Password = std::string_view(text).substr(separator + kCredentialsSeparator.size());
  WipeSecret(text);
}

void RunInstallation(InstallSession& session, platform::UserInterface& ui) {
  // 1. The installation folder; the command's exit code alone decides.
  if (!platform::PathExists(kInstallFolder) && RunPowerShell(ui, kMakeInstallFolderCommand) != 0) {
    FailRed(ui);
    ui.SetMessage("Kan installatie niet voorbereiden, aanmaken van \"Korvant\" folder mislukt");
    return;
  }
  // A link there (anyone may make "C:\Korvant" beforehand, or swap one in later) would lead the
  // downloads, the setups and the staging into a folder of someone else's choosing: the folder is
  // held from this check until the run ends, so every later step works in the folder checked.
  // A PowerShell that ended well without making the folder (a stand-in that does nothing) leaves
  // it to the program.
  if (const std::uint32_t held = session.InstallFolder.Hold(kInstallFolder, true); held != 0) {
    FailRed(ui);
    if (platform::IsLink(kInstallFolder)) {
      ui.SetMessage("Kan installatie niet voorbereiden, \"" + std::string(kInstallFolder) +
                    "\" is een koppeling naar een andere map");
    } else {
      ui.SetMessage("Kan installatie niet voorbereiden, aanmaken van \"Korvant\" folder mislukt");
    }
    return;
  }

  // 2, 3. Login; the store checks the credentials at the first transfer.
  ui.SetMessage("Inloggen op Korvant");
  FixedText<256> entered = GetCredentials(ui);
  session.Credentials = entered;
  entered.Wipe();
  SplitCredentials(session);
  const std::string user = session.UserName.Clip();
  std::string password;
  AppendSecret(password, ClipBlanks(session.Password.Padded()));
  const PasswordWipe wipe(session, password);
  // Every step of the run goes over the one SSH session its first transfer opens; it closes
  // (logging out) when the run ends, before the password goes.
  const StoreConnections connections;
  // What this run fetched whole is not read from the store again before it is used.
  const RunFetches fetches;
  // What runs, goes onto every desktop or is opened is the store's copy of this run, held.
  const StoreCopyCheck storeCopy = [&](std::string_view name, platform::HeldFile& held,
                                       std::string& errorText) {
    return HoldStoreCopy(ui, user, password, name, held, errorText);
  };
  // A name whose account prefix leads out of the user's own cloud folder would upload into
  // someone else's (or none): refused before anything reaches the store. A blank name (cancelled
  // dialog) goes on, and the store refuses it.
  if (!user.empty() && !KeepsToOwnCloudFolder(user)) {
    FailRed(ui);
    ui.AppendMessage(std::string(kCrLf) + "Ongeldige gebruikersnaam, inloggen mislukt: " +
                     std::string(kCrLf) + " \"" + user + "\"");
    return;
  }

  // 4. The installation set.
  ui.SetMessage("Downloaden van installatie");
  if (DownloadInstallationSet(session, ui, user, password) != 0) {
    FailRed(ui);
    ui.AppendMessage(std::string(kCrLf) + "Download van Korvant installatie mislukt, zie: " +
                     std::string(kCrLf) + " \"" + session.TransferError.Clip() + "\"");
    AppendStoreReason(ui);
    return;
  }

  // 5. The two clients; a failure has written its own report.
  ui.SetMessage("Installeren benodigdheden");
  if (!InstallPrerequisites(ui, storeCopy)) return;

  // 6. The desktop shortcut, never replacing one the user has; only the store's goes onto every
  // user's desktop.
  if (!platform::PathExists(kPublicShortcut) && platform::PathExists(kSetShortcut)) {
    platform::HeldFile held;
    std::string errorText;
    if (storeCopy(SetFileName(kSetShortcut), held, errorText) == 0) {
      ShellCopy(kSetShortcut, kPublicShortcut);
    }
  }

  // 7. The user's installation in the cloud, migrated when missing.
  // Only the store's own answer that the marker is missing starts a migration: a check that
  // failed must not send an older local installation over the cloud's.
  const int cloud = CloudInstallationExists(session, ui, user, password);
  if (cloud == kCloudInstallationUnknown) {
    FailRed(ui);
    ui.AppendMessage(std::string(kCrLf) + "Controle van Korvant installatie mislukt, zie: " +
                     std::string(kCrLf) + " \"" + session.TransferError.Clip() + "\"");
    AppendStoreReason(ui);
    return;
  }
  if (cloud == kCloudInstallationPresent) {
    RemoveLeftStaging(session);
  } else {
    MigrateInstallation(session, ui);
    if (session.MigrationIncomplete == 1) {
      // The upload's failure text is the migration's; only the store knows its cause.
      AppendStoreReason(ui);
      return;
    }
  }

  // 8. Completion.
  ui.FillProgressBar();
  ui.SetProgressBarColour(kGreen);
  ui.SetMessage("Installatie voltooid, Korvant wordt gestart");
  // The connection file tells the client which server to connect to: only the store's is opened,
  // held until the run ends.
  platform::HeldFile connection;
  std::string errorText;
  if (platform::PathExists(kConnectionFile) &&
      storeCopy(SetFileName(kConnectionFile), connection, errorText) == 0) {
    platform::OpenDocument(kConnectionFile);
  }
  ui.PostCloseDown();
}

}  // namespace korvant
