#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace korvant::testing {

// A fresh folder for one test, deleted with everything in it when the test ends. It is also the
// program's current folder (<sandbox>/work). On Linux it serves as the drives folder
// (KORVANT_DRIVES), so "C:\X" of the program is <sandbox>/drives/C/X, and as the XDG state folder
// (XDG_STATE_HOME, <sandbox>/state), which holds the support log; on Windows "C:\X" is the
// real one, and what a test adds to the top of drive C: or the public desktop goes with the
// sandbox.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path Drives() const { return root_ / "drives"; }
  // Where a Windows path of the program lands on this host.
  std::filesystem::path Host(std::string_view windowsPath) const;

  // Writes a file (creating its folders) and returns its host path.
  std::filesystem::path WriteFile(std::string_view windowsPath, std::string_view content) const;
  static std::string ReadFile(const std::filesystem::path& path);

 private:
  // Makes <sandbox>/work the current folder, and the previous one current again.
  void EnterWorkFolder();
  void LeaveWorkFolder() const;
  // Removes a folder with everything in it, read-only parts included.
  static void RemoveTree(const std::filesystem::path& folder);

  std::filesystem::path root_;
  std::string previousDrives_;
  bool hadDrives_ = false;
  // On Linux the support log of the programs a test starts goes into <sandbox>/state.
  std::optional<std::string> previousStateHome_;
  std::filesystem::path previousDirectory_;
  // Folders shared with the rest of the machine, with the entries they held before the test.
  std::map<std::filesystem::path, std::set<std::filesystem::path>> sharedBefore_;
};

// The folder the project's programs are built into (KorvantUploader, Powershell, helpers).
std::filesystem::path BuiltProgramsFolder();

}  // namespace korvant::testing
