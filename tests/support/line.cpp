/*
 * Puts a relay process between the program and the store and points the program at it through
 * KORVANT_STORE_HOST. The relay is started by a shell command and leaves its output and process id
 * in a folder of its own; waiting for the port, listing the events, signalling and stopping all
 * work through those files. A second class runs a thread that answers each freeze in that output
 * by ending the store's sessions and thawing the line.
 */
#include "support/line.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/host.h"

namespace korvant::testing {
namespace {

namespace fs = std::filesystem;

// Takes what follows the last colon: "localhost:7000" gives "7000". Without a colon, npos + 1
// wraps to 0 and the whole value comes back.
std::string StorePort(const TestStore& store) {
  const std::string host = store.Value("KORVANT_STORE_HOST");
  return host.substr(host.rfind(':') + 1);
}

// Single quotes keep the shell from reading anything inside. A quote in the text closes the word,
// adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellWord(const std::string& text) {
  std::string word = "'";
  for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// The port the relay printed on its first line, once it has (at most 20 s).
std::string ListeningPort(const fs::path& output) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(output);
    std::string line;
    // A line read up to the end of the file without its newline leaves the stream not good, so a
    // half-written port number is not taken; the next round opens the file afresh.
    if (std::getline(in, line) && line.rfind("port=", 0) == 0 && in.good()) return line.substr(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("the line relay did not start; see " + output.string());
}

// A name no other line of this or another test program has.
std::string UniqueName() {
  // The clock tells programs apart, the counter the lines within one program.
  static int counter = 0;
  return std::to_string(std::chrono::system_clock::now().time_since_epoch().count()) + "-" +
         std::to_string(++counter);
}

}  // namespace

Line::Line(const TestStore& store, const LineShape& shape)
    : store_(store), folder_("/tmp/korvant-line-" + UniqueName()) {
  std::string options;
  if (!shape.rateUp.empty()) options += " --rate-up " + ShellWord(shape.rateUp);
  if (!shape.rateDown.empty()) options += " --rate-down " + ShellWord(shape.rateDown);
  for (const std::string& event : shape.events) options += " --at " + ShellWord(event);
  // It ends by itself after ten minutes should this test be cut off before it is stopped.
  const std::string start =
      "mkdir -p " + ShellWord(folder_) + " && { " + ShellWord(KORVANT_LINE_RELAY) + " " +
      StorePort(store) + " " + std::to_string(shape.oneWayDelayMs) + " 600" + options +
      " </dev/null >" + ShellWord(folder_ + "/out") + " 2>" + ShellWord(folder_ + "/err") +
      " & echo $! >" + ShellWord(folder_ + "/pid") + "; }";
  // The relay runs in the background, so success here means only that its folder and pid file were
  // written. Whether it came up shows in ListeningPort.
  if (RunLinuxShell(start) != 0) {
    Stop();
    throw std::runtime_error("cannot start the line relay");
  }
  try {
    address_ = "127.0.0.1:" + ListeningPort(LinuxPath(folder_ + "/out"));
  } catch (...) {
    // No destructor runs when a constructor throws, so the relay and its folder are cleared away
    // here.
    Stop();
    throw;
  }
  // Comes last, so that a failed start leaves the environment as it was.
  SetEnvironment("KORVANT_STORE_HOST", address_);
}

Line::~Line() {
  SetEnvironment("KORVANT_STORE_HOST", store_.Value("KORVANT_STORE_HOST"));
  Stop();
}

std::vector<std::string> Line::Happened() const {
  std::vector<std::string> happened;
  std::ifstream in(LinuxPath(folder_ + "/out"));
  std::string line;
  std::getline(in, line);  // the port
  while (std::getline(in, line)) happened.push_back(line);
  return happened;
}

void Line::Signal(const std::string& name) const {
  RunLinuxShell("kill -" + name + " \"$(cat " + ShellWord(folder_ + "/pid") + ")\"");
}

void Line::Stop() {
  RunLinuxShell("kill \"$(cat " + ShellWord(folder_ + "/pid") +
                " 2>/dev/null)\" 2>/dev/null; rm -rf " + ShellWord(folder_));
}

// The thread starts during construction and uses stop_ and ended_ at once, so both must stay
// declared before thread_.
StoreEndsSessionsAtFreezes::StoreEndsSessionsAtFreezes(const TestStore& store, const Line& line)
    : thread_([this, &store, &line] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!stop_ && std::chrono::steady_clock::now() < deadline) {
          int freezes = 0;
          for (const std::string& happened : line.Happened()) freezes += happened == "freeze";
          // ended_ counts the freezes already dealt with: two "freeze" lines and ended_ at 1 mean
          // one is waiting. The sessions end before the thaw, while the line still holds the
          // traffic back.
          if (freezes > ended_) {
            store.Disconnect();
            line.Thaw();
            ++ended_;
          } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }
      }) {}

StoreEndsSessionsAtFreezes::~StoreEndsSessionsAtFreezes() {
  stop_ = true;
  // The thread uses this object, the store and the line, so all three must live until it has
  // finished.
  thread_.join();
}

ShortTimeLimits::ShortTimeLimits(std::chrono::seconds connect, std::chrono::seconds stall) {
  SetEnvironment("KORVANT_CONNECT_TIMEOUT", std::to_string(connect.count()));
  SetEnvironment("KORVANT_STALL_TIMEOUT", std::to_string(stall.count()));
}

ShortTimeLimits::~ShortTimeLimits() {
  UnsetEnvironment("KORVANT_CONNECT_TIMEOUT");
  UnsetEnvironment("KORVANT_STALL_TIMEOUT");
}

}  // namespace korvant::testing
