#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/folder_archive.h"
#include "platform/user_interface.h"

namespace korvant {

// Copies a folder as one uncompressed archive to destination + ".zip" (expanded into destination
// again when `expand` is not 0). PowerShell makes the archive, which is checked against a walk of
// the folder (every file by name and size, hidden and system ones included, and every folder);
// where it makes none or one that differs (absent, failing, hidden items left out), the program
// makes the archive itself, and the trace tells which and why. PowerShell's failure is shown in
// its message box only when the program's archive cannot be made either. The source folder is
// only read. 0 on
// success; -1 when the copied archive is missing at the destination; the Windows error code when
// no archive could be made (a file of the folder that cannot be read); otherwise the shell copy's
// result. Where a file of the folder could not be read, `unreadable` (when given) gets its path;
// `checked` (when given) gets the entries of the archive as it was checked or written.
int CopyFolderViaArchive(platform::UserInterface& ui, int expand, std::string_view source,
                         std::string_view destination, std::string* unreadable = nullptr,
                         std::vector<platform::ArchiveEntry>* checked = nullptr);

}  // namespace korvant
