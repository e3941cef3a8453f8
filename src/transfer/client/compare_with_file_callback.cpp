#include "transfer/client/compare_with_file_callback.h"

#include <algorithm>
#include <vector>

namespace korvant {

// Received data against the held local file at the same place. Returns the bytes taken while they
// are equal; at the first difference (a store's size other than the local file's, or a local file
// that cannot be read or ends earlier) it notes that and returns 0, which ends the transfer with
// libcurl's write error.
std::size_t CompareWithFileCallback(char* data, std::size_t size, std::size_t count,
                                    void* comparison) {
  const std::size_t bytes = size * count;
  auto* state = static_cast<FileComparison*>(comparison);
  if (state == nullptr || state->held == nullptr) return kCallbackFailure;
  if (state->compared == 0 && state->storeSize) {
    const std::int64_t storeSize = state->storeSize();
    if (storeSize >= 0 && storeSize != state->held->Size()) {
      state->differs = true;
      return 0;
    }
  }
  std::vector<char> local(bytes);
  std::size_t have = 0;
  while (have < bytes) {
    const std::int64_t read = state->held->ReadAt(state->compared + static_cast<std::int64_t>(have),
                                                  local.data() + have, bytes - have);
    if (read <= 0) break;
    have += static_cast<std::size_t>(read);
  }
  if (have != bytes || !std::equal(local.begin(), local.end(), data)) {
    state->differs = true;
    return 0;
  }
  state->compared += static_cast<std::int64_t>(bytes);
  return bytes;
}

}  // namespace korvant
