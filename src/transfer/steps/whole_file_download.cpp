#include <curl/curl.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/file_system.h"
#include "transfer/client/curl_trace.h"
#include "transfer/client/local_file_class.h"
#include "transfer/client/remote_file_steps.h"
#include "transfer/steps/file_digest.h"
#include "transfer/steps/run_fetches.h"
#include "transfer/steps/store_session.h"
#include "transfer/steps/whole_file_transfers.h"

namespace korvant {
namespace {

// The size of what an earlier, cut download left, or 0.
std::int64_t PartialSize(const std::string& temp) {
  TLocalFileClass file;
  file.Init(temp);
  std::int64_t size = 0;
  if (!file.OpenForRead() || !file.Size(size)) return 0;
  return size;
}

// Continues the partial file when the remote file is larger and starts with its bytes; else
// removes it, so the download starts from nothing (a remote file that delivers no data must
// not leave the old part to be taken for it). The byte the download starts at goes to
// `resumeAt`. Fails, keeping the part, when the store could not be asked: the attempt after a
// lost connection must still find it.
int PrepareResume(TCurlClass& object, std::string_view remotePath, const std::string& temp,
                  std::int64_t& resumeAt) {
  resumeAt = 0;
  const std::int64_t have = PartialSize(temp);
  if (have == 0) return CURLE_OK;
  std::int64_t remoteSize = 0;
  const int sized = RemoteFileSize(object, remotePath, remoteSize);
  // A remote file that is gone fails the download that follows; its part has nothing to wait for.
  if (sized != CURLE_OK && sized != CURLE_REMOTE_FILE_NOT_FOUND) return sized;
  bool matches = false;
  if (sized == CURLE_OK && remoteSize > have) {
    if (const int code = CompareRemoteStart(object, remotePath, temp, have, matches)) return code;
  }
  if (matches && object.ResumeFrom(have) == CURLE_OK) {
    CurlTrace("Resuming download of " + std::string(remotePath) + " into " + temp + " at byte " +
              std::to_string(have));
    resumeAt = have;
    return CURLE_OK;
  }
  CurlTrace(temp + " (" + std::to_string(have) + " bytes) is no start of " +
            std::string(remotePath) + ": fetched again from the start");
  platform::RemoveFile(temp);
  return CURLE_OK;
}

// Hands the bytes the session's downloads write to `watch` while it lives (when `on`).
class DataTap {
 public:
  DataTap(TCurlClass& object, bool on, TCurlClass::DataWatch watch) : object_(object) {
    if (on) object_.WatchDownloadData(std::move(watch));
  }
  ~DataTap() { object_.WatchDownloadData({}); }
  DataTap(const DataTap&) = delete;
  DataTap& operator=(const DataTap&) = delete;

 private:
  TCurlClass& object_;
};

}  // namespace

int DownloadWholeFile(TCurlClass& object, std::string_view remotePath, std::string_view localFile,
                      const FileShareShown& show) {
  const std::string local(ClipBlanks(localFile));
  const std::string temp = local + std::string(kPartSuffix);
  std::int64_t resumeAt = 0;
  if (const int code = PrepareResume(object, remotePath, temp, resumeAt)) return code;
  int code = CURLE_OK;
  // What arrives from the first byte is the store's whole file: its digest lets the run's
  // store-copy check spare a second read.
  Sha256Digest digest;
  std::int64_t digested = 0;
  {
    const FileShareWatch watch(object, show, resumeAt, -1);
    const DataTap tap(object, resumeAt == 0, [&](const char* data, std::size_t count) {
      digest.Add(data, count);
      digested += static_cast<std::int64_t>(count);
    });
    code = DownloadStoreFile(object, remotePath, temp);
  }
  std::int64_t received = 0;
  object.GetInfoLarge(CURLINFO_SIZE_DOWNLOAD_T, received);
  CurlTrace("Received " + std::to_string(received) + " bytes of " + std::string(remotePath) +
            " into " + temp + " from byte " + std::to_string(resumeAt));
  if (code == CURLE_WRITE_ERROR) {
    // The local disk refused the data: what fitted goes, so its space is free again.
    platform::RemoveFile(temp);
  }
  if (code != CURLE_OK) return code;
  if (!platform::PathExists(temp)) return CURLE_OK;  // no data, no file
  if (const std::uint32_t error = platform::MoveFileReplacing(temp, local)) {
    CurlTrace("MoveFile(" + temp + ", " + local + ") error " + std::to_string(error));
    return CURLE_WRITE_ERROR;
  }
  if (resumeAt == 0) {
    if (std::optional<std::string> sha256 = digest.Finish()) {
      RunFetches::Note(local, {digested, std::move(*sha256)});
    }
  }
  return CURLE_OK;
}

}  // namespace korvant
