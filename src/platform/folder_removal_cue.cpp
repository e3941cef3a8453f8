/*
 * Keeps one process-wide callback, which the first function replaces and the second runs unless it
 * is empty.
 */
#include "platform/folder_removal_cue.h"

#include <utility>

namespace korvant::platform {
namespace {

std::function<void()>& Cue() {
  static std::function<void()> cue;
  return cue;
}

}  // namespace

void SetFolderListedCue(std::function<void()> cue) {
  Cue() = std::move(cue);
}

void RunFolderListedCue() {
  if (Cue()) Cue()();
}

}  // namespace korvant::platform
