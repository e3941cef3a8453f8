#pragma once

#include <string>

#include "support/test_store.h"

namespace korvant::testing {

// A long line between the workstation and the store for as long as this lives: the benchmarks'
// delay proxy, a program of the Linux machine built beside these tests, relays every connection to
// the store and holds each byte `oneWayDelayMs` in each direction. The program is pointed at it.
class SlowLine {
 public:
  SlowLine(const TestStore& store, int oneWayDelayMs);
  ~SlowLine();
  SlowLine(const SlowLine&) = delete;
  SlowLine& operator=(const SlowLine&) = delete;

 private:
  // Ends the proxy and removes its folder.
  void Stop();

  const TestStore& store_;
  std::string folder_;  // on the Linux machine: the proxy's output and process id
};

}  // namespace korvant::testing
