#include "transfer/store_operations.h"

#include <curl/curl.h>

#include <algorithm>
#include <optional>

#include "platform/file_system.h"
#include "shared/colours.h"
#include "shared/windows1252.h"
#include "transfer/curl_trace.h"
#include "transfer/remote_listing.h"
#include "transfer/remote_names.h"
#include "transfer/retried_step.h"
#include "transfer/store_session.h"
#include "transfer/whole_file_transfers.h"

namespace korvant {
namespace {

constexpr std::string_view kCloudMarker = "Connection.ini";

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

// The staging folder holds nothing but the staged items; one that is no plain file (a folder
// left by a copy instead of an archive) cannot be sent and must not be passed over, or the
// cloud would be marked complete without it. Its name, or nothing.
std::optional<std::string> UnsendableItem(const std::string& localFolder) {
  const std::vector<std::string> folders = platform::ListSubFolders(localFolder);
  if (folders.empty()) return std::nullopt;
  return localFolder + "\\" + folders.front();
}

// Shows the share of the file in hand between its position on the bar and the next.
FileShareShown ShareOnBar(platform::UserInterface& ui, int from) {
  return [&ui, from](std::int64_t done, std::int64_t total) {
    ui.ShowTransferShare(from, done, total);
  };
}

}  // namespace

int CloudInstallationExists(platform::UserInterface& ui, std::string_view user,
                            std::string_view password) {
  const std::string path = CloudInstallerFolder(user) + "/" + std::string(kCloudMarker);
  return RemoteFileExists(ui, path, user, password) == 1 ? 1 : -1;
}

int DownloadInstallationSet(InstallSession& session, platform::UserInterface& ui,
                            std::string_view user, std::string_view password) {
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
  const int count = static_cast<int>(entries.size());
  ui.MirrorProgressBar(true);
  ui.SetProgressPosition(0);
  ui.SetProgressRange(count);
  ui.SetProgressBarColour(kTransferColour);
  for (int i = 1; i <= count; ++i) {
    const REMOTECHILDREN& entry = entries[static_cast<std::size_t>(i - 1)];
    if (entry.ISFOLDER == 1) continue;
    const std::optional<std::string> name = LocalName(entry.NAME.Clip());
    if (!name) continue;
    const std::string local = std::string(kLocalInstallationFolder) + *name;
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
                         std::string_view folder, std::string_view user,
                         std::string_view password) {
  TCurlClass object;
  OpenStoreRoot(object, ui, user, password);
  const std::string remote = CloudInstallerFolder(user);
  const std::string localFolder(ClipBlanks(folder));
  std::vector<std::string> files = platform::ListPlainFiles(localFolder);
  // Connection.ini in the cloud folder marks the cloud installation as complete: sent last, it
  // arrives only after everything else did, so an upload that fails part-way leaves no marker
  // and the next run migrates again instead of taking a half-sent installation for complete.
  std::stable_partition(files.begin(), files.end(), [](const std::string& name) {
    return !EqualIgnoringCase1252(name, kCloudMarker);
  });
  const int count = static_cast<int>(files.size());
  ui.SetProgressPosition(0);
  ui.SetProgressRange(count);
  ui.SetProgressBarColour(kTransferColour);
  if (const auto item = UnsendableItem(localFolder)) {
    CurlTrace("OpenFile(" + *item + " error");
    session.TransferError = object.StrError(CURLE_READ_ERROR);
    return CURLE_READ_ERROR;
  }
  for (int i = 1; i <= count; ++i) {
    const std::string& name = files[static_cast<std::size_t>(i - 1)];
    const std::string local = localFolder + "\\" + name;
    // Under a temporary name until whole; the local file goes only once the final name is there.
    // A try after a lost connection sends only what the store does not hold yet.
    const int code = RetryTransient(object, ui, "upload of " + local, [&] {
      return UploadWholeFile(object, local, remote + "/" + name, ShareOnBar(ui, i - 1));
    });
    ui.SetProgressPosition(i);
    if (code != 0) {
      session.TransferError = object.StrError(code);
      return code;
    }
    platform::RemoveFile(local);  // a file that stays is uploaded again next time
  }
  ui.SetProgressBarColour(kBlue);
  return 0;
}

}  // namespace korvant
