#include <curl/curl.h>

#include <string>

#include "transfer/curl_trace.h"
#include "transfer/remote_file_steps.h"
#include "transfer/remote_names.h"
#include "transfer/store_session.h"
#include "transfer/whole_file_transfers.h"

namespace korvant {
namespace {

// Sends the local file into `part` from byte `from` (0: a new file, replacing what is there);
// `sent` gets the bytes the store acknowledged.
int SendFrom(TCurlClass& object, std::string_view localFile, std::string_view part,
             std::int64_t from, std::int64_t size, const FileShareShown& show, std::int64_t& sent) {
  if (from > 0) {
    if (const int code = object.ResumeFrom(from)) return code;
  }
  int code = CURLE_OK;
  {
    const FileShareWatch watch(object, show, from, size);
    code = UploadStoreFile(object, localFile, part);
  }
  sent = 0;
  object.GetInfoLarge(CURLINFO_SIZE_UPLOAD_T, sent);
  CurlTrace("Sent " + std::to_string(sent) + " bytes of " + std::string(localFile) + " to " +
            std::string(part) + " from byte " + std::to_string(from));
  return code;
}

}  // namespace

std::string PartName(std::string_view remotePath, std::string_view digest) {
  return std::string(ClipBlanks(remotePath)) + "." + std::string(digest.substr(0, 16)) +
         std::string(kPartSuffix);
}

int UploadPart(TCurlClass& object, std::string_view localFile, std::int64_t size,
               std::string_view part, const FileShareShown& show) {
  std::int64_t there = 0;
  const int probed = RemoteFileSize(object, part, there);
  if (probed != CURLE_OK && probed != CURLE_REMOTE_FILE_NOT_FOUND) return probed;
  const bool exists = probed == CURLE_OK;
  std::int64_t from = 0;
  if (exists && there > size) {
    CurlTrace(std::string(part) + " holds " + std::to_string(there) + " bytes, more than " +
              std::string(localFile) + ": sent again from the start");
  } else if (exists && there > 0) {
    // Only a file of these very bytes was ever sent under this name: what the part holds is
    // their start.
    from = there;
    CurlTrace("Resuming upload of " + std::string(localFile) + " to " + std::string(part) +
              " at byte " + std::to_string(from) + ": the part was started from the same bytes");
  }
  // A send that ends in order has had every byte it counts acknowledged by the store: when it
  // wrote the whole file into a part it began anew, the part holds it all without asking the store
  // once more. A continued part, written at its end, is still measured.
  std::int64_t sent = 0;
  std::int64_t sentFrom = from;
  if (from < size || (from == 0 && !exists)) {
    int code = SendFrom(object, localFile, part, from, size, show, sent);
    // Some stores let a user remove their own file but not write into it again (no appending, no
    // overwriting): the part goes and the file is sent from its start.
    if (code == CURLE_REMOTE_ACCESS_DENIED && exists) {
      CurlTrace("The store refuses to write into " + std::string(part) +
                ": removed and sent again from the start");
      code = RunQuoteCommands(object, part.substr(0, part.rfind('/') + 1),
                              {"rm " + QuotedServerPath(part)});
      sentFrom = 0;
      if (code == CURLE_OK) code = SendFrom(object, localFile, part, 0, size, show, sent);
    }
    if (code != CURLE_OK) return code;
    if (sentFrom == 0 && sent == size) return CURLE_OK;
  } else {
    CurlTrace(std::string(part) + " already holds all " + std::to_string(size) + " bytes of " +
              std::string(localFile));
  }
  std::int64_t arrived = 0;
  if (const int code = RemoteFileSize(object, part, arrived)) return code;
  if (arrived != size) {
    CurlTrace(std::string(part) + " holds " + std::to_string(arrived) + " bytes, " +
              std::string(localFile) + " " + std::to_string(size) + ": not complete");
    return CURLE_PARTIAL_FILE;
  }
  return CURLE_OK;
}

}  // namespace korvant
