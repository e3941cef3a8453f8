// Built twice: with KORVANT_STORE_OVERRIDES on (tests, demo, benchmarks) and off (the shipped
// program).
#include "transfer/client/traced_info_types.h"

#include <gtest/gtest.h>

#include <array>

namespace korvant {
namespace {

#if KORVANT_STORE_OVERRIDES
#define KORVANT_TRACE_SUITE TracesOfTestBuilds
#else
#define KORVANT_TRACE_SUITE TracesOfTheShippedProgram
#endif

// libcurl's debug events by type: the shipped program traces texts and headers, never the bytes of
// a file (its data and the encrypted data around it), which any listener in the session could read.
TEST(KORVANT_TRACE_SUITE, TextsAndHeadersAlwaysTheBytesOfFilesOnlyInTestBuilds) {
  struct Event {
    const char* name;
    int type;
    bool aFileBytes;
  };
  const std::array<Event, 7> events = {{{"TEXT", 0, false},
                                        {"HEADER_IN", 1, false},
                                        {"HEADER_OUT", 2, false},
                                        {"DATA_IN", 3, true},
                                        {"DATA_OUT", 4, true},
                                        {"SSL_DATA_IN", 5, true},
                                        {"SSL_DATA_OUT", 6, true}}};
  for (const Event& event : events) {
    SCOPED_TRACE(event.name);
    const bool traced = (TracedInfoTypes() & (1 << event.type)) != 0;
    EXPECT_EQ(traced, KORVANT_STORE_OVERRIDES || !event.aFileBytes);
  }
}

}  // namespace
}  // namespace korvant
