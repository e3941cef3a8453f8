/*
 * Reads the start of a note through a short-lived HeldFile, so its refusals apply here, and cuts
 * the buffer to the bytes read.
 */
#include "platform/held_file.h"
#include "platform/held_note.h"

namespace korvant::platform {

std::optional<std::string> ReadNote(std::string_view path, std::size_t limit) {
  HeldFile file;
  if (file.Hold(path) != 0) return std::nullopt;
  std::string text(limit, '\0');
  const std::int64_t read = file.ReadAt(0, text.data(), text.size());
  if (read < 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(read));
  return text;
}

}  // namespace korvant::platform
