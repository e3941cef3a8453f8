#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "support/sandbox.h"

namespace korvant::testing {

// Bytes that repeat nowhere, so a part sent from the wrong place can never pass for the right
// one.
inline std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937_64 random(seed);
  std::string bytes(size, '\0');
  for (std::size_t at = 0; at + 8 <= size; at += 8) {
    const std::uint64_t word = random();
    std::memcpy(bytes.data() + at, &word, 8);
  }
  return bytes;
}

// A file's bytes against the expected ones, telling only where they part (a failure must not
// print 64 MiB).
inline ::testing::AssertionResult HoldsBytes(const std::filesystem::path& file,
                                             const std::string& expected) {
  const std::string actual = Sandbox::ReadFile(file);
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure()
         << file << " holds " << actual.size() << " bytes, " << expected.size()
         << " expected; they differ from byte " << at;
}

// The size of a file, 0 when there is none.
inline std::uintmax_t SizeOf(const std::filesystem::path& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  return error ? 0 : size;
}

}  // namespace korvant::testing
