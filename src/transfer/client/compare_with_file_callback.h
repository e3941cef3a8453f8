#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/held_file.h"
#include "transfer/client/curl_callbacks.h"

namespace korvant {

// Where a comparison of a remote file with a held local file stands.
struct FileComparison {
  const platform::HeldFile* held = nullptr;
  std::int64_t compared = 0;  // bytes found equal so far
  bool differs = false;
  // The store's size of the file (-1 unknown), asked at the first bytes: libcurl learns it before
  // any data arrives, so a local file of another size is told apart without reading the rest.
  std::function<std::int64_t()> storeSize{};
};

// libcurl's write callback for a comparison; `comparison` is a FileComparison.
std::size_t CompareWithFileCallback(char* data, std::size_t size, std::size_t count,
                                    void* comparison);

}  // namespace korvant
