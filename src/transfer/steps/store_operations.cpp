#include "transfer/steps/store_operations.h"

#include <curl/curl.h>

#include <algorithm>
#include <optional>

#include "platform/file_system.h"
#include "session/program_globals.h"
#include "shared/colours.h"
#include "shared/windows1252.h"
#include "transfer/client/curl_trace.h"
#include "transfer/client/remote_file_steps.h"
#include "transfer/client/remote_listing.h"
#include "transfer/client/remote_names.h"
#include "transfer/steps/cloud_lock.h"
#include "transfer/steps/cloud_marker.h"
#include "transfer/steps/cloud_tidy.h"
#include "transfer/steps/retried_step.h"
#include "transfer/steps/run_fetches.h"
#include "transfer/steps/store_refusal.h"
#include "transfer/steps/store_session.h"
#include "transfer/steps/whole_file_transfers.h"

namespace korvant {
namespace {

// The local name of a listed entry, or nothing (with a trace line) when it cannot land in
// "C:\Korvant" as the file it is: no Windows-1252 form, a name that would lead out of the
// folder, or one that Windows cannot hold.
std::optional<std::string> LocalName(std::string_view listed) {
  const std::optional<std::string> name = NameFromServer(listed);
  if (!name) {
    CurlTrace("Skipped " + std::string(listed) + ": no Windows-1252 form");
    return std::nullopt;
  }
  if (!WindowsCanHoldName(*name)) {
    CurlTrace("Skipped " + *name + ": no Windows file name");
    return std::nullopt;
  }
  return name;
}

// A file's size as the listing gives it, when it gives one.
std::optional<std::int64_t> ListedSize(const REMOTECHILDREN& entry) {
  const std::string size = entry.FILESIZE.Clip();
  if (size.empty() || size.size() > 18 || size.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoll(size);
}

// What a folder item is staged as: its archive.
std::string StagedName(const std::string& item) {
  return item.find('.') == std::string::npos ? item + ".zip" : item;
}

// Shows the share of the file in hand between its position on the bar and the next.
FileShareShown ShareOnBar(platform::UserInterface& ui, int from) {
  return [&ui, from](std::int64_t done, std::int64_t total) {
    ui.ShowTransferShare(from, done, total);
  };
}

// An empty folder at the marker's name is what a commit's fence leaves when its run ended between
// the fence's mkdir and rmdir (killed, or the line gone for good): it is no installation, and it
// would fail every later run. Removed under the lock, taken as a migration takes it (waiting for a
// live run, at once from an ended run of this session); rmdir takes only an empty folder, so one
// holding anything stays and ends the run red. 0 with the cloud folder looked at again, or
// libcurl's code of the lock with `failure` saying why.
int RemoveFenceLeftAtMarker(TCurlClass& object, platform::UserInterface& ui,
                            const std::string& folder, CloudFolderLook& look,
                            std::string& failure) {
  CloudLock lock(object, ui, folder);
  if (const int code = lock.Take(failure)) return code;
  CurlTrace("A folder is where " + std::string(kCloudMarker) + " belongs: removed if empty");
  RunQuoteCommands(object, folder,
                   {"*rmdir " + QuotedServerPath(folder + "/" + std::string(kCloudMarker))});
  lock.Release();
  return LookAtCloudMarker(object, ui, folder, look);
}

}  // namespace

int CloudInstallationExists(InstallSession& session, platform::UserInterface& ui,
                            std::string_view user, std::string_view password) {
  ForgetStoreRefusal();
  const std::string folder = CloudInstallerFolder(user);
  const std::string path = folder + "/" + std::string(kCloudMarker);
  TCurlClass object;
  OpenStoreSession(object, ui, user, password, path);
  CloudFolderLook look;
  int code = LookAtCloudMarker(object, ui, folder, look);
  if (code == CURLE_OK && look.marker == MarkerFinding::kFolder) {
    std::string failure;
    code = RemoveFenceLeftAtMarker(object, ui, folder, look, failure);
    if (code != CURLE_OK && !failure.empty()) {
      session.TransferError = failure;
      return kCloudInstallationUnknown;
    }
  }
  if (code == CURLE_OK && look.marker == MarkerFinding::kMissing) {
    // Another workstation of the shop may be putting its installation there right now; the
    // listing shows whether a lock is there to wait for.
    CloudLock lock(object, ui, folder);
    const std::string& lockFolder = lock.LockFolder();
    if (ListingNames(look.listing, std::string_view(lockFolder).substr(folder.size() + 1))) {
      std::string failure;
      bool waited = false;
      code = lock.AwaitFree(failure, waited);
      if (code != CURLE_OK) {
        session.TransferError = failure;
        return kCloudInstallationUnknown;
      }
      if (waited) code = LookAtCloudMarker(object, ui, folder, look);
    }
  }
  if (code != CURLE_OK) {
    CurlTrace("The cloud installation could not be checked: " + object.StrError(code));
    session.TransferError = object.StrError(code);
    return kCloudInstallationUnknown;
  }
  switch (look.marker) {
    case MarkerFinding::kInstallation:
      TidyCompleteCloud(object, ui, folder, look.listing);
      return kCloudInstallationPresent;
    case MarkerFinding::kMissing:
      return kCloudInstallationMissing;
    default:
      // Neither an installation nor room for one: nothing may be sent over it.
      session.TransferError = UnusableMarkerText(look.marker);
      return kCloudInstallationUnknown;
  }
}

int DownloadInstallationSet(InstallSession& session, platform::UserInterface& ui,
                            std::string_view user, std::string_view password) {
  ForgetStoreRefusal();
  TCurlFtpClass object;
  OpenStoreRoot(object, ui, user, password);
  RemoteChildren entries;
  if (const int code =
          RetryTransient(object, ui, "listing of " + std::string(kInstallationFolder),
                         [&] { return object.ListDirectory(kInstallationFolder, entries); })) {
    session.TransferError = object.StrError(code);
    return -1;
  }
  SortRemoteChildren(entries);
  // Each file's local name, found once (a name that cannot be used is traced once).
  std::vector<std::optional<std::string>> names;
  int files = 0;
  int usable = 0;
  for (const REMOTECHILDREN& entry : entries) {
    names.push_back(entry.ISFOLDER == 1 ? std::nullopt : LocalName(entry.NAME.Clip()));
    files += entry.ISFOLDER == 1 ? 0 : 1;
    usable += names.back() ? 1 : 0;
  }
  // A listing of files of which not one can be used (names in no shape this program reads) must
  // not pass for an empty set: the run would go on without its setups.
  if (files > 0 && usable == 0) {
    session.TransferError =
        "No file of the listing of " + std::string(kInstallationFolder) + " can be used";
    CurlTrace(session.TransferError.Clip());
    return -1;
  }
  const int count = static_cast<int>(entries.size());
  ui.MirrorProgressBar(true);
  ui.SetProgressPosition(0);
  ui.SetProgressRange(count);
  ui.SetProgressBarColour(kTransferColour);
  for (int i = 1; i <= count; ++i) {
    const REMOTECHILDREN& entry = entries[static_cast<std::size_t>(i - 1)];
    if (entry.ISFOLDER == 1) continue;
    const std::optional<std::string>& name = names[static_cast<std::size_t>(i - 1)];
    if (!name) continue;
    const std::string local = std::string(kLocalInstallationFolder) + *name;
    if (const std::optional<std::int64_t> size = ListedSize(entry)) {
      RunFetches::NoteListedSize(local, *size);
    }
    if (platform::PathExists(local)) continue;
    const std::string remote = std::string(kInstallationFolder) + *name;
    // A try after a lost connection continues the temporary file the one before left.
    const int code = RetryTransient(object, ui, "download of " + remote, [&] {
      return DownloadWholeFile(object, remote, local, ShareOnBar(ui, i - 1));
    });
    ui.SetProgressPosition(i);
    if (code != 0) {
      session.TransferError = object.StrError(code);
      return code;
    }
  }
  ui.MirrorProgressBar(false);
  return 0;
}

int UploadTransferFolder(InstallSession& session, platform::UserInterface& ui,
                         std::string_view folder, std::string_view user, std::string_view password,
                         CloudUploadOutcome* outcome) {
  const std::string local(ClipBlanks(folder));
  StagedUpload items;
  for (const auto& item : Globals().UploadItems) {
    if (item.IsBlank()) continue;
    const std::string name = StagedName(item.Clip());
    (platform::PathExists(local + "\\" + name) || platform::IsFolder(local + "\\" + item.Clip())
         ? items.staged
         : items.lacking)
        .push_back(name);
  }
  return UploadStagedItems(session, ui, local, items, user, password, outcome);
}

int UploadStagedItems(InstallSession& session, platform::UserInterface& ui, std::string_view folder,
                      const StagedUpload& items, std::string_view user, std::string_view password,
                      CloudUploadOutcome* outcome) {
  const std::vector<std::string>& staged = items.staged;
  ForgetStoreRefusal();
  CloudUpload upload;
  upload.folder = std::string(ClipBlanks(folder));
  const auto readError = [&](const std::string& path) {
    ui.SetProgressPosition(0);
    ui.SetProgressBarColour(kTransferColour);
    CurlTrace("OpenFile(" + path + " error");
    TCurlClass object;
    session.TransferError = object.StrError(CURLE_READ_ERROR);
    return CURLE_READ_ERROR;
  };
  // The marker is what makes the cloud's files an installation: files sent without it would
  // stand there as no run's, and the lacking ones would go for nothing.
  if (!staged.empty() && std::none_of(staged.begin(), staged.end(), [](const std::string& name) {
        return EqualIgnoringCase1252(name, kCloudMarker);
      })) {
    return readError(upload.folder + "\\" + std::string(kCloudMarker));
  }
  for (const std::string& name : staged) {
    const std::string local = upload.folder + "\\" + name;
    const bool archive = name.ends_with(".zip");
    const std::string copy =
        archive ? upload.folder + "\\" + name.substr(0, name.size() - 4) : std::string();
    // Staged as a folder (no archive resulted), or gone since it was staged (taken by a virus
    // scanner, removed by hand): it cannot be sent and must not be passed over, or the cloud
    // would be marked complete without it, or lose its own copy of it.
    const bool folderCopy = archive && platform::IsFolder(copy);
    if (folderCopy || platform::IsFolder(local) || !platform::PathExists(local)) {
      return readError(folderCopy ? copy : local);
    }
    upload.names.push_back(name);
  }
  upload.absent = items.lacking;
  upload.digests = items.digests;
  CloudUploadOutcome sent = CloudUploadOutcome::kCommitted;
  const int code = SendToCloud(session, ui, upload, user, password, sent);
  if (outcome != nullptr) *outcome = sent;
  return code;
}

}  // namespace korvant
