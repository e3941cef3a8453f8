// How much of an upload is in flight. libcurl hands libssh2 its upload buffer; libssh2 sends it as
// pipelined write requests and returns, a request at a time, what the store has acknowledged; the
// rest stays in the buffer until then. So whenever libcurl asks the program for more data, what it
// was handed but has not counted as uploaded is exactly what is still in flight. A buffer refilled
// only when nearly empty lets the requests in flight drain once per buffer, and every buffer then
// waits a round trip on a long line; refilled at half, the line idles for half of the store's
// window; refilled once an eighth is acknowledged, seven eighths of a buffer are on their way.
// Counted in bytes, not timed: the line's delay only lets acknowledgements lag as they do.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/recording/recording_ui.h"
#include "support/line.h"
#include "support/sandbox.h"
#include "support/test_store.h"
#include "transfer/client/curl_class.h"
#include "transfer/client/remote_names.h"
#include "transfer/steps/store_session.h"

namespace korvant {
namespace {

namespace fs = std::filesystem;

// The store session's upload buffer (store_session.cpp).
constexpr std::int64_t kUploadBuffer = 2 << 20;
// libssh2's largest write request: an acknowledgement frees at most this much at once.
constexpr std::int64_t kWriteRequest = 30000;

// The upload's source: `total` bytes of a pattern, and at each refill what was still in flight.
struct Source {
  TCurlClass* session = nullptr;
  std::int64_t total = 0;
  std::int64_t handed = 0;
  std::vector<std::int64_t> inFlightAtRefill;
};

std::size_t Feed(char* buffer, std::size_t size, std::size_t count, void* data) {
  Source& source = *static_cast<Source*>(data);
  const std::int64_t wanted = static_cast<std::int64_t>(size * count);
  const std::int64_t given = std::min(wanted, source.total - source.handed);
  if (given <= 0) return 0;
  if (source.handed > 0) {
    std::int64_t acknowledged = 0;
    source.session->GetInfoLarge(CURLINFO_SIZE_UPLOAD_T, acknowledged);
    source.inFlightAtRefill.push_back(source.handed - acknowledged);
  }
  for (std::int64_t i = 0; i < given; ++i) {
    buffer[i] = static_cast<char>((source.handed + i) * 7 % 251);
  }
  source.handed += given;
  return static_cast<std::size_t>(given);
}

TEST(UploadPipeline, EveryRefillFindsSevenEighthsOfABufferStillInFlight) {
  testing::TestStore store;
  testing::Sandbox sandbox;
  platform::RecordingUserInterface ui;
  const testing::Line line(store, testing::LineShape().Delay(10));
  TCurlClass session;
  OpenStoreRoot(session, ui, store.User(), store.Password());
  Source source;
  source.session = &session;
  source.total = 12 * kUploadBuffer;
  ASSERT_EQ(session.SetReadFunction(TCurlClass::AsFunction(&Feed), &source), CURLE_OK);
  ASSERT_EQ(session.SetOpt(CURLOPT_UPLOAD, 1), CURLE_OK);
  ASSERT_EQ(session.SetUrl(UrlPath(CloudInstallerFolder(store.User()) + "/pipeline.bin")),
            CURLE_OK);
  ASSERT_EQ(session.Perform(), CURLE_OK);

  EXPECT_EQ(fs::file_size(store.CloudInstaller() / "pipeline.bin"),
            static_cast<std::uintmax_t>(source.total));
  // An eighth of a buffer at a time: some eight refills per buffer sent.
  ASSERT_GE(source.inFlightAtRefill.size(), 80u) << "the buffer was refilled too seldom";
  const std::int64_t least =
      *std::min_element(source.inFlightAtRefill.begin(), source.inFlightAtRefill.end());
  EXPECT_GE(least, kUploadBuffer - kUploadBuffer / 8 - kWriteRequest)
      << "a refill found only " << least << " bytes in flight";
}

}  // namespace
}  // namespace korvant
