/*
 * Takes SHA-256 digests through OpenSSL, over pieces the caller adds or over a whole held file
 * read up to 1 MiB at a time. One flag carries the state: a failed step sets it, and so does
 * finishing, after which no bytes are taken and no digest comes out.
 */
#include "transfer/steps/file_digest.h"

#include <openssl/evp.h>

#include <array>
#include <vector>

namespace korvant {

struct Sha256Digest::Context {
  struct Free {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> evp{EVP_MD_CTX_new()};
};

Sha256Digest::Sha256Digest() : context_(std::make_unique<Context>()) {
  failed_ = !context_->evp || EVP_DigestInit_ex(context_->evp.get(), EVP_sha256(), nullptr) != 1;
}

Sha256Digest::~Sha256Digest() = default;

bool Sha256Digest::Add(const void* data, std::size_t count) {
  // Adding zero bytes is no failure: OpenSSL is not called and the state so far is returned.
  if (!failed_ && count > 0) failed_ = EVP_DigestUpdate(context_->evp.get(), data, count) != 1;
  return !failed_;
}

std::optional<std::string> Sha256Digest::Finish() {
  if (failed_) return std::nullopt;
  failed_ = true;  // a finished context takes no more bytes
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_->evp.get(), digest.data(), &length) != 1) return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0xAF becomes "af".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

std::optional<std::string> FileSha256(const platform::HeldFile& file) {
  const std::int64_t size = file.Size();
  if (size < 0) return std::nullopt;
  Sha256Digest digest;
  std::vector<unsigned char> buffer(1 << 20);
  std::int64_t offset = 0;
  while (offset < size) {
    const std::int64_t read = file.ReadAt(offset, buffer.data(), buffer.size());
    // A read may bring less than the buffer holds, and the offset moves by what arrived; bringing
    // nothing before the size is reached ends the digest.
    if (read <= 0) return std::nullopt;
    if (!digest.Add(buffer.data(), static_cast<std::size_t>(read))) return std::nullopt;
    offset += read;
  }
  // A file that grew while it was read is no file of one content.
  if (file.ReadAt(offset, buffer.data(), 1) != 0) return std::nullopt;
  return digest.Finish();
}

}  // namespace korvant
