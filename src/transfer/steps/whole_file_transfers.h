#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/held_file.h"
#include "transfer/client/curl_class.h"
#include "transfer/client/file_share_watch.h"

namespace korvant {

// Transfers that leave a file under its final name only when it is whole, and that continue
// where a cut transfer stopped. The temporary name is the final name + kPartSuffix, on the store
// as on the workstation; the trace says when a transfer resumes and from which byte.
inline constexpr std::string_view kPartSuffix = ".part";

// The temporary name an upload of a file with this SHA-256 goes to: the final path + "." + the
// digest's first 16 hex digits + kPartSuffix. The name is unique to the content, so a file that
// changed between runs goes to another name and is sent from its start; what a part of this name
// holds is still proven before it is continued (UploadPart).
std::string PartName(std::string_view remotePath, std::string_view digest);

// What a run knows of one upload's part on the store, kept across the tries of its upload. A part
// is continued only from a byte up to which its content is proven to be the file's: read back and
// compared in this run, or written by a sending whose every write the store acknowledged in order.
// A sending that ended in a fault proves nothing beyond the bytes acknowledged before it, and
// the store may still hold writes of it that landed after a refused one: such a part is read back
// before it counts as whole.
struct PartProof {
  enum class Known {
    kUnknown,  // there or not, of unknown content: read back before it is continued
    kMissing,  // the cloud's listing of this run shows none
    kOther,    // there, and found to hold other bytes: sent again from the start
  };
  Known known = Known::kUnknown;
  std::int64_t readBack = 0;  // its first bytes, read back in this run and equal to the file's
  bool faulted = false;       // a sending of it met a fault, or it continued an earlier run's
};

// The held local file (`localFile` its path) into the remote part named by PartName, continued
// from where `proof` shows its bytes to be the file's, else sent from the start; where the store
// refuses to write into an existing part, the part is removed and sent anew. A part whose sending
// met a fault is read back (what was not read back in this run) and compared before it counts.
// 0 once the part holds exactly the file's bytes; else libcurl's code (18 when it does not).
// `show` follows the file's share while it is sent.
int UploadPart(TCurlClass& object, const platform::HeldFile& held, std::string_view localFile,
               std::string_view part, PartProof& proof, const FileShareShown& show = {});

// The remote file to the local path: fetched into the temporary local name (continued when the
// remote file is larger than what is there and the part there ends with the remote file's bytes
// at that place, otherwise fetched from the start), then moved to the final name. A failed
// transfer keeps its partial file for the next run, except after a local write error, whose part
// goes so the space is free again. A remote file that delivers no data leaves no local file.
// `show` follows the file's share while it is fetched. 0, or libcurl's code.
int DownloadWholeFile(TCurlClass& object, std::string_view remotePath, std::string_view localFile,
                      const FileShareShown& show = {});

}  // namespace korvant
