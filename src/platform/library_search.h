#pragma once

namespace korvant::platform {

// From here on the process loads DLLs from the system folder only, never from the program's own
// folder (a Downloads folder that others can write) or the current folder. Called first thing in
// the program; the DLLs that are not among Windows' known DLLs are imported late, so that they too
// are loaded only after this.
void LoadLibrariesFromSystemFolderOnly();

}  // namespace korvant::platform
