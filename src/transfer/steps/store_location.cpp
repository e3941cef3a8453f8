/*
 * Gives the store's host name and host key pin, from text compiled in or, in override builds, from
 * environment variables looked up again on each call.
 */
#include "transfer/steps/store_location.h"

#include <string_view>

#include "platform/environment.h"

namespace korvant {
namespace {

std::string BuiltInOrOverride(std::string_view variable, const char* builtIn) {
  // Settled at compile time, but as this is no template the branch must still compile in builds
  // that drop it.
  if constexpr (KORVANT_STORE_OVERRIDES) {
    const auto value = platform::EnvironmentValue(variable);
    if (value && !value->empty()) return *value;
  }
  return builtIn;
}

}  // namespace

std::string StoreHost() {
  // The quoted name is the variable to look up; the bare one is a macro that expands to the
  // built-in text.
  return BuiltInOrOverride("KORVANT_STORE_HOST", KORVANT_STORE_HOST);
}

std::string StoreHostKeySha256() {
  return BuiltInOrOverride("KORVANT_STORE_HOSTKEY_SHA256", KORVANT_STORE_HOSTKEY_SHA256);
}

}  // namespace korvant
