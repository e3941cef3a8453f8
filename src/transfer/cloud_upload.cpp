#include "transfer/cloud_upload.h"

#include <curl/curl.h>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "platform/file_system.h"
#include "platform/held_file.h"
#include "shared/colours.h"
#include "shared/windows1252.h"
#include "transfer/cloud_lock.h"
#include "transfer/curl_trace.h"
#include "transfer/failure_kind.h"
#include "transfer/file_digest.h"
#include "transfer/remote_file_steps.h"
#include "transfer/remote_names.h"
#include "transfer/retried_step.h"
#include "transfer/store_session.h"
#include "transfer/whole_file_transfers.h"

namespace korvant {
namespace {

struct PreparedFile {
  std::string name;   // in the folder and in the cloud
  std::string local;  // the Windows path
  platform::HeldFile held;
  std::int64_t size = 0;
  std::string part;  // the server path of its temporary file
};

bool IsMarker(std::string_view name) {
  return EqualIgnoringCase1252(name, kCloudMarker);
}

std::string_view LeafName(std::string_view path) {
  return path.substr(path.rfind('/') + 1);
}

// A temporary file of an upload of `name`: the name + ".part", or + "." + a digest + ".part".
bool IsPartOf(std::string_view entry, std::string_view name) {
  return entry.size() > name.size() && entry.substr(0, name.size()) == name &&
         entry[name.size()] == '.' && entry.ends_with(kPartSuffix);
}

// Holds each file and takes its digest, so the bytes sent are the bytes the digest names. 0, or
// libcurl's read error with the trace line of a file that cannot be opened.
int Prepare(const CloudUpload& upload, const std::string& remote,
            std::vector<PreparedFile>& files) {
  std::vector<std::string> names = upload.names;
  std::stable_partition(names.begin(), names.end(),
                        [](const std::string& name) { return !IsMarker(name); });
  for (const std::string& name : names) {
    PreparedFile& file = files.emplace_back();
    file.name = name;
    file.local = upload.folder + "\\" + name;
    std::optional<std::string> digest;
    if (file.held.Hold(file.local) == 0) digest = FileSha256(file.held);
    if (!digest) {
      CurlTrace("OpenFile(" + file.local + " error");
      return CURLE_READ_ERROR;
    }
    file.size = file.held.Size();
    file.part = PartName(remote + "/" + name, *digest);
  }
  return CURLE_OK;
}

// 1 when the cloud holds its marker, 0 when the store says there is none, else -libcurl's code.
int MarkerThere(TCurlClass& object, platform::ProgressWindow& ui, const std::string& remote) {
  const std::string marker = remote + "/" + std::string(kCloudMarker);
  std::int64_t size = 0;
  const int code = RetryTransient(object, ui, "probe of " + marker,
                                  [&] { return RemoteFileSize(object, marker, size); });
  if (code == CURLE_OK) return 1;
  if (code == CURLE_REMOTE_FILE_NOT_FOUND) return 0;
  return -code;
}

// The cloud folder's plain files and their sizes (-1 where the listing gives none).
int CloudFiles(TCurlFtpClass& object, const std::string& remote,
               std::map<std::string, std::int64_t>& files) {
  files.clear();
  RemoteChildren entries;
  if (const int code = object.ListDirectory(UrlPath(remote + "/"), entries)) return code;
  for (const REMOTECHILDREN& entry : entries) {
    if (entry.ISFOLDER != 0) continue;
    // Names as the program has them (Windows-1252); one without that form is none of ours.
    const std::optional<std::string> name = NameFromServer(entry.NAME.Clip());
    if (!name) continue;
    const std::string size = entry.FILESIZE.Clip();
    files[*name] = size.empty() || size.find_first_not_of("0123456789") != std::string::npos
                       ? -1
                       : std::stoll(size);
  }
  return CURLE_OK;
}

// One request that gives the files their final names, the marker last, then removes what this
// installation lacks and the temporary files of earlier runs. Built from the folder as it is now,
// so a try after a lost connection does not redo what the one before did.
// The first listing that succeeds also answers whether the cloud got its marker from another run
// meanwhile (`markerUnchecked` is cleared, `markerElsewhere` set): then nothing is committed.
int Commit(TCurlFtpClass& object, const std::string& remote, const std::vector<PreparedFile>& files,
           const std::vector<std::string>& absent, bool& markerUnchecked, bool& markerElsewhere) {
  std::map<std::string, std::int64_t> there;
  if (const int code = CloudFiles(object, remote, there)) return code;
  if (std::exchange(markerUnchecked, false)) {
    markerElsewhere = std::any_of(there.begin(), there.end(),
                                  [](const auto& entry) { return IsMarker(entry.first); });
    if (markerElsewhere) return CURLE_OK;
  }
  std::vector<std::string> commands;
  bool markerLast = false;
  for (const PreparedFile& file : files) {
    const std::string finalPath = remote + "/" + file.name;
    const auto part = there.find(std::string(LeafName(file.part)));
    if (part == there.end() || part->second != file.size) {
      const auto done = there.find(file.name);
      // Renamed by a try whose answer the line lost.
      if (part == there.end() && done != there.end() && done->second == file.size) continue;
      CurlTrace(file.part + " is missing or incomplete at the commit");
      return CURLE_PARTIAL_FILE;
    }
    // The marker never replaces one that is there: the rename fails instead. An old file goes
    // first (SFTP's rename does not replace), and only where the listing shows one.
    if (!IsMarker(file.name) && there.contains(file.name)) {
      commands.push_back("*rm " + QuotedServerPath(finalPath));
    }
    commands.push_back("rename " + QuotedServerPath(file.part) + " " + QuotedServerPath(finalPath));
    markerLast = IsMarker(file.name);
  }
  std::vector<std::string> tidy;
  for (const std::string& name : absent) {
    if (there.contains(name)) tidy.push_back("*rm " + QuotedServerPath(remote + "/" + name));
  }
  for (const auto& [entry, size] : there) {
    for (const PreparedFile& file : files) {
      if (entry != LeafName(file.part) && IsPartOf(entry, file.name)) {
        tidy.push_back("*rm " + QuotedServerPath(remote + "/" + entry));
      }
    }
    for (const std::string& name : absent) {
      if (IsPartOf(entry, name)) tidy.push_back("*rm " + QuotedServerPath(remote + "/" + entry));
    }
  }
  // What this installation lacks goes before the marker arrives; old temporary files after.
  commands.insert(commands.end() - (markerLast ? 1 : 0), tidy.begin(), tidy.end());
  if (commands.empty()) return CURLE_OK;
  return RunQuoteCommands(object, remote, commands);
}

// Shows the share of the file in hand between its position on the bar and the next.
FileShareShown ShareOnBar(platform::UserInterface& ui, int from) {
  return [&ui, from](std::int64_t done, std::int64_t total) {
    ui.ShowTransferShare(from, done, total);
  };
}

int Fail(InstallSession& session, TCurlClass& object, int code) {
  session.TransferError = object.StrError(code);
  return code;
}

// A step under the lock failed for good: the lock goes if the store still answers; a store that
// is away is not asked again (the failure has waited long enough), and the workstation's note of
// the lock lets its next run take it over.
int FailHolding(InstallSession& session, TCurlClass& object, CloudLock& lock, int code) {
  const FailureKind kind =
      ClassifyFailure(code, object.LastErrorDetail(), object.SessionBrokeOff());
  if (kind == FailureKind::kFinal) {
    lock.Release(1);
  } else {
    lock.Abandon();
  }
  return Fail(session, object, code);
}

}  // namespace

int SendToCloud(InstallSession& session, platform::UserInterface& ui, const CloudUpload& upload,
                std::string_view user, std::string_view password, CloudUploadOutcome& outcome) {
  outcome = CloudUploadOutcome::kCommitted;
  TCurlFtpClass object;
  OpenStoreRoot(object, ui, user, password);
  const std::string remote = CloudInstallerFolder(user);
  const int count = static_cast<int>(upload.names.size());
  ui.SetProgressPosition(0);
  ui.SetProgressRange(count);
  ui.SetProgressBarColour(kTransferColour);
  if (count == 0) {
    ui.SetProgressBarColour(kBlue);
    return CURLE_OK;
  }

  std::vector<PreparedFile> files;
  if (const int code = Prepare(upload, remote, files)) return Fail(session, object, code);

  CloudLock lock(object, ui, remote);
  std::string failure;
  if (const int code = lock.Take(failure)) {
    session.TransferError = failure;
    return code;
  }
  // Another workstation of the shop may have finished while this one waited.
  const auto completedElsewhere = [&]() -> int {
    const int marker = MarkerThere(object, ui, remote);
    if (marker < 0) return -marker;
    if (marker == 1) {
      CurlTrace(remote + " holds " + std::string(kCloudMarker) + " already: nothing is committed");
      outcome = CloudUploadOutcome::kCompletedElsewhere;
    }
    return CURLE_OK;
  };
  if (const int code = completedElsewhere()) return FailHolding(session, object, lock, code);
  if (outcome == CloudUploadOutcome::kCompletedElsewhere) {
    lock.Release();
    return CURLE_OK;
  }

  for (int i = 1; i <= count; ++i) {
    const PreparedFile& file = files[static_cast<std::size_t>(i - 1)];
    // A try after a lost connection sends only what the store does not hold yet.
    const int code = RetryTransient(object, ui, "upload of " + file.local, [&] {
      return UploadPart(object, file.local, file.size, file.part, ShareOnBar(ui, i - 1));
    });
    ui.SetProgressPosition(i);
    if (code != CURLE_OK) return FailHolding(session, object, lock, code);
  }

  // The commit: only while the lock is still this run's and the cloud still lacks its marker.
  if (!lock.StillHeld()) {
    CurlTrace(lock.LockFolder() + " was taken over by another run: nothing is committed");
    session.TransferError =
        "Een andere werkplek van deze winkel heeft de upload overgenomen, er is niets vastgelegd";
    return CURLE_QUOTE_ERROR;
  }
  bool markerUnchecked = true;
  bool markerElsewhere = false;
  const int committed = RetryTransient(object, ui, "commit in " + remote, [&] {
    return Commit(object, remote, files, upload.absent, markerUnchecked, markerElsewhere);
  });
  if (committed != CURLE_OK) return FailHolding(session, object, lock, committed);
  if (markerElsewhere) {
    CurlTrace(remote + " holds " + std::string(kCloudMarker) + " already: nothing is committed");
    outcome = CloudUploadOutcome::kCompletedElsewhere;
    std::vector<std::string> ours;
    for (const PreparedFile& file : files) ours.push_back("*rm " + QuotedServerPath(file.part));
    RunQuoteCommands(object, remote, ours);
    lock.Release();
    return CURLE_OK;
  }
  lock.Release();

  for (PreparedFile& file : files) {
    file.held.Release();
    platform::RemoveFile(file.local);  // a file that stays is staged anew next time
  }
  ui.SetProgressBarColour(kBlue);
  return CURLE_OK;
}

}  // namespace korvant
