#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/user_interface.h"
#include "shared/install_session.h"

namespace korvant {

// What a run sends into the user's cloud folder, and what it promises: when it reports success the
// cloud holds exactly these files, and its marker ("Connection.ini") arrived last.
struct CloudUpload {
  std::string folder;               // the local folder (a Windows path)
  std::vector<std::string> names;   // its files to send; the marker among them goes last
  std::vector<std::string> absent;  // names this installation lacks: removed from the cloud
};

enum class CloudUploadOutcome {
  kCommitted,           // the cloud holds this run's files, the marker last
  kCompletedElsewhere,  // another workstation put its installation into the cloud first: nothing
                        // sent
};

// The name of the cloud's marker: its presence means the cloud installation is complete.
inline constexpr std::string_view kCloudMarker = "Connection.ini";

// Sends the files under the cloud lock (cloud_lock.h): each file is held and its SHA-256 taken,
// then sent to a temporary name that holds the digest (continued only over the same bytes), its
// size checked; then, with the marker checked to be still missing, one request gives the files
// their final names in order, the marker last (so a run that cannot finish leaves no marker),
// removes the absent names and the temporary files that runs before left; then the lock goes and
// the local files are deleted. The bar: transfer colour, one position per file, blue at the end.
// 0 with `outcome`; else libcurl's code of the step that failed (the local files stay), with
// session.TransferError saying why.
int SendToCloud(InstallSession& session, platform::UserInterface& ui, const CloudUpload& upload,
                std::string_view user, std::string_view password, CloudUploadOutcome& outcome);

}  // namespace korvant
