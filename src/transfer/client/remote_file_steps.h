#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/held_file.h"
#include "transfer/client/curl_class.h"

namespace korvant {

// Steps on single remote files of an open store session, for the transfers that keep a file whole
// or continue it. Remote paths are the program's (Windows-1252) server paths. Each leaves the
// session's options as a plain transfer expects them.

// The remote file's size into `size` (an empty file gives 0). 0, or libcurl's code: 78 when the
// file does not exist.
int RemoteFileSize(TCurlClass& object, std::string_view remotePath, std::int64_t& size);

// Whether the remote file's first `end` bytes are, as far as a cheap check can tell, the local
// file's first `end` bytes, so a transfer cut at `end` can go on. The size alone cannot tell
// another file of the same size class; the check compares the first and the last (up to) 64 KiB
// before `end` on both sides, which finds a file written again with other content at its start
// (an archive made anew) or at its end, and costs two ranged reads. 0 with `matches` set (false as
// well when the local side cannot be read or `end` is 0), or libcurl's code when the remote bytes
// could not be read: a lost connection must not pass for other content.
int CompareRemoteStart(TCurlClass& object, std::string_view remotePath, std::string_view localFile,
                       std::int64_t end, bool& matches);

// Reads the remote file from byte `from` to its end against the held local file at the same
// places, byte for byte as the data arrives. `end` gets where the equal bytes end: the remote
// file's size when `equal`, which is true when every byte read matched and the remote file is no
// longer than the local one (a remote file that ends at or before `from` reads as equal up to
// `from` only when it ends there). 0, or libcurl's code when the file could not be read (78: it
// does not exist): a lost connection must not pass for other content.
int CompareRemoteTail(TCurlClass& object, std::string_view remotePath,
                      const platform::HeldFile& held, std::int64_t from, std::int64_t& end,
                      bool& equal);

// Runs the session's quote commands ("mkdir", "rename", "rm", "rmdir"; a leading "*" lets one fail
// without stopping the rest) in order, carried by a request for `folder` that costs no round trip
// of its own. 0, or libcurl's code: 21 when a command without "*" failed (the ones after it did not
// run).
int RunQuoteCommands(TCurlClass& object, std::string_view folder,
                     const std::vector<std::string>& commands);

// The remote folder's listing as the store words it, into `text`. 0, or libcurl's code (78 for a
// folder that does not exist).
int ReadRemoteListing(TCurlClass& object, std::string_view folder, std::string& text);

// Gives the remote file `from` the name `to`, replacing a file of that name. The store's SFTP
// version 3 refuses to rename onto an existing name, so the old file is removed just before the
// rename, on the same connection. 0, or libcurl's code (21 when the rename was refused).
int ReplaceRemoteFile(TCurlClass& object, std::string_view from, std::string_view to);

}  // namespace korvant
