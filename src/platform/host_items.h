#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <vector>

namespace korvant::platform {

// The files and folders of this host as the archive writer and the check of an archive see them:
// every item, hidden and system ones included, with what an archive entry needs. On Windows the
// wide functions read them, so a path of any length can be walked (see LongHostPath).

enum class HostItemKind { kFile, kFolder, kOther };

struct HostItem {
  std::filesystem::path path;
  HostItemKind kind = HostItemKind::kOther;
  bool hidden = false;     // the hidden or system attribute; on Linux a name with a leading dot
  std::uint64_t size = 0;  // files only
  std::time_t modified = 0;
};

// The item a host path names, a link followed as reading it would; nothing when none is there.
std::optional<HostItem> HostItemAt(const std::filesystem::path& path);

// The items of a host folder, in Windows' name order. Empty, with `error` the Windows error code,
// when the folder cannot be read; `error` is 0 otherwise.
std::vector<HostItem> HostFolderItems(const std::filesystem::path& folder, std::uint32_t& error);

}  // namespace korvant::platform
