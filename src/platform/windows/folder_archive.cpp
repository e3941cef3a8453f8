#include "platform/folder_archive.h"

#include <errno.h>
#include <windows.h>

#include "platform/host_items.h"
#include "platform/windows/wide_path.h"
#include "platform/windows_errors.h"
#include "platform/zip_archive.h"
#include "shared/fixed_text.h"

namespace korvant::platform {
namespace {

// libzip on Windows reports a failure of the archive file as an errno value, or as 10000 plus the
// Windows error code where it has no errno for it; the C runtime's own failures are errno values.
std::uint32_t WindowsErrorOfArchiveFailure(int error) {
  constexpr int kLibzipWindowsBase = 10000;
  if (error > kLibzipWindowsBase) return static_cast<std::uint32_t>(error - kLibzipWindowsBase);
  switch (error) {
    case ENOENT:
      return kErrorFileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kErrorAccessDenied;
    case EEXIST:
      return kErrorFileExists;
    case ENOSPC:
      return kErrorDiskFull;
    case EMFILE:
      return kErrorTooManyOpenFiles;
    case EBADF:
      return kErrorInvalidHandle;
    case EINVAL:
      return kErrorInvalidParameter;
    case ENOMEM:
      return kErrorNotEnoughMemory;
    default:
      return kErrorInvalidFunction;
  }
}

// The folder's own items, by names that reach past MAX_PATH: an installation may hold deeper
// paths than the ANSI functions take. A folder that cannot be read gives its error code, never an
// archive without entries.
std::uint32_t FolderItems(std::string_view folder, std::vector<std::filesystem::path>& paths) {
  const std::filesystem::path hostFolder = LongWidePath(ClipBlanks(folder));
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
      WriteZipArchive(items, LongWidePath(ClipBlanks(archive)), ZipCompression::kStore, true);
  if (outcome.Written()) return kErrorSuccess;
  if (outcome.fileError != 0) return outcome.fileError;
  if (outcome.systemError != 0) return WindowsErrorOfArchiveFailure(outcome.systemError);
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
  return ReadZipEntries(LongWidePath(ClipBlanks(archive)));
}

}  // namespace korvant::platform
