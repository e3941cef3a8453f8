#include "migrate/migrate_installation.h"

#include <string>

#include "migrate/find_installation.h"
#include "migrate/stage_upload_items.h"
#include "migrate/system_error_text.h"
#include "migrate/text_tests.h"
#include "platform/file_system.h"
#include "platform/held_folder.h"
#include "shared/colours.h"
#include "shared/program_globals.h"
#include "shared/windows1252.h"
#include "transfer/store_operations.h"

namespace korvant {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kRemoteDrivePrefix = "\\\\tsclient\\C\\";

void EndRed(InstallSession& session, platform::UserInterface& ui) {
  ui.SetProgressBarColour(kRed);
  session.MigrationIncomplete = 1;
}

// The folder of the chosen file, whatever its name (Tarvo64.exe, T.exe): up to its last backslash.
// A path without one names no folder and stays whole.
void TrimToFolder(FixedText<256>& path) {
  const std::string clipped = path.Clip();
  if (const auto separator = clipped.rfind('\\'); separator != std::string::npos) {
    path = clipped.substr(0, separator);
  }
}

std::string CopyFailedText(const std::string& tag, const std::string& transferFolder, int code) {
  return tag + ":" + std::string(kCrLf) + "Kopi\xEBren van installatie naar \"" + transferFolder +
         "\" is mislukt!" + std::string(kCrLf) + "Error Code: " + std::to_string(code) +
         std::string(kCrLf) + "Error Message: " + SystemErrorText(code);
}

std::string PreparationText(const FixedText<256>& folder, const FixedText<256>& transferFolder) {
  std::string shown;
  if (StartsWithText(folder.Clip(), kRemoteDrivePrefix) == 1) {
    shown =
        "C:" + std::string(ClipBlanks(folder.Padded().substr(kRemoteDrivePrefix.size() - 1, 243)));
  } else {
    shown = folder.Clip();
  }
  return "Voorbereiden upload: \"" + shown + "\" > \"" + transferFolder.Clip() + "\"";
}

// The staging folder, made in the held "C:\Korvant" and held from here until the migration ends,
// so the staging, the edit, the upload and the clean-up all work in it: a link in its place
// (anyone may make one beforehand, or swap one in while the migration runs) would lead them into
// another folder. Refused in red, with nothing copied, sent or removed. True when it is held.
bool HoldStagingFolder(InstallSession& session, platform::UserInterface& ui, const std::string& tag,
                       platform::HeldFolder& parent, platform::HeldFolder& staging) {
  const std::string transferFolder = session.TransferFolder.Clip();
  const std::size_t separator = transferFolder.rfind('\\');
  const std::string parentPath = transferFolder.substr(0, separator);
  const std::string name = transferFolder.substr(separator + 1);
  // The run's own hold of its folder where it has one; a migration on its own holds it here.
  const platform::HeldFolder* held = &session.InstallFolder;
  std::uint32_t code = 0;
  if (!session.InstallFolder.Held() ||
      !EqualIgnoringCase1252(session.InstallFolder.Path(), parentPath)) {
    code = parent.Hold(parentPath);
    held = &parent;
  }
  if (code == 0) code = staging.HoldChild(*held, name, true);
  if (code == 0) return true;
  ui.FillProgressBar();
  if (platform::IsLink(transferFolder) || platform::IsLink(parentPath)) {
    ui.SetMessage(
        tag + ":" + std::string(kCrLf) + "\"" + transferFolder +
        "\" is een koppeling naar een andere map, er wordt niets gekopieerd, verstuurd of "
        "verwijderd");
  } else {
    session.CopyErrorCode = static_cast<std::int32_t>(code);
    ui.SetMessage(CopyFailedText(tag, transferFolder, session.CopyErrorCode));
  }
  EndRed(session, ui);
  return false;
}

}  // namespace

