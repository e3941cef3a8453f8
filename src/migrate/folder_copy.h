#pragma once

#include <string_view>

#include "platform/user_interface.h"

namespace korvant {

// Copies a folder as one uncompressed archive to destination + ".zip" (expanded into destination
// again when `expand` is not 0). PowerShell makes the archive; where it makes none (absent,
// failing), the program makes the same archive itself. The source folder is only read. 0 on
// success; -1 when the copied archive is missing at the destination; the Windows error code when
// no archive could be made (a file of the folder that cannot be read); otherwise the shell copy's
// result.
int CopyFolderViaArchive(platform::UserInterface& ui, int expand, std::string_view source,
                         std::string_view destination);

}  // namespace korvant
