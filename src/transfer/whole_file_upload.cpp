#include <curl/curl.h>

#include <string>

#include "transfer/curl_trace.h"
#include "transfer/local_file_class.h"
#include "transfer/remote_file_steps.h"
#include "transfer/store_session.h"
#include "transfer/whole_file_transfers.h"

namespace korvant {
namespace {

// The local file's size, or -1 when it cannot be opened (its upload then fails with the read
// error and its trace line).
std::int64_t LocalSize(std::string_view localFile) {
  TLocalFileClass file;
  file.Init(localFile);
  std::int64_t size = -1;
  if (!file.OpenForRead() || !file.Size(size)) return -1;
  return size;
}

// Where the upload into `temp` starts: after the bytes of an earlier, cut upload of this file, or
// at 0. Fails only with a code that would fail the upload too (no login, no connection), never
// taking a store it could not ask for one that holds nothing.
int ResumePoint(TCurlClass& object, std::string_view localFile, const std::string& temp,
                std::int64_t localSize, std::int64_t& resumeAt) {
  resumeAt = 0;
  std::int64_t there = 0;
  const int code = RemoteFileSize(object, temp, there);
  if (code == CURLE_REMOTE_FILE_NOT_FOUND) return CURLE_OK;
  if (code != CURLE_OK) return code;
  if (there == 0) return CURLE_OK;
  if (there > localSize) {
    CurlTrace(temp + " holds " + std::to_string(there) + " bytes, more than " +
              std::string(localFile) + ": sent again from the start");
    return CURLE_OK;
  }
  bool matches = false;
  if (const int compared = CompareRemoteStart(object, temp, localFile, there, matches)) {
    return compared;
  }
  if (matches) {
    resumeAt = there;
  } else {
    CurlTrace(temp + " holds other bytes than the start of " + std::string(localFile) +
              ": sent again from the start");
  }
  return CURLE_OK;
}

}  // namespace

int UploadWholeFile(TCurlClass& object, std::string_view localFile, std::string_view remotePath,
                    const FileShareShown& show) {
  const std::string temp = std::string(ClipBlanks(remotePath)) + std::string(kPartSuffix);
  const std::int64_t localSize = LocalSize(localFile);
  std::int64_t resumeAt = 0;
  if (localSize >= 0) {
    if (const int code = ResumePoint(object, localFile, temp, localSize, resumeAt)) return code;
  }
  if (resumeAt == 0 || resumeAt < localSize) {
    if (resumeAt > 0) {
      CurlTrace("Resuming upload of " + std::string(localFile) + " to " + temp + " at byte " +
                std::to_string(resumeAt));
      if (const int code = object.ResumeFrom(resumeAt)) return code;
    }
    int code = CURLE_OK;
    {
      const FileShareWatch watch(object, show, resumeAt, localSize);
      code = UploadStoreFile(object, localFile, temp);
    }
    std::int64_t sent = 0;
    object.GetInfoLarge(CURLINFO_SIZE_UPLOAD_T, sent);
    CurlTrace("Sent " + std::to_string(sent) + " bytes of " + std::string(localFile) + " to " +
              temp + " from byte " + std::to_string(resumeAt));
    if (code != CURLE_OK) return code;
  } else {
    CurlTrace(temp + " already holds all " + std::to_string(localSize) + " bytes of " +
              std::string(localFile));
  }
  // Only a remote file as large as the local one takes the final name.
  std::int64_t arrived = 0;
  if (const int code = RemoteFileSize(object, temp, arrived)) return code;
  const std::int64_t expected = LocalSize(localFile);
  if (arrived != expected) {
    CurlTrace(temp + " holds " + std::to_string(arrived) + " bytes, " + std::string(localFile) +
              " " + std::to_string(expected) + ": not renamed");
    return CURLE_PARTIAL_FILE;
  }
  return ReplaceRemoteFile(object, temp, ClipBlanks(remotePath));
}

}  // namespace korvant
