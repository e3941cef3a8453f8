#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/held_file.h"

namespace korvant {

// A SHA-256 taken over bytes as they pass, such as a download's as they arrive.
class Sha256Digest {
 public:
  Sha256Digest();
  ~Sha256Digest();
  Sha256Digest(const Sha256Digest&) = delete;
  Sha256Digest& operator=(const Sha256Digest&) = delete;

  // False once any step failed (the digest is then of no use).
  bool Add(const void* data, std::size_t count);
  // 64 lower-case hex digits of all bytes added, or nothing after a failed step. Ends the digest.
  std::optional<std::string> Finish();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  bool failed_ = false;
};

// The SHA-256 of the whole held file as 64 lower-case hex digits, or nothing when it cannot be
// read to its end. The file is held, so nobody writes it while it is read or after.
std::optional<std::string> FileSha256(const platform::HeldFile& file);

}  // namespace korvant
