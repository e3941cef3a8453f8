#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvant::platform {

// The one ZIP writer of the project, used by the program and by the PowerShell stand-in alike, so
// the archives they make cannot drift apart. Portable: host paths are std::filesystem paths and
// files are read through LocalFileHandle, whose errors are Windows error codes on every host.

enum class ZipCompression { kStore, kFastest, kOptimal };

struct ZipOutcome {
  std::string failure;          // empty when the archive was written
  std::uint32_t fileError = 0;  // Windows error code of a content file that could not be read
  int systemError = 0;          // errno of a failure of the archive file itself
  bool Written() const { return failure.empty(); }
};

// Writes a ZIP archive of the items (host paths of files and folders) as Compress-Archive makes
// it: a file becomes an entry of its name, a folder an entry tree under its name, an empty folder
// a "name/" entry; names use "/" and are UTF-8 with the language-encoding flag where they are not
// plain ASCII; every entry keeps its file's time; Zip64 where sizes need it. A folder's entries
// come in Windows' name order. The archive is written beside its final name and takes its place
// only when complete, so an existing archive survives a failure. No items: a failure, unless
// `allowEmpty`, which gives an archive without entries.
ZipOutcome WriteZipArchive(const std::vector<std::filesystem::path>& items,
                           const std::filesystem::path& archive, ZipCompression compression,
                           bool allowEmpty = false);

// The order in which Windows lists names: letter case ignored (Windows-1252 upper case).
bool ComesBeforeInWindowsOrder(const std::filesystem::path& a, const std::filesystem::path& b);

// The entries of a host folder in Windows' name order; empty for a missing folder.
std::vector<std::filesystem::path> FolderItemsInWindowsOrder(const std::filesystem::path& folder);

}  // namespace korvant::platform
