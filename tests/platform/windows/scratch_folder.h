#pragma once

#include <string>
#include <string_view>

namespace korvant::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
// Paths are Windows paths in the ANSI code page.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Path() const { return path_; }
  // `relative` below the folder, with "\" between the parts.
  std::string At(std::string_view relative) const { return path_ + "\\" + std::string(relative); }
  // True when a file name with a Windows-1252 letter can be made here. Windows always can; Wine
  // only when it runs with a UTF-8 locale (LANG=C.UTF-8), else it has no host name for "ë".
  bool HoldsWindows1252Names() const;
  // Writes a file, making its folders.
  std::string Write(std::string_view relative, std::string_view content) const;
  // The same through names past MAX_PATH (260), which the C runtime and the ANSI functions refuse.
  std::string WriteDeep(std::string_view relative, std::string_view content) const;

 private:
  std::string path_;
};

std::string ReadWholeFile(const std::string& path);
// The folder of the running test program, where CMake puts the probe program too.
std::string OwnFolder();

}  // namespace korvant::testing
