#include "transfer/steps/cloud_upload.h"

#include <curl/curl.h>

#include <algorithm>
#include <map>
#include <optional>

#include "platform/file_system.h"
#include "platform/held_file.h"
#include "platform/stop_request.h"
#include "shared/colours.h"
#include "shared/windows1252.h"
#include "transfer/client/curl_trace.h"
#include "transfer/client/failure_kind.h"
#include "transfer/client/remote_file_steps.h"
#include "transfer/client/remote_names.h"
#include "transfer/steps/cloud_lock.h"
#include "transfer/steps/cloud_marker.h"
#include "transfer/steps/file_digest.h"
#include "transfer/steps/retried_step.h"
#include "transfer/steps/store_session.h"
#include "transfer/steps/whole_file_transfers.h"

namespace korvant {
namespace {

struct PreparedFile {
  std::string name;   // in the folder and in the cloud
  std::string local;  // the Windows path
  platform::HeldFile held;
  std::int64_t size = 0;
  std::string part;  // the server path of its temporary file
  PartProof proof;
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
// libcurl's read error with the trace line of a file that cannot be opened; where the upload was
// given the digests its files had when staged, a file held with other bytes (changed since its
// check) fails the same way, its name in `changed`.
int Prepare(const CloudUpload& upload, const std::string& remote, std::vector<PreparedFile>& files,
            std::string& changed) {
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
    if (!upload.digests.empty()) {
      const auto staged = upload.digests.find(name);
      if (staged == upload.digests.end() || staged->second != *digest) {
        CurlTrace(
            file.local + " is not the file that was staged: SHA-256 " + *digest +
            (staged == upload.digests.end() ? ", none staged" : ", staged " + staged->second));
        changed = name;
        return CURLE_READ_ERROR;
      }
    }
    file.size = file.held.Size();
    file.part = PartName(remote + "/" + name, *digest);
  }
  return CURLE_OK;
}

// 1 when the cloud holds its marker, 0 when there is none, else -libcurl's code. A marker that is
// no plain file with content fails the step, its text the object's for the code.
int MarkerThere(TCurlClass& object, platform::ProgressWindow& ui, const std::string& remote) {
  CloudFolderLook look;
  if (const int code = LookAtCloudMarker(object, ui, remote, look)) return -code;
  if (look.marker == MarkerFinding::kInstallation) return 1;
  if (look.marker == MarkerFinding::kMissing) return 0;
  object.AddError(kUnusableMarkerCode, UnusableMarkerText(look.marker));
  return -kUnusableMarkerCode;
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

// Under the lock, before the first byte: what runs before left in the cloud folder goes, so the
// store has room for this installation. That is a temporary file of any of the installation's
// names but this run's own (another digest, an older naming), a final name of the files about to
// be sent (no marker: no installation is there, only an unfinished one), and, whatever the
// listing shows, the names this installation lacks. The listing also tells which of this run's
// parts an earlier run left.
int MakeRoom(TCurlFtpClass& object, platform::ProgressWindow& ui, const std::string& remote,
             std::vector<PreparedFile>& files, const std::vector<std::string>& absent) {
  std::map<std::string, std::int64_t> there;
  if (const int code = RetryTransient(object, ui, "listing of " + remote,
                                      [&] { return CloudFiles(object, remote, there); })) {
    return code;
  }
  std::vector<std::string> commands;
  const auto remove = [&](const std::string& name) {
    commands.push_back("*rm " + QuotedServerPath(remote + "/" + name));
  };
  for (const std::string& name : absent) remove(name);
  for (PreparedFile& file : files) {
    const std::string ours(LeafName(file.part));
    file.proof.known =
        there.contains(ours) ? PartProof::Known::kUnknown : PartProof::Known::kMissing;
    if (!IsMarker(file.name) && there.contains(file.name)) remove(file.name);
  }
  for (const auto& listed : there) {
    // A name, not a structured binding: clang 14 cannot capture those.
    const std::string& entry = listed.first;
    const auto isPartOf = [&entry](const std::string& name) { return IsPartOf(entry, name); };
    const bool ours = std::any_of(files.begin(), files.end(), [&entry](const PreparedFile& file) {
      return entry == LeafName(file.part);
    });
    if (!ours && (std::any_of(absent.begin(), absent.end(), isPartOf) ||
                  std::any_of(files.begin(), files.end(),
                              [&](const PreparedFile& file) { return isPartOf(file.name); }))) {
      remove(entry);
    }
  }
  if (commands.empty()) return CURLE_OK;
  return RetryTransient(object, ui, "tidying of " + remote,
                        [&] { return RunQuoteCommands(object, remote, commands); });
}

// The commit: one request that gives the parts their final names, the marker last. It opens with
// the fence: the lock's (still this run's), then a folder made and removed at the marker's name,
// which fails while anything is there; a failing command stops the request, so nothing is renamed
// once either is false. A try after one whose answer the line lost renames only the parts that
// are still there: the tries before renamed the others, in order (the lock, still this run's,
// let nobody else near them).
int Commit(TCurlFtpClass& object, platform::ProgressWindow& ui, CloudLock& lock,
           const std::string& remote, const std::vector<PreparedFile>& files) {
  int tries = 0;
  return RetryTransient(object, ui, "commit in " + remote, [&] {
    const bool again = tries++ > 0;
    std::vector<const PreparedFile*> pending;
    if (again) {
      std::map<std::string, std::int64_t> there;
      if (const int code = CloudFiles(object, remote, there)) return code;
      for (const PreparedFile& file : files) {
        if (there.contains(std::string(LeafName(file.part)))) pending.push_back(&file);
      }
      // What the tries before renamed is a first stretch of the files, in order.
      const std::size_t first = files.size() - pending.size();
      for (std::size_t i = 0; i < pending.size(); ++i) {
        if (pending[i] == &files[first + i]) continue;
        // Not by this run: the look after the refusal tells by whom.
        CurlTrace(files[first + i].part + " is gone at the commit, not renamed by this run");
        return static_cast<int>(CURLE_QUOTE_ERROR);
      }
    } else {
      for (const PreparedFile& file : files) pending.push_back(&file);
    }
    std::vector<std::string> commands = lock.FenceCommands(again);
    const std::string marker = QuotedServerPath(remote + "/" + std::string(kCloudMarker));
    // Our own marker, renamed by a try before, is no other's.
    const bool markerRenamed =
        IsMarker(files.back().name) && (pending.empty() || pending.back() != &files.back());
    if (!markerRenamed) {
      // A try before may have made the fence's folder and lost the line before it went.
      if (again) commands.push_back("*rmdir " + marker);
      commands.push_back("mkdir " + marker);
      commands.push_back("rmdir " + marker);
    }
    for (const PreparedFile* file : pending) {
      commands.push_back("rename " + QuotedServerPath(file->part) + " " +
                         QuotedServerPath(remote + "/" + file->name));
    }
    return RunQuoteCommands(object, remote, commands);
  });
}

// Why a commit's request was refused, from a look afterwards: the lock taken over (another run
// commits now), the marker there (another till completed the cloud), or neither (the store
// refused a rename).
enum class Refusal { kTakenOver, kMarkerThere, kRename };

int WhyRefused(TCurlFtpClass& object, platform::ProgressWindow& ui, const CloudLock& lock,
               const std::string& remote, Refusal& refusal) {
  std::string listing;
  int code = RetryTransient(object, ui, "listing of " + lock.LockFolder(),
                            [&] { return ReadRemoteListing(object, lock.LockFolder(), listing); });
  if (code == CURLE_REMOTE_FILE_NOT_FOUND)
    listing.clear();
  else if (code != CURLE_OK)
    return code;
  if (HolderInListing(listing) != lock.Holder()) {
    refusal = Refusal::kTakenOver;
    return CURLE_OK;
  }
  // The store may have refused the fence's rmdir after its mkdir: the empty folder it left at the
  // marker's name would read as a broken marker to every later run. rmdir takes only an empty
  // folder, never a marker file.
  RunQuoteCommands(object, remote,
                   {"*rmdir " + QuotedServerPath(remote + "/" + std::string(kCloudMarker))});
  const int marker = MarkerThere(object, ui, remote);
  if (marker < 0) return -marker;
  refusal = marker == 1 ? Refusal::kMarkerThere : Refusal::kRename;
  return CURLE_OK;
}

// Shows the share of the file in hand between its position on the bar and the next.
FileShareShown ShareOnBar(platform::UserInterface& ui, int from) {
  return [&ui, from](std::int64_t done, std::int64_t total) {
    ui.ShowTransferShare(from, done, total);
  };
}

std::string ChangedSinceStagedText(const std::string& name) {
  return name + " is gewijzigd nadat het werd klaargezet, er is niets verstuurd";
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
  // Asked to stop: the lock goes back with one try, the parts stay for the next run to continue.
  if (platform::StopRequested() != platform::StopReason::kNone) {
    CurlTrace("Stopped on request: " + lock.LockFolder() + " is given back");
    lock.Release(1);
    session.TransferError = "Gestopt op verzoek, de upload gaat de volgende keer verder";
    return code;
  }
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
  std::string changed;
  if (const int code = Prepare(upload, remote, files, changed)) {
    Fail(session, object, code);
    if (!changed.empty()) session.TransferError = ChangedSinceStagedText(changed);
    return code;
  }

  CloudLock lock(object, ui, remote);
  std::string failure;
  if (const int code = lock.Take(failure)) {
    session.TransferError = failure;
    return code;
  }
  // Another workstation of the shop completed the cloud: what it put there stays, this run's
  // temporary files (`sent` of them) go.
  const auto leftToOther = [&](std::size_t sent) {
    CurlTrace(remote + " holds " + std::string(kCloudMarker) + " already: nothing is committed");
    outcome = CloudUploadOutcome::kCompletedElsewhere;
    std::vector<std::string> ours;
    for (std::size_t i = 0; i < sent; ++i) ours.push_back("*rm " + QuotedServerPath(files[i].part));
    if (!ours.empty()) RunQuoteCommands(object, remote, ours);
    lock.Release();
    return CURLE_OK;
  };
  // It may have finished while this one waited.
  const int marker = MarkerThere(object, ui, remote);
  if (marker < 0) return FailHolding(session, object, lock, -marker);
  if (marker == 1) return leftToOther(0);

  if (const int code = MakeRoom(object, ui, remote, files, upload.absent)) {
    return FailHolding(session, object, lock, code);
  }
  for (int i = 1; i <= count; ++i) {
    PreparedFile& file = files[static_cast<std::size_t>(i - 1)];
    // A try after a lost connection sends only what the store does not hold yet.
    const int code = RetryTransient(object, ui, "upload of " + file.local, [&] {
      return UploadPart(object, file.held, file.local, file.part, file.proof,
                        ShareOnBar(ui, i - 1));
    });
    ui.SetProgressPosition(i);
    if (code != CURLE_OK) return FailHolding(session, object, lock, code);
  }

  // A stopped run never commits: no marker of a run that was told to end.
  if (platform::StopRequested() != platform::StopReason::kNone) {
    return FailHolding(session, object, lock, CURLE_ABORTED_BY_CALLBACK);
  }
  const int committed = Commit(object, ui, lock, remote, files);
  if (committed == CURLE_QUOTE_ERROR) {
    Refusal refusal = Refusal::kRename;
    if (const int code = WhyRefused(object, ui, lock, remote, refusal)) {
      return FailHolding(session, object, lock, code);
    }
    if (refusal == Refusal::kTakenOver) {
      CurlTrace(lock.LockFolder() + " was taken over by another run: nothing is committed");
      session.TransferError =
          "Een andere werkplek van deze winkel heeft de upload overgenomen, er is niets vastgelegd";
      return CURLE_QUOTE_ERROR;
    }
    if (refusal == Refusal::kMarkerThere) return leftToOther(files.size());
  }
  if (committed != CURLE_OK) return FailHolding(session, object, lock, committed);
  lock.Release();

  for (PreparedFile& file : files) {
    file.held.Release();
    platform::RemoveFile(file.local);  // a file that stays is staged anew next time
  }
  ui.SetProgressBarColour(kBlue);
  return CURLE_OK;
}

}  // namespace korvant
