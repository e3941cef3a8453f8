/*
 * Handles the sandbox's work folder, its files and the removal of its tree. The current folder
 * belongs to the whole process, so sandboxes that overlap in time would move each other's.
 */
#include "support/sandbox.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvant::testing {

namespace fs = std::filesystem;

void Sandbox::EnterWorkFolder() {
  // The program reads and writes ".\KorvantUploader.INI" in the current folder.
  previousDirectory_ = fs::current_path();
  fs::create_directories(root_ / "work");
  fs::current_path(root_ / "work");
}

void Sandbox::LeaveWorkFolder() const {
  std::error_code ignored;
  // The error code keeps an exception from leaving the destructor that calls this.
  fs::current_path(previousDirectory_, ignored);
}

void Sandbox::RemoveTree(const fs::path& folder) {
  std::error_code ignored;
  // Tests make folders read-only to provoke failures; give the owner access back before removal.
  for (auto it = fs::recursive_directory_iterator(folder, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // The iterator enters a folder only on the next increment, so access has to be given before
    // that.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(folder, ignored);
}

fs::path Sandbox::WriteFile(std::string_view windowsPath, std::string_view content) const {
  const fs::path path = Host(windowsPath);
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return path;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string Sandbox::ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

fs::path BuiltProgramsFolder() {
  if (const char* bin = getenv("KORVANT_TEST_BIN")) return bin;
  // A living Sandbox has changed the current folder to its work folder, so without the variable
  // the answer depends on when this is called.
  return fs::current_path();
}

}  // namespace korvant::testing
