#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/folder_archive.h"

namespace korvant::platform {

// The one ZIP writer of the project, used by the program and by the PowerShell stand-in alike, so
// the archives they make cannot drift apart. Portable: host paths are std::filesystem paths and
// files are read through LocalFileHandle, whose errors are Windows error codes on every host.

enum class ZipCompression { kStore, kFastest, kOptimal };

// Everything below the items, or, as Windows PowerShell 5.1's Compress-Archive takes them, without
// hidden items (and what lies below a hidden folder).
enum class ZipContent { kEverything, kVisibleOnly };

struct ZipOutcome {
  std::string failure;          // empty when the archive was written
  std::uint32_t fileError = 0;  // Windows error code of a content file that could not be read
  int systemError = 0;          // errno of a failure of the archive file itself
  std::filesystem::path unreadable{};  // the content file that could not be read, where one was
  bool Written() const { return failure.empty(); }
};

// A host file below a host folder as the program names it there: its path from the folder, in
// Windows-1252 with backslashes ("data\\2025\\boek.dat"). Empty when it is not below the folder.
std::string WindowsNameBelow(const std::filesystem::path& file,
                             const std::filesystem::path& folder);

// Writes a ZIP archive of the items (host paths of files and folders) as Compress-Archive makes
// it: a file becomes an entry of its name, a folder an entry tree under its name, an empty folder
// a "name/" entry; names use "/" and are UTF-8 with the language-encoding flag where they are not
// plain ASCII; every entry keeps its file's time; Zip64 where sizes need it. A folder's entries
// come in Windows' name order. The archive is written beside its final name and takes its place
// only when complete, so an existing archive survives a failure. No items: a failure, unless
// `allowEmpty`, which gives an archive without entries. A folder that cannot be read fails with
// its Windows error code in `fileError`.
ZipOutcome WriteZipArchive(const std::vector<std::filesystem::path>& items,
                           const std::filesystem::path& archive, ZipCompression compression,
                           bool allowEmpty = false, ZipContent content = ZipContent::kEverything);

// The entries WriteZipArchive makes of the items, by the same walk, without reading a file: their
// names and sizes, in the archive's order. `archive` is left out where it lies among the items.
struct ZipListing {
  std::vector<ArchiveEntry> entries;
  ZipOutcome outcome;  // why the items cannot be archived
};
ZipListing ListZipEntries(const std::vector<std::filesystem::path>& items,
                          const std::filesystem::path& archive,
                          ZipContent content = ZipContent::kEverything);

// A host folder's contents as the stored archive WriteFolderArchive makes (folder_archive.h), and
// the entries that archive holds. A folder that is missing fails with kErrorPathNotFound in
// `fileError`, one that cannot be read with its own code: never an archive without entries.
ZipOutcome WriteFolderZipArchive(const std::filesystem::path& folder,
                                 const std::filesystem::path& archive);
std::optional<std::vector<ArchiveEntry>> ListFolderZipEntries(const std::filesystem::path& folder);

// The entries an archive's central directory lists, names as stored; nothing when the file is
// missing or no consistent ZIP archive.
std::optional<std::vector<ArchiveEntry>> ReadZipEntries(const std::filesystem::path& archive);

// The order in which Windows lists names: letter case ignored (Windows-1252 upper case).
bool ComesBeforeInWindowsOrder(const std::filesystem::path& a, const std::filesystem::path& b);

// The entries of a host folder in Windows' name order, hidden ones included; empty for a missing
// folder.
std::vector<std::filesystem::path> FolderItemsInWindowsOrder(const std::filesystem::path& folder);

}  // namespace korvant::platform
