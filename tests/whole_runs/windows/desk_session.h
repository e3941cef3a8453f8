#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace korvant::testing {

// One run of the program with the window driver at the desk: the driver starts it with `orders`
// (its command-line options) and records what it saw. Returns the record's lines; the driver's
// own time limit bounds the run, and the wait for the driver is bounded beyond that.
std::vector<std::string> RunAtTheDesk(const std::vector<std::string>& orders,
                                      const std::vector<std::string>& programArguments,
                                      const std::filesystem::path& record);

// "C:\Korvant\Tarvo.connect" and any other ".connect" file opens with the driver's recorder, which
// appends "opened <file>" to `record`, for as long as this lives.
class ConnectionFileRecorder {
 public:
  explicit ConnectionFileRecorder(const std::filesystem::path& record);
  ~ConnectionFileRecorder();
  ConnectionFileRecorder(const ConnectionFileRecorder&) = delete;
  ConnectionFileRecorder& operator=(const ConnectionFileRecorder&) = delete;
};

// Lines of a text file.
std::vector<std::string> Lines(const std::filesystem::path& file);

}  // namespace korvant::testing
