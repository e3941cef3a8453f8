#include "platform/folder_archive.h"

#include <filesystem>

#include "platform/host_items.h"
#include "platform/linux/drive_mapping.h"
#include "platform/linux/windows_error_from_errno.h"
#include "platform/windows_errors.h"
#include "platform/zip_archive.h"

namespace korvant::platform {
namespace {

// The folder's own items; a folder that cannot be read gives its error code, never an archive
// without entries.
std::uint32_t FolderItems(std::string_view folder, std::vector<std::filesystem::path>& paths) {
  const std::filesystem::path hostFolder = HostPath(folder);
  const auto item = HostItemAt(hostFolder);
  if (!item || item->kind != HostItemKind::kFolder) return kErrorPathNotFound;
  std::uint32_t error = 0;
  for (const auto& child : HostFolderItems(hostFolder, error)) paths.push_back(child.path);
  return error;
}

}  // namespace

std::uint32_t WriteFolderArchive(std::string_view folder, std::string_view archive) {
  std::vector<std::filesystem::path> items;
  if (const std::uint32_t error = FolderItems(folder, items); error != 0) return error;
  const ZipOutcome outcome =
      WriteZipArchive(items, HostPath(archive), ZipCompression::kStore, true);
  if (outcome.Written()) return kErrorSuccess;
  if (outcome.fileError != 0) return outcome.fileError;
  if (outcome.systemError != 0) return WindowsErrorFromErrno(outcome.systemError);
  return kErrorInvalidFunction;
}

std::optional<std::vector<ArchiveEntry>> FolderArchiveEntries(std::string_view folder) {
  std::vector<std::filesystem::path> items;
  if (FolderItems(folder, items) != 0) return std::nullopt;
  ZipListing listing = ListZipEntries(items, {});
  if (!listing.outcome.Written()) return std::nullopt;
  return std::move(listing.entries);
}

std::optional<std::vector<ArchiveEntry>> ArchiveEntries(std::string_view archive) {
  return ReadZipEntries(HostPath(archive));
}

}  // namespace korvant::platform
