#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/utime.h>

#include "platform/windows/wide_path.h"
#include "powershell/powershell_host.h"

// Windows: paths are native; they only change from the ANSI code page to the wide functions'.

namespace korvant::powershell {
namespace fs = std::filesystem;

fs::path HostPath(std::string_view windowsPath) {
  return platform::WidePath(windowsPath);
}

int CreateEntryFile(const fs::path& file) {
  // Binary, or the runtime would add a carriage return before every line feed.
  return ::_wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}

void SetEntryFileTime(int descriptor, std::time_t modified) {
  struct _utimbuf times = {modified, modified};
  ::_futime(descriptor, &times);
}

}  // namespace korvant::powershell
