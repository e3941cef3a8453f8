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

// Names that reach past MAX_PATH: an installation may hold deeper paths than the ANSI functions
// take.
std::uint32_t WriteFolderArchive(std::string_view folder, std::string_view archive,
                                 std::string* unreadable) {
  const std::filesystem::path hostFolder = LongWidePath(ClipBlanks(folder));
  const ZipOutcome outcome = WriteFolderZipArchive(hostFolder, LongWidePath(ClipBlanks(archive)));
  if (outcome.Written()) return kErrorSuccess;
  if (unreadable != nullptr) *unreadable = WindowsNameBelow(outcome.unreadable, hostFolder);
  if (outcome.fileError != 0) return outcome.fileError;
  if (outcome.systemError != 0) return WindowsErrorOfArchiveFailure(outcome.systemError);
  return kErrorInvalidFunction;
}

std::optional<std::vector<ArchiveEntry>> FolderArchiveEntries(std::string_view folder) {
  return ListFolderZipEntries(LongWidePath(ClipBlanks(folder)));
}

std::optional<std::vector<ArchiveEntry>> ArchiveEntries(std::string_view archive) {
  return ReadZipEntries(LongWidePath(ClipBlanks(archive)));
}

}  // namespace korvant::platform
