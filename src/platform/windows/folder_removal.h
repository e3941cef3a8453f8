#pragma once

#include <windows.h>

#include <string>

namespace korvant::platform {

// Removes everything inside the folder held open as `folder` (listed through that handle), whose
// wide path is `path`. Each entry is opened itself (a link never followed), checked by its handle,
// read-only cleared and deleted through that handle; a folder is emptied while held open without
// delete sharing, so its path stays its own. An entry that became a link after the listing goes
// itself, what it leads to stays. False when anything stays.
bool RemoveInsideFolder(HANDLE folder, const std::wstring& path);

// Opens a folder or file itself, never what a link leads to, for listing, reading and changing its
// attributes and for deletion; nobody else may delete or rename it while it is open.
HANDLE OpenEntryItself(const std::wstring& path, bool forDeletion);

// The attributes of the open entry, INVALID_FILE_ATTRIBUTES if they cannot be read.
DWORD AttributesOf(HANDLE entry);

// Clears the read-only attribute of the open entry whose attributes are `attributes`: read-only
// items go too, as the shell's delete without confirmation removes them.
void ClearReadOnly(HANDLE entry, DWORD attributes);

// Marks the open entry for deletion when its last handle closes; false if it cannot go (a folder
// that is not empty, a file somebody holds without delete sharing).
bool DeleteWhenClosed(HANDLE entry);

}  // namespace korvant::platform
