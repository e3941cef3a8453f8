#include "migrate/migrate_installation.h"

#include <string>

#include "migrate/find_installation.h"
#include "migrate/stage_upload_items.h"
#include "migrate/system_error_text.h"
#include "migrate/text_tests.h"
#include "platform/file_system.h"
#include "platform/folder_claim.h"
#include "platform/held_folder.h"
#include "session/program_globals.h"
#include "shared/colours.h"
#include "shared/windows1252.h"
#include "transfer/steps/store_operations.h"

namespace korvant {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kRemoteDrivePrefix = "\\\\tsclient\\C\\";
constexpr std::string_view kConnectionIni = "Connection.ini";
constexpr std::string_view kUnreadableFile = "Bestand dat niet gelezen kon worden: ";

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

// Staging folders a run may take: the first is the staging folder itself, the others its name
// with "-2", "-3", ... for runs that stage while another run of this machine (another session of
// a Remote Desktop server, another shop) stages or uploads in it. A run never waits for another.
constexpr int kStagingFolders = 16;

std::string StagingFolderName(const std::string& name, int number) {
  return number == 1 ? name : name + "-" + std::to_string(number);
}

// A staging folder is a run's while the run holds its claim (beside it, named + ".claim"); one
// whose claim can be taken belongs to no live run, and whatever it holds is left over.
std::string ClaimName(const std::string& folder) {
  return folder + ".claim";
}

// The staging folders other runs left when they were cut off: removed where their run is gone,
// links inside never followed. Those of live runs stay as they are.
void RemoveLeftStagingFolders(const platform::HeldFolder& parent, const std::string& name,
                              int own) {
  for (int number = 1; number <= kStagingFolders; ++number) {
    const std::string folder = StagingFolderName(name, number);
    if (number == own || !platform::PathExists(parent.Path() + "\\" + folder)) continue;
    platform::FolderClaim claim;
    if (claim.Take(parent, ClaimName(folder)) != 0) continue;
    platform::HeldFolder left;
    if (left.HoldChild(parent, folder, false) == 0 && left.RemoveContents()) left.RemoveIfEmpty();
  }
}

// Takes the first staging folder no live run of this machine has, made in the held folder it
// belongs in and held from here until the migration ends, so the staging, the edit, the upload and
// the clean-up all work in it: a link in its place (anyone may make one beforehand, or swap one in
// while the migration runs) would lead them into another folder. 0, or the Windows error code of
// the first folder that could not be had (32 when every one is another live run's).
std::uint32_t TakeStagingFolder(const platform::HeldFolder& parent, const std::string& name,
                                platform::FolderClaim& claim, platform::HeldFolder& staging) {
  std::uint32_t first = 0;
  for (int number = 1; number <= kStagingFolders; ++number) {
    const std::string folder = StagingFolderName(name, number);
    std::uint32_t code = claim.Take(parent, ClaimName(folder));
    if (code == 0) {
      code = staging.HoldChild(parent, folder, true);
      if (code == 0) {
        RemoveLeftStagingFolders(parent, name, number);
        return 0;
      }
      claim.Release();
      return code;  // a folder of this run's that cannot be had: another would fare no better
    }
    if (first == 0) first = code;
  }
  return first;
}

// The staging folder's parent, "C:\Korvant": the run's own hold of it where it has one, else held
// in `parent`. Nothing when it cannot be held, with `code` saying why.
const platform::HeldFolder* HeldStagingParent(const InstallSession& session,
                                              platform::HeldFolder& parent, std::string& name,
                                              std::uint32_t& code) {
  const std::string transferFolder = session.TransferFolder.Clip();
  const std::size_t separator = transferFolder.rfind('\\');
  const std::string parentPath = transferFolder.substr(0, separator);
  name = transferFolder.substr(separator + 1);
  code = 0;
  if (session.InstallFolder.Held() &&
      EqualIgnoringCase1252(session.InstallFolder.Path(), parentPath)) {
    return &session.InstallFolder;
  }
  code = parent.Hold(parentPath);
  return code == 0 ? &parent : nullptr;
}

// Holds "C:\Korvant" where the run does not hold it already, then takes a staging folder in it.
// Refused in red, with nothing copied, sent or removed. True when one is held.
bool HoldStagingFolder(InstallSession& session, platform::UserInterface& ui, const std::string& tag,
                       platform::HeldFolder& parent, platform::FolderClaim& claim,
                       platform::HeldFolder& staging) {
  const std::string transferFolder = session.TransferFolder.Clip();
  const std::string parentPath = transferFolder.substr(0, transferFolder.rfind('\\'));
  std::string name;
  std::uint32_t code = 0;
  const platform::HeldFolder* held = HeldStagingParent(session, parent, name, code);
  if (code == 0) code = TakeStagingFolder(*held, name, claim, staging);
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

// A run that ends red before its upload leaves nothing of its staging behind: the disk it may
// have filled is free again, and no later run would use what lay there.
void DiscardStaging(platform::HeldFolder& staging) {
  if (staging.RemoveContents()) staging.RemoveIfEmpty();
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
  platform::FolderClaim claim;
  platform::HeldFolder staging;
  if (!HoldStagingFolder(session, ui, tag, korvant, claim, staging)) return;
  const std::string stagingFolder = staging.Path();
  StagedItems items;
  const int staged = StageUploadItems(ui, globals.FoundInstallPath.Clip(), staging, &items);
  if (staged != 0) {
    DiscardStaging(staging);
    session.CopyErrorCode = staged;
    ui.FillProgressBar();
    // Among thousands of files, the one that stopped it (held by Tarvo, closed to this user).
    const std::string named =
        items.unreadable.empty()
            ? std::string()
            : std::string(kCrLf) + std::string(kUnreadableFile) + "\"" + items.unreadable + "\"";
    ui.SetMessage(CopyFailedText(tag, stagingFolder, session.CopyErrorCode) + named);
    EndRed(session, ui);
    return;
  }

  ui.SetProgressBarColour(kPurple);
  const std::string connectionIni = stagingFolder + "\\" + std::string(kConnectionIni);
  ui.AppendMessage(std::string(kCrLf) + "Aanpassen \"" + connectionIni + "\"");
  session.ConnectionIni.Bind(connectionIni);
  // The staged copy is edited, never made: a file of two keys is no installation's.
  std::uint32_t written =
      session.ConnectionIni.Edit("Korvant", "brindlehollows", tag == "1957" ? "1" : "0");
  if (written == 0) written = session.ConnectionIni.Edit("con1", "remote", "1");
  // Recorded as edited: the upload sends it only with these bytes.
  if (written == 0) written = RecordStagedFile(staging, kConnectionIni, items);
  if (written != 0) {
    DiscardStaging(staging);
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
  if (UploadStagedItems(session, ui, stagingFolder, {items.staged, items.lacking, items.digests},
                        session.UserName.Clip(), ClipBlanks(session.Password.Padded()),
                        &outcome) != 0) {
    ui.FillProgressBar();
    ui.AppendMessage(std::string(kCrLf) + "Upload naar Korvant mislukt, zie: " +
                     std::string(kCrLf) + " \"" + session.TransferError.Clip() + "\"");
    EndRed(session, ui);
    return;
  }

  if (outcome == CloudUploadOutcome::kCompletedElsewhere) {
    // Nothing of this run was sent: the cloud holds the installation another till put there.
    DiscardStaging(staging);
    ui.SetMessage(tag + ":" + std::string(kCrLf) +
                  "Een andere werkplek van deze winkel heeft de installatie al in Korvant gezet");
    return;
  }

  // Only an emptied staging folder goes; anything the upload left stays, unreported.
  staging.RemoveIfEmpty();
  ui.SetProgressBarColour(kDarkGreen);
  ui.SetMessage(tag + ":" + std::string(kCrLf) + "Upload naar Korvant voltooid");
}

void RemoveLeftStaging(InstallSession& session) {
  platform::HeldFolder parent;
  std::string name;
  std::uint32_t code = 0;
  const platform::HeldFolder* held = HeldStagingParent(session, parent, name, code);
  if (held) RemoveLeftStagingFolders(*held, name, 0);
}

}  // namespace korvant
