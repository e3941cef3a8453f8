#pragma once

#include <cstddef>

namespace korvant::platform {

// How many bytes the C library's heap block at `block` (from malloc, calloc or realloc) can hold:
// at least what was asked for. 0 for a null pointer.
std::size_t AllocationSize(void* block);

}  // namespace korvant::platform
