#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvant::platform {

// A file the program is about to run, copy or open, held open for reading from the moment it is
// checked until the program that runs or copies it has it. On Windows nobody may write, rename or
// delete the file meanwhile (it is shared for reading only), so what was checked is what is used;
// this host's own share rules cannot promise that where it has none. A link (symbolic link,
// junction, any reparse point) is not held: it is no file of the program's folder.
class HeldFile {
 public:
  HeldFile() = default;
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  HeldFile(HeldFile&& other) noexcept;
  HeldFile& operator=(HeldFile&& other) noexcept;

  // Holds the file; 0, or the Windows error code: 2 when it is missing, 5 for a folder or a link,
  // 32 when someone else has it open for writing.
  std::uint32_t Hold(std::string_view path);
  void Release();
  bool Held() const { return native_ != kNone; }

  // The file's size in bytes, or -1.
  std::int64_t Size() const;
  // Up to `count` bytes from `offset` into `buffer`: the bytes read (0 at the end), or -1.
  std::int64_t ReadAt(std::int64_t offset, void* buffer, std::size_t count) const;

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t native_ = kNone;  // the host's file descriptor or handle
};

}  // namespace korvant::platform
