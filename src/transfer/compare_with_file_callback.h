#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/held_file.h"
#include "transfer/curl_callbacks.h"

namespace korvant {

// Where a comparison of a remote file with a held local file stands.
struct FileComparison {
  const platform::HeldFile* held = nullptr;
  std::int64_t compared = 0;  // bytes found equal so far
  bool differs = false;
};

// libcurl's write callback for a comparison; `comparison` is a FileComparison.
std::size_t CompareWithFileCallback(char* data, std::size_t size, std::size_t count,
                                    void* comparison);

}  // namespace korvant
