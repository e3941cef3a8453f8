/*
 * Creates expanded files and sets their times with POSIX calls.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/linux/drive_mapping.h"
#include "powershell/powershell_host.h"

// Linux: Windows paths go through the program's drive mapping.

namespace korvant::powershell {
namespace fs = std::filesystem;

fs::path HostPath(std::string_view windowsPath) {
  return platform::HostPath(windowsPath);
}

int CreateEntryFile(const fs::path& file) {
  // O_NOFOLLOW covers only the last component; links among the parent folders are still followed.
  return ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
}

void SetEntryFileTime(int descriptor, std::time_t modified) {
  // Access and modification time both get the entry's time, in whole seconds.
  const timespec times[2] = {{modified, 0}, {modified, 0}};
  ::futimens(descriptor, times);
}

}  // namespace korvant::powershell
