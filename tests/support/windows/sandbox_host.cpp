#include "platform/windows/wide_path.h"
#include "support/host.h"
#include "support/sandbox.h"

namespace korvant::testing {

namespace fs = std::filesystem;

namespace {

// Where the program and the tests put things outside the sandbox on Windows.
const fs::path kSharedFolders[] = {"C:\\", "C:\\Users\\Public\\Desktop"};

std::set<fs::path> Entries(const fs::path& folder) {
  std::set<fs::path> entries;
  std::error_code ignored;
  for (auto it = fs::directory_iterator(folder, ignored); it != fs::directory_iterator();
       it.increment(ignored)) {
    entries.insert(it->path());
  }
  return entries;
}

}  // namespace

Sandbox::Sandbox() {
  root_ = MakeTemporaryFolder();
  fs::create_directories(Drives());
  for (const fs::path& folder : kSharedFolders) sharedBefore_[folder] = Entries(folder);
  EnterWorkFolder();
}

Sandbox::~Sandbox() {
  LeaveWorkFolder();
  for (const auto& [folder, before] : sharedBefore_) {
    for (const fs::path& entry : Entries(folder)) {
      if (before.count(entry) == 0) RemoveTree(entry);
    }
  }
  RemoveTree(root_);
}

fs::path Sandbox::Host(std::string_view windowsPath) const {
  // Read as the program's ANSI calls read it: "\xEB" and "\x80" name "ë" and "€".
  return platform::WidePath(windowsPath);
}

}  // namespace korvant::testing
