/*
 * Limits the process's default DLL search to System32 from then on.
 */
#include "platform/library_search.h"

#include <windows.h>

namespace korvant::platform {

void LoadLibrariesFromSystemFolderOnly() {
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace korvant::platform
