#include <curl/curl.h>

#include <string>

#include "transfer/client/curl_trace.h"
#include "transfer/client/remote_file_steps.h"
#include "transfer/client/remote_names.h"
#include "transfer/steps/store_session.h"
#include "transfer/steps/whole_file_transfers.h"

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

// "Read back <bytes> bytes of <part> from byte <from>: ...": what a check of the part cost, and
// what it found.
void TraceReadBack(std::string_view part, std::string_view localFile, std::int64_t from,
                   std::int64_t end, bool equal) {
  CurlTrace("Read back " + std::to_string(end - from) + " bytes of " + std::string(part) +
            " from byte " + std::to_string(from) + ": " +
            (equal ? "equal to " : "other bytes than ") + std::string(localFile) +
            (equal ? " up to byte " : " before byte ") + std::to_string(end));
}

// Where the part's bytes stop being the file's, read back from `proof.readBack` on: the byte to
// continue from (0: from the start), and `proof` updated. 0, or libcurl's code when the part could
// not be read.
int ProvenEnd(TCurlClass& object, const platform::HeldFile& held, std::string_view localFile,
              std::string_view part, PartProof& proof, std::int64_t& from, bool& exists) {
  from = 0;
  exists = proof.known == PartProof::Known::kOther;
  if (proof.known != PartProof::Known::kUnknown) return CURLE_OK;
  std::int64_t end = 0;
  bool equal = false;
  const int code = CompareRemoteTail(object, part, held, proof.readBack, end, equal);
  if (code == CURLE_REMOTE_FILE_NOT_FOUND) {
    proof.readBack = 0;
    return CURLE_OK;
  }
  if (code != CURLE_OK) return code;
  exists = true;
  TraceReadBack(part, localFile, proof.readBack, end, equal);
  if (!equal) {
    proof.readBack = 0;
    proof.known = PartProof::Known::kOther;
    return CURLE_OK;
  }
  proof.readBack = end;
  from = end;
  return CURLE_OK;
}

}  // namespace

std::string PartName(std::string_view remotePath, std::string_view digest) {
  return std::string(ClipBlanks(remotePath)) + "." + std::string(digest.substr(0, 16)) +
         std::string(kPartSuffix);
}

int UploadPart(TCurlClass& object, const platform::HeldFile& held, std::string_view localFile,
               std::string_view part, PartProof& proof, const FileShareShown& show) {
  const std::int64_t size = held.Size();
  std::int64_t from = 0;
  bool exists = false;
  if (const int code = ProvenEnd(object, held, localFile, part, proof, from, exists)) return code;
  if (exists && from == size) {
    CurlTrace(std::string(part) + " already holds all " + std::to_string(size) + " bytes of " +
              std::string(localFile));
    return CURLE_OK;
  }
  if (from > 0) {
    CurlTrace("Resuming upload of " + std::string(localFile) + " to " + std::string(part) +
              " at byte " + std::to_string(from) + ": the part holds the same bytes up to there");
    proof.faulted = true;
  }
  std::int64_t sent = 0;
  int code = SendFrom(object, localFile, part, from, size, show, sent);
  // Some stores let a user remove their own file but not write into it again (no appending, no
  // overwriting): the part goes and the file is sent from its start.
  if (code == CURLE_REMOTE_ACCESS_DENIED && exists) {
    CurlTrace("The store refuses to write into " + std::string(part) +
              ": removed and sent again from the start");
    code = RunQuoteCommands(object, part.substr(0, part.rfind('/') + 1),
                            {"rm " + QuotedServerPath(part)});
    from = 0;
    proof.readBack = 0;
    // A new file: what earlier sendings left went with the old one.
    proof.faulted = false;
    if (code == CURLE_OK) code = SendFrom(object, localFile, part, 0, size, show, sent);
  }
  // Whatever the sending did, the part is there now, of unknown content past what is proven.
  proof.known = PartProof::Known::kUnknown;
  if (code == CURLE_OK && from + sent != size) code = CURLE_PARTIAL_FILE;
  if (code != CURLE_OK) {
    proof.faulted = true;
    return code;
  }
  // Sent whole from its start in one go: the store acknowledged every write, in order.
  if (!proof.faulted) return CURLE_OK;
  std::int64_t end = 0;
  bool equal = false;
  code = CompareRemoteTail(object, part, held, proof.readBack, end, equal);
  if (code != CURLE_OK) return code;
  TraceReadBack(part, localFile, proof.readBack, end, equal && end == size);
  if (equal && end == size) {
    proof.readBack = size;
    return CURLE_OK;
  }
  proof.readBack = 0;
  proof.known = PartProof::Known::kOther;
  return CURLE_PARTIAL_FILE;
}

}  // namespace korvant
