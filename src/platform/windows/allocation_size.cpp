/*
 * Asks the C runtime for a heap block's size; null gives 0.
 */
#include "platform/allocation_size.h"

#include <malloc.h>

namespace korvant::platform {

std::size_t AllocationSize(void* block) {
  return block == nullptr ? 0 : ::_msize(block);
}

}  // namespace korvant::platform
