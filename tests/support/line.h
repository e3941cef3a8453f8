#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/test_store.h"

namespace korvant::testing {

// What the line between the workstation and the store is like (tools/line's relay), said in one
// breath: LineShape().Delay(40).Up("5M").At("up:20000000:cut").
struct LineShape {
  LineShape& Delay(int ms) {
    oneWayDelayMs = ms;
    return *this;
  }
  LineShape& Up(std::string rate) {
    rateUp = std::move(rate);
    return *this;
  }
  LineShape& Down(std::string rate) {
    rateDown = std::move(rate);
    return *this;
  }
  LineShape& At(std::string event) {
    events.push_back(std::move(event));
    return *this;
  }

  int oneWayDelayMs = 0;
  // The most it carries towards the store and back: "5M", "512k", "20mbit"; empty: no limit. A
  // test that needs a transfer to last takes the time from here, never from the machine.
  std::string rateUp{};
  std::string rateDown{};
  // Faults on cue, once a direction's bytes pass a mark: "up:20000000:cut", "down:1000000:freeze",
  // "up:5000000:outage=3" (see the relay's usage).
  std::vector<std::string> events{};
};

// The line, for as long as this lives: a relay of the Linux machine (where the store runs) between
// the program and the store, which the program is pointed at. Starting it fails the test with a
// message when the relay does not come up.
class Line {
 public:
  Line(const TestStore& store, const LineShape& shape);
  ~Line();
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  // Nothing passes until Thaw; connections stay open.
  void Freeze() const { Signal("USR1"); }
  // Ends a freeze or an outage.
  void Thaw() const { Signal("USR2"); }
  // Resets every open connection; new ones pass as before.
  void Cut() const { Signal("HUP"); }
  // What happened to the line so far, in order: "cut", "freeze", "thaw", "outage", "back".
  std::vector<std::string> Happened() const;
  // The store's address through the line ("127.0.0.1:<port>").
  const std::string& Address() const { return address_; }

 private:
  void Signal(const std::string& name) const;
  void Stop();

  const TestStore& store_;
  std::string folder_;  // on the Linux machine: the relay's output and process id
  std::string address_;
};

// While it lives: each time the line freezes on cue ("down:5000000:freeze"), the store ends every
// open session (its session processes killed, as when it restarts) and the line thaws, so the
// workstation sees the store close its connection at that byte. Gives up after two minutes.
class StoreEndsSessionsAtFreezes {
 public:
  StoreEndsSessionsAtFreezes(const TestStore& store, const Line& line);
  ~StoreEndsSessionsAtFreezes();
  StoreEndsSessionsAtFreezes(const StoreEndsSessionsAtFreezes&) = delete;
  StoreEndsSessionsAtFreezes& operator=(const StoreEndsSessionsAtFreezes&) = delete;
  // How often it has done so.
  int Ended() const { return ended_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> ended_{0};
  std::thread thread_;
};

// The connect and stall limits of the transfers that start while it lives (in the builds with the
// store overrides), so a test of a frozen line waits seconds instead of minutes. The number of
// attempts stays the program's.
class ShortTimeLimits {
 public:
  ShortTimeLimits(std::chrono::seconds connect, std::chrono::seconds stall);
  ~ShortTimeLimits();
  ShortTimeLimits(const ShortTimeLimits&) = delete;
  ShortTimeLimits& operator=(const ShortTimeLimits&) = delete;
};

}  // namespace korvant::testing
