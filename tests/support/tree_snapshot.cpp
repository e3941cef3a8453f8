/*
 * Maps each path below a folder to a text of its mode, kind and content, so comparing two maps
 * shows what was added, removed or changed.
 */
#include "support/tree_snapshot.h"

#include "support/sandbox.h"

namespace korvant::testing {

namespace fs = std::filesystem;

TreeSnapshot SnapshotTree(const fs::path& folder) {
  TreeSnapshot snapshot;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string relative = fs::relative(entry.path(), folder).string();
    const auto perms = static_cast<unsigned>(entry.symlink_status().permissions());
    std::string value = "mode " + std::to_string(perms) + " ";
    // Links are tested first, because the two checks below follow a link and would describe its
    // target.
    if (entry.is_symlink()) {
      value += "link " + fs::read_symlink(entry.path()).string();  // its target is not ours
    } else if (entry.is_regular_file()) {
      value += "file " + Sandbox::ReadFile(entry.path());
    } else if (entry.is_directory()) {
      value += "folder";
    } else {
      value += "other";
    }
    snapshot[relative] = value;
  }
  return snapshot;
}

}  // namespace korvant::testing
