/*
 * Gives a test its own folder tree and points the program's drives and state folder into it
 * through the environment, then puts both variables back.
 */
#include <stdlib.h>

#include "platform/linux/drive_mapping.h"
#include "support/host.h"
#include "support/sandbox.h"

namespace korvant::testing {

namespace fs = std::filesystem;

Sandbox::Sandbox() {
  root_ = MakeTemporaryFolder();
  fs::create_directories(Drives());
  // Unset is remembered apart from empty, so that the destructor can unset the variable again.
  if (const char* drives = getenv("KORVANT_DRIVES")) {
    hadDrives_ = true;
    previousDrives_ = drives;
  }
  setenv("KORVANT_DRIVES", Drives().c_str(), 1);
  if (const char* state = getenv("XDG_STATE_HOME")) previousStateHome_ = state;
  setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
  EnterWorkFolder();
}

Sandbox::~Sandbox() {
  // Comes first because the work folder lies inside the tree removed at the end.
  LeaveWorkFolder();
  if (hadDrives_) {
    setenv("KORVANT_DRIVES", previousDrives_.c_str(), 1);
  } else {
    unsetenv("KORVANT_DRIVES");
  }
  if (previousStateHome_) {
    setenv("XDG_STATE_HOME", previousStateHome_->c_str(), 1);
  } else {
    unsetenv("XDG_STATE_HOME");
  }
  RemoveTree(root_);
}

fs::path Sandbox::Host(std::string_view windowsPath) const {
  return platform::HostPath(windowsPath);
}

}  // namespace korvant::testing
