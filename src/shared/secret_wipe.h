#pragma once

#include <cstddef>
#include <string>

namespace korvant {

// Overwrites a secret's characters where they lie, in a way the compiler keeps even when nothing
// reads them afterwards, then empties the text. Copies made elsewhere are not reached.
inline void WipeSecret(std::string& secret) {
  volatile char* bytes = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = '\0';
  secret.clear();
}

}  // namespace korvant
