#include "transfer/steps/store_copy.h"

#include <curl/curl.h>

#include <cstdint>
#include <optional>

#include "platform/file_system.h"
#include "transfer/client/compare_with_file_callback.h"
#include "transfer/client/curl_trace.h"
#include "transfer/client/remote_file_steps.h"
#include "transfer/client/remote_names.h"
#include "transfer/steps/file_digest.h"
#include "transfer/steps/retried_step.h"
#include "transfer/steps/run_fetches.h"
#include "transfer/steps/store_session.h"
#include "transfer/steps/whole_file_transfers.h"

namespace korvant {
namespace {

enum class Comparison { kEqual, kDiffers, kEmpty, kFailed };

// The remote file against the held local one, byte for byte as it arrives; the store's size comes
// with the transfer (no request of its own). `code` is libcurl's result when the comparison could
// not be made.
Comparison CompareWithStore(TCurlClass& object, const std::string& remotePath,
                            const platform::HeldFile& held, int& code) {
  const auto storeSize = [&object] {
    std::int64_t size = -1;
    object.GetInfoLarge(CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, size);
    return size;
  };
  FileComparison state{&held, 0, false, storeSize};
  object.SetOpt(CURLOPT_UPLOAD, 0);
  code = object.SetWriteFunction(TCurlClass::AsFunction(CompareWithFileCallback), &state);
  if (code == CURLE_OK) code = object.SetProgressFunction(nullptr);
  if (code == CURLE_OK) code = object.SetUrl(UrlPath(remotePath));
  if (code == CURLE_OK) code = object.Perform();
  object.SetOpt(CURLOPT_WRITEDATA, static_cast<const void*>(nullptr));
  if (state.differs) return Comparison::kDiffers;
  if (code != CURLE_OK) return Comparison::kFailed;
  // libcurl tells an empty remote file as an unknown size.
  const std::int64_t size = storeSize();
  if (size <= 0 && state.compared == 0) return Comparison::kEmpty;
  return state.compared == size && size == held.Size() ? Comparison::kEqual : Comparison::kDiffers;
}

// True when the held local file is, byte for byte, what this run fetched whole from the store
// (run_fetches.h): the store's copy, without reading it again.
bool HoldsWhatThisRunFetched(platform::HeldFile& held, const std::string& local) {
  const RunFetches::Fetched* fetched = RunFetches::Find(local);
  if (fetched == nullptr || held.Hold(local) != 0 || held.Size() != fetched->size) return false;
  const std::optional<std::string> sha256 = FileSha256(held);
  return sha256 && *sha256 == fetched->sha256;
}

}  // namespace

int HoldStoreCopy(platform::UserInterface& ui, std::string_view user, std::string_view password,
                  std::string_view name, platform::HeldFile& held, std::string& errorText) {
  held.Release();
  const std::string remote = std::string(kInstallationFolder) + std::string(name);
  const std::string local = std::string(kLocalInstallationFolder) + std::string(name);
  if (HoldsWhatThisRunFetched(held, local)) {
    CurlTrace(local + " holds the bytes this run fetched of " + remote + ": not read again");
    return CURLE_OK;
  }
  held.Release();
  TCurlClass object;
  OpenStoreRoot(object, ui, user, password);
  const auto fail = [&](int code) {
    held.Release();
    errorText = object.StrError(code);
    return code;
  };

  // Each step on the store is tried again as the set's download is: many workstations starting
  // together meet a store that turns connections away for a moment. A copy of another size than
  // the run's listing gave is fetched without asking the store: a comparison cut short closes the
  // session.
  const std::optional<std::int64_t> listed = RunFetches::ListedSize(local);
  for (int fetched = 0;; ++fetched) {
    // The bytes that just arrived are the store's: the copy is not read from the store again.
    if (fetched > 0 && HoldsWhatThisRunFetched(held, local)) return CURLE_OK;
    held.Release();
    if (held.Hold(local) == 0 && (fetched > 0 || !listed || *listed == held.Size())) {
      Comparison comparison = Comparison::kFailed;
      const int code = RetryTransient(object, ui, "comparison with " + remote, [&] {
        int failure = CURLE_OK;
        comparison = CompareWithStore(object, remote, held, failure);
        return comparison == Comparison::kFailed ? failure : CURLE_OK;
      });
      if (code != CURLE_OK) return fail(code);
      if (comparison == Comparison::kEqual) return CURLE_OK;
      // An empty file leaves no local copy (a download without data writes nothing): nothing to
      // use.
      if (comparison == Comparison::kEmpty) return fail(CURLE_REMOTE_FILE_NOT_FOUND);
    }
    held.Release();
    if (fetched > 0) {
      CurlTrace(local + " differs from the store's " + remote + " right after it was fetched");
      return fail(CURLE_WRITE_ERROR);
    }
    CurlTrace(local + " is not the store's " + remote + ": fetched again");
    // From the start: a part left beside it is no part of the store's file.
    platform::RemoveFile(local + std::string(kPartSuffix));
    if (const int code = RetryTransient(object, ui, "download of " + remote,
                                        [&] { return DownloadWholeFile(object, remote, local); }))
      return fail(code);
    std::int64_t received = 0;
    object.GetInfoLarge(CURLINFO_SIZE_DOWNLOAD_T, received);
    if (received == 0) return fail(CURLE_REMOTE_FILE_NOT_FOUND);
  }
}

}  // namespace korvant
