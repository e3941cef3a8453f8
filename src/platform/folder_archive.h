#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvant::platform {

class HeldFile;

// One entry of a ZIP archive: its name as stored (UTF-8; a folder's ends in "/") and the size of
// its data.
struct ArchiveEntry {
  std::string name;
  std::uint64_t size = 0;
  bool operator==(const ArchiveEntry&) const = default;
};

// Makes the uncompressed ZIP archive of a folder's contents, as Compress-Archive makes it of
// "<folder>\*" (the one writer of zip_archive.h), at `archive`; a folder without contents gives
// an archive without entries. Hidden and system items are archived too. Windows paths, of any
// length. 0, or the Windows error code of the failure: a file of the folder that cannot be read
// gives its own (32 for a file another program holds locked), and its path from the folder goes
// into `unreadable` where that is given. An existing archive of that name is replaced only by a
// complete one.
std::uint32_t WriteFolderArchive(std::string_view folder, std::string_view archive,
                                 std::string* unreadable = nullptr);

// The entries WriteFolderArchive would make of the folder, read from the folder without reading
// any file's data: every file and folder below it, hidden and system ones included. Nothing when
// the folder cannot be read.
std::optional<std::vector<ArchiveEntry>> FolderArchiveEntries(std::string_view folder);

// The entries a ZIP archive holds; nothing when it is missing, unreadable or no consistent ZIP
// archive.
std::optional<std::vector<ArchiveEntry>> ArchiveEntries(std::string_view archive);

// The entries of a held archive, read through the hold as strict readers read its structure (the
// central directory, the end records, a complete ZIP64 record wherever one is marked): what was
// checked is then the file that is held. Nothing when it is no consistent ZIP archive.
std::optional<std::vector<ArchiveEntry>> HeldArchiveEntries(const HeldFile& archive);

}  // namespace korvant::platform
