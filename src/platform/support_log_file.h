#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/append_only_file.h"

namespace korvant::platform {

// A log file that never grows past its limit: a line that would take it past is written to a
// fresh file, after the current one became <name>.1<ext>, the older ones <name>.2<ext> and so on;
// the oldest beyond `kept` goes.
class SupportLogFile {
 public:
  SupportLogFile(std::filesystem::path file, std::uint64_t limit, int kept)
      : file_(std::move(file)), limit_(limit), kept_(kept) {}

  // Appends `text` (whole lines); false when the log cannot be written.
  bool Write(std::string_view text);
  const std::filesystem::path& Path() const { return file_; }
  // The n-th older file, n from 1.
  std::filesystem::path OlderFile(int n) const;

 private:
  void Rotate();

  std::filesystem::path file_;
  std::uint64_t limit_;
  int kept_;
  AppendOnlyFile open_;
};

}  // namespace korvant::platform
