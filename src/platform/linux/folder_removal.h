#pragma once

namespace korvant::platform {

// Removes everything inside the folder open as `folder`, relative to it: an entry is unlinked
// without following it, and only what opens as a folder without following a link is descended
// into, so an entry that becomes a link after the listing goes itself and what it leads to stays.
// False when anything stays.
bool RemoveInsideFolder(int folder);

// Removes the folder `name` of the folder open as `parent` with all it holds; a link there is
// refused (false), never followed.
bool RemoveFolderAt(int parent, const char* name);

}  // namespace korvant::platform
