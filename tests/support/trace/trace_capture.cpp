/*
 * Notes the length of the debugger output at construction and treats what follows as its own. Each
 * query reads the output anew, so later calls also see newer lines.
 */
#include "trace_capture.h"

#include <algorithm>
#include <sstream>

namespace korvant::testing {

TraceCapture::TraceCapture() : start_(DebugOutputSoFar().size()) {}

std::vector<std::string> TraceCapture::Lines() const {
  // The output must not have become shorter than start_, or substr throws.
  const std::string text = DebugOutputSoFar().substr(start_);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool TraceCapture::Contains(const std::string& line) const {
  const auto lines = Lines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool TraceCapture::AnyStartsWith(const std::string& prefix) const {
  const auto lines = Lines();
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

}  // namespace korvant::testing
