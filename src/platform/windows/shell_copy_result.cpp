#include "platform/windows/shell_copy_result.h"

#include <algorithm>
#include <array>

#include "platform/windows_errors.h"

namespace korvant::platform {
namespace {

// Windows codes beyond the ones the rest of the layer reports.
constexpr std::uint32_t kErrorCannotMake = 82;
constexpr std::uint32_t kErrorFileTooLarge = 223;
constexpr std::uint32_t kErrorCancelled = 1223;

// The shell's own results, as its documentation lists them.
constexpr int kDeInvalidFiles = 0x7C;
constexpr int kUnknownPathError = 0x402;  // before Windows Vista: an invalid source or destination
constexpr int kErrorOnDestination = 0x10000;

struct ShellResult {
  int shell;
  std::uint32_t windows;
};

constexpr std::array kShellResults = {
    ShellResult{0x71, kErrorInvalidParameter},    // DE_SAMEFILE: source and destination the same
    ShellResult{0x72, kErrorInvalidParameter},    // DE_MANYSRC1DEST
    ShellResult{0x73, kErrorInvalidParameter},    // DE_DIFFDIR
    ShellResult{0x74, kErrorAccessDenied},        // DE_ROOTDIR
    ShellResult{0x75, kErrorCancelled},           // DE_OPCANCELLED
    ShellResult{0x76, kErrorInvalidParameter},    // DE_DESTSUBTREE: into the source itself
    ShellResult{0x78, kErrorAccessDenied},        // DE_ACCESSDENIEDSRC
    ShellResult{0x79, kErrorFilenameExcedRange},  // DE_PATHTOODEEP
    ShellResult{0x7A, kErrorInvalidParameter},    // DE_MANYDEST
    ShellResult{0x7D, kErrorInvalidParameter},    // DE_DESTSAMETREE
    ShellResult{0x7E, kErrorDirectory},     // DE_FLDDESTISFILE: a file holds the folder's name
    ShellResult{0x80, kErrorAccessDenied},  // DE_FILEDESTISFLD: a folder holds the file's name
    ShellResult{0x81, kErrorFilenameExcedRange},  // DE_FILENAMETOOLONG
    ShellResult{0x82, kErrorWriteProtect},        // DE_DEST_IS_CDROM
    ShellResult{0x83, kErrorWriteProtect},        // DE_DEST_IS_DVD
    ShellResult{0x84, kErrorWriteProtect},        // DE_DEST_IS_CDRECORD
    ShellResult{0x85, kErrorFileTooLarge},        // DE_FILE_TOO_LARGE
    ShellResult{0x86, kErrorAccessDenied},        // DE_SRC_IS_CDROM
    ShellResult{0x87, kErrorAccessDenied},        // DE_SRC_IS_DVD
    ShellResult{0x88, kErrorAccessDenied},        // DE_SRC_IS_CDRECORD
    ShellResult{0xB7, kErrorFilenameExcedRange},  // DE_ERROR_MAX: a path grew past MAX_PATH
};

std::uint32_t InvalidPath(CopySource source) {
  // The source is there, so the destination's path was the invalid one.
  return source == CopySource::kNameMissing ? kErrorFileNotFound : kErrorPathNotFound;
}

std::uint32_t Translate(int result, CopySource source) {
  if (result == kDeInvalidFiles || result == kUnknownPathError) return InvalidPath(source);
  const auto found =
      std::find_if(kShellResults.begin(), kShellResults.end(),
                   [result](const ShellResult& entry) { return entry.shell == result; });
  if (found != kShellResults.end()) return found->windows;
  return static_cast<std::uint32_t>(result);
}

}  // namespace

std::uint32_t WindowsErrorOfShellResult(int result, bool aborted, CopySource source) {
  if (result == 0) return aborted ? kErrorCancelled : kErrorSuccess;
  if (result >= kErrorOnDestination && result < 2 * kErrorOnDestination) {
    // "An error on the destination", alone or with the shell's value of what went wrong there.
    const int detail = result - kErrorOnDestination;
    return detail == 0 ? kErrorCannotMake : Translate(detail, source);
  }
  return Translate(result, source);
}

}  // namespace korvant::platform
