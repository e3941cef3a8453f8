#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "trace_capture.h"

namespace korvant::testing {
namespace {

namespace fs = std::filesystem;

// On Linux the program writes its debugger output to the file KORVANT_DEBUG_OUTPUT names.
struct TraceFile {
  fs::path path;
  TraceFile() {
    path = fs::temp_directory_path() / ("korvant-trace-" + std::to_string(getpid()) + ".log");
    fs::remove(path);
    setenv("KORVANT_DEBUG_OUTPUT", path.c_str(), 1);
  }
  ~TraceFile() {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
};

const TraceFile& File() {
  static const TraceFile file;
  return file;
}

// Set before any test runs, so the program's first trace line already goes there.
const bool kTraceFileReady = (File(), true);

}  // namespace

std::string DebugOutputSoFar() {
  (void)kTraceFileReady;
  std::ifstream in(File().path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace korvant::testing
