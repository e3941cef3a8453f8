/*
 * Hashes a held file through OpenSSL in pieces of up to 1 MiB, so memory use does not grow with
 * the file, and spells the digest as hex. A failed step yields nothing, never the digest of a
 * part.
 */
#include "transfer/file_digest.h"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <vector>

namespace korvant {
namespace {

struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

std::optional<std::string> FileSha256(const platform::HeldFile& file) {
  const std::int64_t size = file.Size();
  if (size < 0) return std::nullopt;
  const std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::vector<unsigned char> buffer(1 << 20);
  std::int64_t offset = 0;
  while (offset < size) {
    const std::int64_t read = file.ReadAt(offset, buffer.data(), buffer.size());
    // Zero bytes before `offset` reaches `size` means the file ended early; going on would repeat
    // the same read forever.
    if (read <= 0) return std::nullopt;
    if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(read)) != 1) {
      return std::nullopt;
    }
    offset += read;
  }
  // A file that grew while it was read is no file of one content.
  if (file.ReadAt(offset, buffer.data(), 1) != 0) return std::nullopt;
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // The high half goes first, so the byte 0xA7 becomes "a7" and a small one such as 0x05 keeps
    // its zero.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

}  // namespace korvant
