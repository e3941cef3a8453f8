#include "platform/folder_archive.h"

#include <errno.h>
#include <windows.h>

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

}  // namespace

std::uint32_t WriteFolderArchive(std::string_view folder, std::string_view archive) {
  const std::filesystem::path hostFolder = WidePath(ClipBlanks(folder));
  const DWORD attributes = ::GetFileAttributesW(hostFolder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return kErrorPathNotFound;
  }
  const ZipOutcome outcome =
      WriteZipArchive(FolderItemsInWindowsOrder(hostFolder), WidePath(ClipBlanks(archive)),
                      ZipCompression::kStore, true);
  if (outcome.Written()) return kErrorSuccess;
  if (outcome.fileError != 0) return outcome.fileError;
  if (outcome.systemError != 0) return WindowsErrorOfArchiveFailure(outcome.systemError);
  return kErrorInvalidFunction;
}

}  // namespace korvant::platform
