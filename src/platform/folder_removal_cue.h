#pragma once

#include <functional>

namespace korvant::platform {

// Runs in every folder removal after a folder's entries are listed and before the first of them
// goes: the moment at which someone else may turn an entry into a link. Tests act there; the
// program sets nothing.
void SetFolderListedCue(std::function<void()> cue);
void RunFolderListedCue();

}  // namespace korvant::platform
