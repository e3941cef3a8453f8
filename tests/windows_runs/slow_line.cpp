/*
 * Starts a delay proxy on the Linux machine in front of the store and points KORVANT_STORE_HOST at
 * it until the object is destroyed. The constructor launches it in the background, then polls its
 * output file for the port. The store must outlive the object, as its address is read again at the
 * end.
 */
#include "slow_line.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/host.h"

namespace korvant::testing {
namespace {

namespace fs = std::filesystem;

std::string StorePort(const TestStore& store) {
  const std::string host = store.Value("KORVANT_STORE_HOST");
  // "db:5432" gives "5432"; without a colon, npos + 1 wraps to 0 and the whole value is returned.
  return host.substr(host.rfind(':') + 1);
}

// The port the proxy printed on its first line, once it has.
std::string ListeningPort(const fs::path& output) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream in(output);
    std::string line;
    // good() is false when getline met the end of the file before a newline, so a half-written
    // port is read again.
    if (std::getline(in, line) && line.rfind("port=", 0) == 0 && in.good()) return line.substr(5);
    ::Sleep(50);
  }
  throw std::runtime_error("the delay proxy did not start; see " + output.string());
}

}  // namespace

SlowLine::SlowLine(const TestStore& store, int oneWayDelayMs)
    : store_(store), folder_("/tmp/korvant-slow-line-" + std::to_string(::GetCurrentProcessId())) {
  fs::create_directories(LinuxPath(folder_));
  // It ends by itself after ten minutes should this test be cut off before it is stopped.
  const std::string start = "'" KORVANT_HOST_DELAY_PROXY "' " + StorePort(store) + " " +
                            std::to_string(oneWayDelayMs) + " 600 </dev/null >'" + folder_ +
                            "/out' 2>'" + folder_ + "/err' & echo $! >'" + folder_ + "/pid'";
  if (RunLinuxShell(start) != 0) {
    Stop();
    throw std::runtime_error("cannot start the delay proxy");
  }
  try {
    SetEnvironment("KORVANT_STORE_HOST", "127.0.0.1:" + ListeningPort(LinuxPath(folder_ + "/out")));
  } catch (...) {
    // No destructor runs after a throwing constructor, so the proxy is stopped here.
    Stop();
    throw;
  }
}

SlowLine::~SlowLine() {
  SetEnvironment("KORVANT_STORE_HOST", store_.Value("KORVANT_STORE_HOST"));
  Stop();
}

void SlowLine::Stop() {
  RunLinuxShell("kill \"$(cat '" + folder_ + "/pid' 2>/dev/null)\" 2>/dev/null; rm -rf '" +
                folder_ + "'");
}

}  // namespace korvant::testing
