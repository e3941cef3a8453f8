/*
 * Appends lines to a file and folds multi-line text into one line.
 */
#include "record.h"

namespace korvant::driver {

Record::Record(const std::string& path) : out_(path, std::ios::binary | std::ios::app) {}

void Record::Line(const std::string& line) {
  out_ << line << '\n';
  out_.flush();
}

std::string OneLine(const std::string& text) {
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only the CR of a pair is dropped; a lone CR stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    line += text[i] == '\n' ? std::string("\\n") : std::string(1, text[i]);
  }
  return line;
}

}  // namespace korvant::driver
