#pragma once

#include <optional>
#include <string>

#include "platform/held_file.h"

namespace korvant {

// The SHA-256 of the whole held file as 64 lower-case hex digits, or nothing when it cannot be
// read to its end. The file is held, so nobody writes it while it is read or after.
std::optional<std::string> FileSha256(const platform::HeldFile& file);

}  // namespace korvant
