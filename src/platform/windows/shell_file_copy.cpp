#include "platform/shell_file_copy.h"

#include <windows.h>
// The shell's declarations build on windows.h.
#include <shellapi.h>

#include <string>

#include "platform/windows/com_scope.h"
#include "platform/windows/owner_window.h"
#include "platform/windows/shell_copy_result.h"
#include "platform/windows_errors.h"
#include "shared/fixed_text.h"

namespace korvant::platform {
namespace {

// The shell takes lists of paths, each ended by a NUL and the list by one more.
std::string PathList(std::string_view path) {
  std::string list(path);
  list.append(2, '\0');
  return list;
}

bool Exists(const std::string& path) {
  return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

CopySource SourceOf(std::string_view source) {
  const auto separator = source.find_last_of("\\/");
  const std::string_view name =
      separator == std::string_view::npos ? source : source.substr(separator + 1);
  if (separator != std::string_view::npos && separator > 0) {
    std::string folder(source.substr(0, separator));
    if (folder.size() == 2 && folder[1] == ':') folder += '\\';  // "C:" alone is a current folder
    if (!Exists(folder)) return CopySource::kFolderMissing;
  }
  if (name.find_first_of("*?") != std::string_view::npos) return CopySource::kPresent;
  return Exists(std::string(source)) ? CopySource::kPresent : CopySource::kNameMissing;
}

std::uint32_t CreateFolder(const std::string& path) {
  if (::CreateDirectoryA(path.c_str(), nullptr)) return kErrorSuccess;
  const DWORD error = ::GetLastError();
  if (error != kErrorPathNotFound) return error;
  // The folder above is missing too: make it first, then this one.
  const auto separator = path.find_last_of("\\/");
  if (separator == std::string::npos || separator == 0) return error;
  const std::string parent = path.substr(0, separator);
  if (parent.size() == 2 && parent[1] == ':') return error;  // a drive that is not there
  const std::uint32_t made = CreateFolder(parent);
  if (made != kErrorSuccess && made != kErrorAlreadyExists) return made;
  return ::CreateDirectoryA(path.c_str(), nullptr) ? kErrorSuccess : ::GetLastError();
}

}  // namespace

int ShellFileCopy(std::string_view source, std::string_view destination, std::uint32_t flags) {
  const std::string_view from = ClipBlanks(source);
  const std::string_view to = ClipBlanks(destination);
  if (from.empty() || to.empty()) return static_cast<int>(kErrorInvalidParameter);
  // A wildcard in a folder that is not there matches nothing, and some shells call copying
  // nothing a success: the missing folder is reported instead.
  if (const CopySource found = SourceOf(from); found == CopySource::kFolderMissing) {
    return static_cast<int>(kErrorPathNotFound);
  }
  const std::string fromList = PathList(from);
  const std::string toList = PathList(to);
  SHFILEOPSTRUCTA operation{};
  operation.hwnd = OwnerWindow();
  operation.wFunc = FO_COPY;
  operation.pFrom = fromList.c_str();
  operation.pTo = toList.c_str();
  operation.fFlags = static_cast<FILEOP_FLAGS>(flags);
  const ComScope com;
  const int result = ::SHFileOperationA(&operation);
  const bool aborted = operation.fAnyOperationsAborted != FALSE;
  return static_cast<int>(WindowsErrorOfShellResult(
      result, aborted, result == 0 ? CopySource::kPresent : SourceOf(from)));
}

int ShellCreateFolder(std::string_view path) {
  const std::string folder(ClipBlanks(path));
  if (folder.empty()) return static_cast<int>(kErrorInvalidParameter);
  if (Exists(folder)) return static_cast<int>(kErrorAlreadyExists);
  return static_cast<int>(CreateFolder(folder));
}

}  // namespace korvant::platform
