#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/user_interface.h"
#include "session/install_session.h"
#include "transfer/steps/cloud_upload.h"

namespace korvant {

// The program's operations on the store. Each opens a store session with the user's name and
// password; during a run (store_connections.h) its transfers go over the run's SSH session,
// otherwise it logs in on its own and logs out before it returns. Failures of the session set-up
// show a "libcurl" warning box and let the transfer that follows report its own result. A listing,
// probe or file transfer that fails in a way another attempt can mend (the connection refused, lost
// or stalled) is tried again within the limits of transfer_limits.h, the window saying so
// meanwhile; the results below are those of the last attempt.

// The answers of CloudInstallationExists.
inline constexpr int kCloudInstallationPresent = 1;
inline constexpr int kCloudInstallationMissing = -1;
inline constexpr int kCloudInstallationUnknown = -2;

// 1 when the user's cloud installation holds "Connection.ini"; -1 only when the store answers that
// it has no such file; -2 when the store could not tell (unreachable, login refused, the file
// unreadable), with session.TransferError saying why: a cloud installation that may be there must
// never be migrated over. While another workstation of the shop migrates into the cloud folder,
// it waits for that run to end (see cloud_lock.h) before it answers. Beside a complete
// installation it tidies what ended runs left there (cloud_tidy.h).
int CloudInstallationExists(InstallSession& session, platform::UserInterface& ui,
                            std::string_view user, std::string_view password);

// Fetches the store's installation set into "C:\Korvant", skipping names that exist there. 0 on
// success, -1 when the listing failed, else libcurl's code of the failed download; failures leave
// the text in session.TransferError.
int DownloadInstallationSet(InstallSession& session, platform::UserInterface& ui,
                            std::string_view user, std::string_view password);

// Sends the staged items of the folder ("Connection.ini", "data.zip" and "pdf.zip", those that
// are there) into the user's cloud installation folder under the cloud lock, the marker last
// (cloud_upload.h), and removes from the cloud the items this installation lacks; nothing else of
// the folder travels. Each local file is deleted once the cloud holds it. 0 on success (`outcome`
// tells whether another workstation completed the cloud installation first, in which case nothing
// was sent), else libcurl's code of the failed step (text in session.TransferError).
int UploadTransferFolder(InstallSession& session, platform::UserInterface& ui,
                         std::string_view folder, std::string_view user, std::string_view password,
                         CloudUploadOutcome* outcome = nullptr);

// What a staging hands to the upload: the items it staged, those the installation lacks, and the
// SHA-256 each staged file had when it was checked.
struct StagedUpload {
  std::vector<std::string> staged;
  std::vector<std::string> lacking;
  std::map<std::string, std::string> digests;
};

// The same for the items a staging reports: `staged` are sent (each must still be there, a file,
// with its digest where digests are given, and "Connection.ini" among them, or nothing is sent)
// and `lacking` removed from the cloud; nothing else of the folder counts.
int UploadStagedItems(InstallSession& session, platform::UserInterface& ui, std::string_view folder,
                      const StagedUpload& items, std::string_view user, std::string_view password,
                      CloudUploadOutcome* outcome = nullptr);

}  // namespace korvant
