#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace korvant {

// Overwrites a secret's characters where they lie, in a way the compiler keeps even when nothing
// reads them afterwards, then empties the text. The whole buffer goes, also what lies past the
// text's end (characters removed from it). Copies made elsewhere are not reached.
inline void WipeSecret(std::string& secret) {
  secret.resize(secret.capacity());  // within the buffer: no other one is made
  volatile char* bytes = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = '\0';
  secret.clear();
}

// Appends to a secret without leaving a copy behind: where a text outgrows its buffer, the
// library moves it to a larger one and frees the old one as it is, so a secret built up piece by
// piece (typed, read) would leave its beginnings in freed memory. Here the old buffer is wiped
// first. A secret starts on the heap (more than the few bytes a short text keeps inside itself,
// on the stack), where the wipe reaches it.
inline void AppendSecret(std::string& secret, std::string_view piece) {
  constexpr std::size_t kFirstCapacity = 64;
  const std::size_t needed = secret.size() + piece.size();
  if (needed > secret.capacity() || secret.capacity() < kFirstCapacity) {
    std::string larger;
    larger.reserve(std::max(needed * 2, kFirstCapacity));
    larger.append(secret);
    WipeSecret(secret);
    secret.swap(larger);
  }
  secret.append(piece);
}

}  // namespace korvant
