/*
 * Appends text to a log file opened on first use, moving it aside when a write would exceed the
 * limit.
 */
#include "platform/support_log_file.h"

#include <string>
#include <system_error>

namespace korvant::platform {

namespace fs = std::filesystem;

fs::path SupportLogFile::OlderFile(int n) const {
  fs::path older = file_;
  older.replace_filename(file_.stem().string() + "." + std::to_string(n) +
                         file_.extension().string());
  return older;
}

bool SupportLogFile::Write(std::string_view text) {
  if (!open_.IsOpen() && !open_.Open(file_)) return false;
  const std::uint64_t size = open_.Size();
  // An empty file is never rotated, so text longer than the whole limit is still written.
  if (size > 0 && size + text.size() > limit_) {
    Rotate();
    if (!open_.Open(file_)) return false;
  }
  return open_.Append(text);
}

void SupportLogFile::Rotate() {
  open_.Close();
  // Whatever cannot be moved stays; the log goes on in the file it has.
  std::error_code ignored;
  fs::remove(OlderFile(kept_), ignored);
  // Runs from the oldest down to free each target name: with kept_ 3, .1 moves to .2 after .2
  // moved to .3.
  for (int n = kept_ - 1; n >= 1; --n) fs::rename(OlderFile(n), OlderFile(n + 1), ignored);
  if (kept_ >= 1) fs::rename(file_, OlderFile(1), ignored);
}

}  // namespace korvant::platform
