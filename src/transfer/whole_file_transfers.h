#pragma once

#include <string_view>

#include "transfer/curl_class.h"
#include "transfer/file_share_watch.h"

namespace korvant {

// Transfers that leave a file under its final name only when it is whole, and that continue
// where a cut transfer stopped. The temporary name is the final name + kPartSuffix, on the store
// as on the workstation; the trace says when a transfer resumes and from which byte.
inline constexpr std::string_view kPartSuffix = ".part";

// The local file to the remote path: sent under the temporary name (continued when the store
// holds a partial file no larger than the local one that ends with the local file's bytes,
// otherwise sent from the start), then given the final name when the store holds as many bytes
// as the local file, replacing a file of that name. `show` follows the file's share while it is
// sent. 0, or libcurl's code.
int UploadWholeFile(TCurlClass& object, std::string_view localFile, std::string_view remotePath,
                    const FileShareShown& show = {});

// The remote file to the local path: fetched into the temporary local name (continued when the
// remote file is larger than what is there and the part there ends with the remote file's bytes
// at that place, otherwise fetched from the start), then moved to the final name. A failed
// transfer keeps its partial file for the next run, except after a local write error, whose part
// goes so the space is free again. A remote file that delivers no data leaves no local file.
// `show` follows the file's share while it is fetched. 0, or libcurl's code.
int DownloadWholeFile(TCurlClass& object, std::string_view remotePath, std::string_view localFile,
                      const FileShareShown& show = {});

}  // namespace korvant
