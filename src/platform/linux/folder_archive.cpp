#include "platform/folder_archive.h"

#include <filesystem>

#include "platform/linux/drive_mapping.h"
#include "platform/linux/windows_error_from_errno.h"
#include "platform/windows_errors.h"
#include "platform/zip_archive.h"

namespace korvant::platform {

std::uint32_t WriteFolderArchive(std::string_view folder, std::string_view archive) {
  const std::filesystem::path hostFolder = HostPath(folder);
  std::error_code error;
  if (!std::filesystem::is_directory(hostFolder, error)) return kErrorPathNotFound;
  const ZipOutcome outcome = WriteZipArchive(FolderItemsInWindowsOrder(hostFolder),
                                             HostPath(archive), ZipCompression::kStore, true);
  if (outcome.Written()) return kErrorSuccess;
  if (outcome.fileError != 0) return outcome.fileError;
  if (outcome.systemError != 0) return WindowsErrorFromErrno(outcome.systemError);
  return kErrorInvalidFunction;
}

}  // namespace korvant::platform
