#pragma once

#include <cstdint>
#include <functional>

#include "transfer/client/curl_class.h"

namespace korvant {

// Where a file's transfer stands: its bytes there (a resumed transfer's earlier ones included)
// of the whole file's size.
using FileShareShown = std::function<void(std::int64_t done, std::int64_t total)>;

// For the length of one file's transfer: the object's progress reports go to `show` as the share
// of the whole file, after the watch the object had (which keeps the window answering); that watch
// comes back afterwards. `fileSize` below 0: the size libcurl announces, from the resume point on.
class FileShareWatch {
 public:
  FileShareWatch(TCurlClass& object, const FileShareShown& show, std::int64_t resumedAt,
                 std::int64_t fileSize);
  ~FileShareWatch();
  FileShareWatch(const FileShareWatch&) = delete;
  FileShareWatch& operator=(const FileShareWatch&) = delete;

 private:
  TCurlClass& object_;
  TCurlClass::ProgressWatch before_;
};

}  // namespace korvant
