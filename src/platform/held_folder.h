#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvant::platform {

// A folder of the program's own ("C:\Korvant", its staging folder), held open from the moment it is
// checked until the program is done with it, so that its path keeps naming the folder that was
// checked: on a shared workstation anyone may rename a folder there and put a link to another one
// in its place. While it is held:
// - on Windows nobody may rename, remove or replace it (it is held without delete sharing, and
//   Windows refuses to rename a folder that holds one held open), so every path into it reaches it;
// - on Linux, which has no share modes, the program's own paths into it are resolved through the
//   held descriptor, wherever the folder has gone meanwhile; other programs the program starts
//   still go by its name.
// A link (symbolic link, junction, any reparse point) is never held: it is no folder of ours.
class HeldFolder {
 public:
  HeldFolder() = default;
  ~HeldFolder();
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  HeldFolder(HeldFolder&& other) noexcept;
  HeldFolder& operator=(HeldFolder&& other) noexcept;

  // Holds the folder at `path` (its last name not followed if it is a link), made first when
  // `make` and missing; 0, or the Windows error code: 2 when it is missing, 5 for a link, 267 for a
  // file.
  std::uint32_t Hold(std::string_view path, bool make = false);
  // Holds the folder `name` of the held folder `parent`, made first when `make` and missing.
  std::uint32_t HoldChild(const HeldFolder& parent, std::string_view name, bool make);
  void Release();
  bool Held() const { return native_ != kNone; }
  const std::string& Path() const { return path_; }

  // Removes everything inside the folder, the folder itself kept. Links inside are removed
  // themselves, never followed, whatever becomes a link while it runs. False when anything stays.
  bool RemoveContents() const;
  // Lets the folder go and removes it if it is empty; false when it stays. The folder it is held
  // in should still be held, so its name there is still in the program's folder.
  bool RemoveIfEmpty();

 private:
  std::uint32_t HoldAt(const std::string& windowsPath, bool make);  // this host's own

  static constexpr std::intptr_t kNone = -1;
  std::intptr_t native_ = kNone;  // the host's descriptor or handle
  std::string path_;              // the Windows path it was held by
};

// The path a folder is held by: without trailing blanks and separators (a drive's root keeps its
// own).
std::string HeldFolderPath(std::string_view path);

}  // namespace korvant::platform
