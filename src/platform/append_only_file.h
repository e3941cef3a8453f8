#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace korvant::platform {

// A file that is only ever appended to, readable and writable by its owner only where the host
// has such rights. A link at its name is refused, never followed. Others may read, append to and
// rename it while it is open.
class AppendOnlyFile {
 public:
  AppendOnlyFile() = default;
  ~AppendOnlyFile();
  AppendOnlyFile(const AppendOnlyFile&) = delete;
  AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;

  // Opens the file at its end, creating it when missing.
  bool Open(const std::filesystem::path& file);
  bool IsOpen() const { return native_ != kClosed; }
  // Writes all of `text` at the end in one call; false when it could not.
  bool Append(std::string_view text);
  // The file's size now, what others appended included; 0 when it cannot be read.
  std::uint64_t Size() const;
  void Close();

 private:
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t native_ = kClosed;  // the host's file descriptor or handle
};

}  // namespace korvant::platform
