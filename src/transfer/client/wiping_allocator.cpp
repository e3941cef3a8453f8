#include "transfer/client/wiping_allocator.h"

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>

#include "platform/allocation_size.h"

namespace korvant {
namespace {

void Wipe(void* block) {
  volatile unsigned char* bytes = static_cast<unsigned char*>(block);
  const std::size_t size = platform::AllocationSize(block);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
}

void* Allocate(std::size_t size) {
  return std::malloc(size);
}

// The blocks are the C library's own, so a block allocated before these functions took over is
// freed by them just as well.
void Free(void* block) {
  if (block == nullptr) return;
  Wipe(block);
  std::free(block);
}

// Never the library's realloc: a block it moves is freed as it is.
void* Reallocate(void* block, std::size_t size) {
  if (block == nullptr) return std::malloc(size);
  const std::size_t held = platform::AllocationSize(block);
  if (size <= held && size != 0) return block;
  void* const larger = std::malloc(size == 0 ? 1 : size);
  if (larger == nullptr) return nullptr;
  std::memcpy(larger, block, held < size ? held : size);
  Free(block);
  return larger;
}

char* Duplicate(const char* text) {
  const std::size_t size = std::strlen(text) + 1;
  auto* const copy = static_cast<char*>(std::malloc(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

void* AllocateZeroed(std::size_t count, std::size_t size) {
  return std::calloc(count, size);
}

}  // namespace

void UseWipingAllocatorForLibcurl() {
  static const bool installed =
      curl_global_init_mem(CURL_GLOBAL_DEFAULT, Allocate, Free, Reallocate, Duplicate,
                           AllocateZeroed) == CURLE_OK;
  (void)installed;
}

}  // namespace korvant
