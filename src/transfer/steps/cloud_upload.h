#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/user_interface.h"
#include "session/install_session.h"

namespace korvant {

// What a run sends into the user's cloud folder, and what it promises: when it reports success the
// cloud holds exactly these files, and its marker ("Connection.ini") arrived last.
struct CloudUpload {
  std::string folder;               // the local folder (a Windows path)
  std::vector<std::string> names;   // its files to send; the marker among them goes last
  std::vector<std::string> absent;  // names this installation lacks: removed from the cloud
  // Where given, the SHA-256 each file had when it was staged: a file held with other bytes (or
  // without a digest here) was changed since, and nothing is sent.
  std::map<std::string, std::string> digests;
};

enum class CloudUploadOutcome {
  kCommitted,           // the cloud holds this run's files, the marker last
  kCompletedElsewhere,  // another workstation put its installation into the cloud first: nothing
                        // sent
};

// The name of the cloud's marker: its presence means the cloud installation is complete.
inline constexpr std::string_view kCloudMarker = "Connection.ini";

// Sends the files under the cloud lock (cloud_lock.h): each file is held and its SHA-256 taken;
// under the lock, with the marker still missing, what earlier runs left in the cloud folder goes
// first (room for this installation); each file is sent to a temporary name that holds the digest
// (continued only from bytes proven to be the file's, read back where a sending met a fault);
// then one request, fenced so that it renames nothing unless the lock is still this run's and no
// marker is there, gives the files their final names, the marker last (so a run that cannot
// finish leaves no marker); then the lock goes and the local files are deleted. The bar: transfer
// colour, one position per file, blue at the end. 0 with `outcome`; else libcurl's code of the
// step that failed (the local files stay), with session.TransferError saying why.
int SendToCloud(InstallSession& session, platform::UserInterface& ui, const CloudUpload& upload,
                std::string_view user, std::string_view password, CloudUploadOutcome& outcome);

}  // namespace korvant
