#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "transfer/curl_class.h"
#include "transfer/file_share_watch.h"

namespace korvant {

// Transfers that leave a file under its final name only when it is whole, and that continue
// where a cut transfer stopped. The temporary name is the final name + kPartSuffix, on the store
// as on the workstation; the trace says when a transfer resumes and from which byte.
inline constexpr std::string_view kPartSuffix = ".part";

// The temporary name an upload of a file with this SHA-256 goes to: the final path + "." + the
// digest's first 16 hex digits + kPartSuffix. The name is unique to the content: a part of it
// was only ever written from a file of these bytes, in order, so it can be continued across runs,
// and a file that changed between runs goes to another name and is sent from its start.
std::string PartName(std::string_view remotePath, std::string_view digest);

// The local file (held by the caller, `size` bytes) into the remote part named by PartName:
// continued where the store's part ends, sent from the start when the part is larger than the
// file, and, where the store refuses to write into an existing part, the part removed and sent
// anew. 0 once the part holds `size` bytes; else libcurl's code (18 when fewer arrived). `show`
// follows the file's share while it is sent.
int UploadPart(TCurlClass& object, std::string_view localFile, std::int64_t size,
               std::string_view part, const FileShareShown& show = {});

// The remote file to the local path: fetched into the temporary local name (continued when the
// remote file is larger than what is there and the part there ends with the remote file's bytes
// at that place, otherwise fetched from the start), then moved to the final name. A failed
// transfer keeps its partial file for the next run, except after a local write error, whose part
// goes so the space is free again. A remote file that delivers no data leaves no local file.
// `show` follows the file's share while it is fetched. 0, or libcurl's code.
int DownloadWholeFile(TCurlClass& object, std::string_view remotePath, std::string_view localFile,
                      const FileShareShown& show = {});

}  // namespace korvant
