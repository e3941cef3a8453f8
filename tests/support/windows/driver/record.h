#pragma once

#include <fstream>
#include <string>

namespace korvant::driver {

// What the driver saw and did, one plain line each, in order; flushed per line so a run that is
// cut off still leaves everything up to that point.
class Record {
 public:
  explicit Record(const std::string& path);
  void Line(const std::string& line);

 private:
  std::ofstream out_;
};

// A window's text as one line: CR LF (and a lone LF) shown as "\n".
std::string OneLine(const std::string& text);

}  // namespace korvant::driver
