/*
 * Maps Windows paths to host paths, hands them to the zip functions, which do the packing and
 * listing, and turns a failed write into a single Windows error code.
 */
#include "platform/folder_archive.h"

#include "platform/linux/drive_mapping.h"
#include "platform/linux/windows_error_from_errno.h"
#include "platform/windows_errors.h"
#include "platform/zip_archive.h"

namespace korvant::platform {

std::uint32_t WriteFolderArchive(std::string_view folder, std::string_view archive,
                                 std::string* unreadable) {
  const std::filesystem::path hostFolder = HostPath(folder);
  const ZipOutcome outcome = WriteFolderZipArchive(hostFolder, HostPath(archive));
  if (outcome.Written()) return kErrorSuccess;
  if (unreadable != nullptr) *unreadable = WindowsNameBelow(outcome.unreadable, hostFolder);
  // A Windows code in the outcome comes first, then an errno value; a failure that carries neither
  // still gets a nonzero code.
  if (outcome.fileError != 0) return outcome.fileError;
  if (outcome.systemError != 0) return WindowsErrorFromErrno(outcome.systemError);
  return kErrorInvalidFunction;
}

std::optional<std::vector<ArchiveEntry>> FolderArchiveEntries(std::string_view folder) {
  return ListFolderZipEntries(HostPath(folder));
}

std::optional<std::vector<ArchiveEntry>> ArchiveEntries(std::string_view archive) {
  return ReadZipEntries(HostPath(archive));
}

}  // namespace korvant::platform
