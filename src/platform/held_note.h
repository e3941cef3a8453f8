#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvant::platform {

// A small note of a run at a fixed path of the program's folder, held from its writing until it
// is removed or the run ends: opened as itself, never through a link, and while one run holds it
// another cannot write it (Windows: shared for reading only; Linux: an exclusive flock, which the
// other run's note honours), so a run never removes or overwrites a note another run wrote.
class HeldNote {
 public:
  HeldNote() = default;
  ~HeldNote();
  HeldNote(const HeldNote&) = delete;
  HeldNote& operator=(const HeldNote&) = delete;

  // Writes `text` as the note's whole content, making the file when missing, and holds it. False
  // when the name is a link, a folder or anything but a plain file, or another run holds it.
  bool Write(std::string_view path, std::string_view text);
  // Removes the note held and lets it go; nothing when none is held.
  void Remove();
  // Lets the note go and leaves it where it is (for the next run to read).
  void LetGo();
  bool Held() const { return native_ != kNone; }

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t native_ = kNone;  // the host's handle or descriptor
  std::string path_;              // where it was written, as the host names it
};

// The first `limit` bytes of the note at `path`, read without following a link; nothing when there
// is no plain file there.
std::optional<std::string> ReadNote(std::string_view path, std::size_t limit);

}  // namespace korvant::platform
