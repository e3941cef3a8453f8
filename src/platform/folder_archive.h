#pragma once

#include <cstdint>
#include <string_view>

namespace korvant::platform {

// Makes the uncompressed ZIP archive of a folder's contents, as Compress-Archive makes it of
// "<folder>\*" (the one writer of zip_archive.h), at `archive`; a folder without contents gives
// an archive without entries. Windows paths. 0, or the Windows error code of the failure: a file
// of the folder that cannot be read gives its own (32 for a file another program holds locked).
// An existing archive of that name is replaced only by a complete one.
std::uint32_t WriteFolderArchive(std::string_view folder, std::string_view archive);

}  // namespace korvant::platform