void MigrateInstallation(InstallSession& session, platform::UserInterface& ui) {
  ProgramGlobals& globals = Globals();
  ui.SetMessage("Er wordt gezocht naar uw Tarvo installatie");
  globals.FoundInstallPath = FindInstallation(ui);

  if (globals.FoundInstallPath.IsBlank()) {
    ui.FillProgressBar();
    ui.SetProgressBarColour(kRed);
    ui.ShowMessageBox({"Er was geen installatie gevonden dus het programma wordt afgebroken.", "",
                       platform::MessageIcon::kNone, platform::MessageButtons::kOk,
                       platform::MessageButton::kOk, false});
    ui.PostCloseDown();
    session.MigrationIncomplete = 1;
    return;
  }

  TrimToFolder(globals.FoundInstallPath);
  session.InstallTag =
      UpperCase1252(globals.FoundInstallPath.Clip()).find("BRINDLEHOLLOWS") != std::string::npos
          ? "1957"
          : "1983";
  const std::string tag = session.InstallTag.Clip();
  const std::string transferFolder = session.TransferFolder.Clip();

  ui.SetMessage(tag + ":" + std::string(kCrLf) + "\"");
  ui.AppendMessage(PreparationText(globals.FoundInstallPath, session.TransferFolder));
  ui.SetProgressBarColour(kGreen);

  // Connection.ini marks the cloud installation as complete for every till of the shop: a folder
  // without one is no installation to put there.
  const std::string installationIni = globals.FoundInstallPath.Clip() + "\\Connection.ini";
  if (!platform::PathExists(installationIni) || platform::IsFolder(installationIni)) {
    ui.FillProgressBar();
    ui.SetMessage(tag + ":" + std::string(kCrLf) + "Geen \"Connection.ini\" gevonden in \"" +
                  globals.FoundInstallPath.Clip() + "\", er wordt niets naar Korvant verstuurd");
    EndRed(session, ui);
    return;
  }
  platform::HeldFolder korvant;
  platform::HeldFolder staging;
  if (!HoldStagingFolder(session, ui, tag, korvant, staging)) return;
  const int staged = StageUploadItems(ui, globals.FoundInstallPath.Clip(), staging);
  if (staged != 0) {
    session.CopyErrorCode = staged;
    ui.FillProgressBar();
    ui.SetMessage(CopyFailedText(tag, transferFolder, session.CopyErrorCode));
    EndRed(session, ui);
    return;
  }

  ui.SetProgressBarColour(kPurple);
  const std::string connectionIni = transferFolder + "\\Connection.ini";
  ui.AppendMessage(std::string(kCrLf) + "Aanpassen \"" + connectionIni + "\"");
  session.ConnectionIni.Bind(connectionIni);
  std::uint32_t written =
      session.ConnectionIni.Write("Korvant", "brindlehollows", tag == "1957" ? "1" : "0");
  if (written == 0) written = session.ConnectionIni.Write("con1", "remote", "1");
  if (written != 0) {
    ui.FillProgressBar();
    ui.SetMessage(tag + std::string(kCrLf) +
                  "Er ging iets mis bij het opslaan van de INI wijzigingen" + std::string(kCrLf) +
                  "Error Code: " + std::to_string(written));
    EndRed(session, ui);
    return;
  }

  ui.AppendMessage(std::string(kCrLf) + "Uploaden naar Korvant");
  CloudUploadOutcome outcome = CloudUploadOutcome::kCommitted;
  // The password as it lies in the session, which wipes it: no copy of it here.
  if (UploadTransferFolder(session, ui, transferFolder, session.UserName.Clip(),
                           ClipBlanks(session.Password.Padded()), &outcome) != 0) {
    ui.FillProgressBar();
    ui.AppendMessage(std::string(kCrLf) + "Upload naar Korvant mislukt, zie: " +
                     std::string(kCrLf) + " \"" + session.TransferError.Clip() + "\"");
    EndRed(session, ui);
    return;
  }

  if (outcome == CloudUploadOutcome::kCompletedElsewhere) {
    // Nothing of this run was sent: the cloud holds the installation another till put there.
    if (staging.RemoveContents()) staging.RemoveIfEmpty();
    ui.SetMessage(tag + ":" + std::string(kCrLf) +
                  "Een andere werkplek van deze winkel heeft de installatie al in Korvant gezet");
    return;
  }

  // Only an emptied staging folder goes; anything the upload left stays, unreported.
  staging.RemoveIfEmpty();
  ui.SetProgressBarColour(kDarkGreen);
  ui.SetMessage(tag + ":" + std::string(kCrLf) + "Upload naar Korvant voltooid");
}

}  // namespace korvant
