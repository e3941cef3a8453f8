#pragma once

#include <cstdint>

namespace korvant::platform {

// What the copy's source was found to be, for the results that only say "invalid path".
enum class CopySource { kPresent, kNameMissing, kFolderMissing };

// The Windows error code that a result of SHFileOperation stands for. Besides Windows error codes
// the shell returns its own DE_* values (0x71 to 0x88, 0xB7, 0x402, 0x10000 and up), which
// FormatMessage would describe as something else entirely; they become the Windows code of the
// same failure. An operation the user aborted with the result 0 is ERROR_CANCELLED.
std::uint32_t WindowsErrorOfShellResult(int result, bool aborted, CopySource source);

}  // namespace korvant::platform
