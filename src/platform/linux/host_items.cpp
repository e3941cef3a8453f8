/*
 * Describes host files and folders, given by host path, for a listing in Windows order.
 * HostFolderItems asks HostItemAt about each entry and sorts what it gets.
 */
#include "platform/host_items.h"

#include <algorithm>
#include <chrono>

#include "platform/linux/windows_error_from_errno.h"
#include "platform/zip_archive.h"

namespace korvant::platform {
namespace fs = std::filesystem;

namespace {

std::time_t ModificationTime(const fs::path& path) {
  std::error_code error;
  const auto written = fs::last_write_time(path, error);
  if (error) return 0;
  const auto system = std::chrono::file_clock::to_sys(written);
  // floor rounds towards the past, also before 1970: half a second before the epoch gives -1, not
  // 0.
  return static_cast<std::time_t>(
      std::chrono::floor<std::chrono::seconds>(system.time_since_epoch()).count());
}

}  // namespace

std::optional<HostItem> HostItemAt(const fs::path& path) {
  std::error_code error;
  const auto own = fs::symlink_status(path, error);
  // The entry's own status counts here, so a dangling link is still an item; the status that
  // follows links, below, then sets neither kind nor size.
  if (!fs::exists(own)) return std::nullopt;
  HostItem item;
  item.path = path;
  // A leading dot is this host's hidden attribute.
  const std::string name = path.filename().string();
  item.hidden = !name.empty() && name[0] == '.';
  const auto status = fs::status(path, error);
  if (fs::is_directory(status)) {
    item.kind = HostItemKind::kFolder;
  } else if (fs::is_regular_file(status)) {
    item.kind = HostItemKind::kFile;
    item.size = fs::file_size(path, error);
    if (error) item.size = 0;
  }
  item.modified = ModificationTime(path);
  return item;
}

std::vector<HostItem> HostFolderItems(const fs::path& folder, std::uint32_t& error) {
  std::vector<HostItem> items;
  std::error_code failure;
  for (fs::directory_iterator it(folder, failure), end; !failure && it != end;
       it.increment(failure)) {
    // An entry that vanished after it was listed is left out without an error.
    if (auto item = HostItemAt(it->path())) items.push_back(std::move(*item));
  }
  error = failure ? WindowsErrorFromErrno(failure.value()) : 0;
  // A listing that breaks off gives no items at all, so a partial one can't pass for the whole
  // folder.
  if (failure) return {};
  std::sort(items.begin(), items.end(), [](const HostItem& a, const HostItem& b) {
    return ComesBeforeInWindowsOrder(a.path, b.path);
  });
  return items;
}

}  // namespace korvant::platform
