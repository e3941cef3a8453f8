#pragma once

#include <cstdint>

namespace korvant {

// The libcurl debug events the transfer client traces, as DEBUGINFOMASK bits (bit n: info type
// n). The shipped program traces libcurl's texts and the protocol's headers, never the bytes of
// files, which would put the staged Connection.ini with its database settings and the archives
// before any listener on the debugger output in the session; builds with the environment
// overrides (tests, demo, benchmarks) trace every event.
std::int32_t TracedInfoTypes();

}  // namespace korvant
