#include "platform/library_search.h"

namespace korvant::platform {

// The dynamic loader here never looks in the program's or the current folder unless told to.
void LoadLibrariesFromSystemFolderOnly() {}

}  // namespace korvant::platform
