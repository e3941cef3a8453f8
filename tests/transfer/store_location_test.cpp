// Built twice: with KORVANT_STORE_OVERRIDES on and off, the built-in host "built-in.example:22"
// and pin "BuiltInPin".
#include "transfer/steps/store_location.h"

#include <gtest/gtest.h>

#include <array>

#include "support/host.h"

namespace korvant {
namespace {

#if KORVANT_STORE_OVERRIDES
#define KORVANT_LOCATION_SUITE StoreLocationInTestBuilds
#else
#define KORVANT_LOCATION_SUITE StoreLocationInTheShippedProgram
#endif

TEST(KORVANT_LOCATION_SUITE, TheEnvironmentMovesTheStoreOnlyWhereBuiltForIt) {
  struct Case {
    const char* name;
    const char* host;  // the environment's value; null: not set
    const char* pin;
    const char* hostWithOverrides;
    const char* pinWithOverrides;
  };
  const std::array<Case, 4> cases = {{
      {"nothing set", nullptr, nullptr, "built-in.example:22", "BuiltInPin"},
      {"both set", "127.0.0.1:2222", "TestPin", "127.0.0.1:2222", "TestPin"},
      // An empty override never switches the pin off (nor empties the host).
      {"both empty", "", "", "built-in.example:22", "BuiltInPin"},
      {"only the host", "127.0.0.1:2222", nullptr, "127.0.0.1:2222", "BuiltInPin"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [variable, value] : {std::pair{"KORVANT_STORE_HOST", c.host},
                                          std::pair{"KORVANT_STORE_HOSTKEY_SHA256", c.pin}}) {
      if (value != nullptr) {
        testing::SetEnvironment(variable, value);
      } else {
        testing::UnsetEnvironment(variable);
      }
    }
    if (KORVANT_STORE_OVERRIDES) {
      EXPECT_EQ(StoreHost(), c.hostWithOverrides);
      EXPECT_EQ(StoreHostKeySha256(), c.pinWithOverrides);
    } else {
      EXPECT_EQ(StoreHost(), "built-in.example:22");
      EXPECT_EQ(StoreHostKeySha256(), "BuiltInPin");
    }
  }
  testing::UnsetEnvironment("KORVANT_STORE_HOST");
  testing::UnsetEnvironment("KORVANT_STORE_HOSTKEY_SHA256");
}

}  // namespace
}  // namespace korvant
