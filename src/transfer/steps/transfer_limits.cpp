#include "transfer/steps/transfer_limits.h"

#include <curl/curl.h>

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "platform/environment.h"

namespace korvant {
namespace {

// A whole number from low to high in the variable, or nothing.
std::optional<int> NumberOverride(std::string_view variable, int low, int high) {
  if constexpr (KORVANT_STORE_OVERRIDES) {
    const auto value = platform::EnvironmentValue(variable);
    if (!value || value->empty()) return std::nullopt;
    int number = 0;
    const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), number);
    if (error != std::errc() || end != value->data() + value->size()) return std::nullopt;
    if (number < low || number > high) return std::nullopt;
    return number;
  } else {
    return std::nullopt;
  }
}

}  // namespace

TransferLimits CurrentTransferLimits() {
  TransferLimits limits;
  if (const auto seconds = NumberOverride("KORVANT_CONNECT_TIMEOUT", 1, 600)) {
    limits.connect = std::chrono::seconds(*seconds);
  }
  if (const auto seconds = NumberOverride("KORVANT_STALL_TIMEOUT", 1, 600)) {
    limits.stall = std::chrono::seconds(*seconds);
  }
  if (const auto attempts = NumberOverride("KORVANT_ATTEMPTS", 1, 20)) limits.attempts = *attempts;
  if (const auto ms = NumberOverride("KORVANT_LOCK_POLL_MS", 10, 60000)) {
    limits.lockPoll = std::chrono::milliseconds(*ms);
  }
  if (const auto seconds = NumberOverride("KORVANT_LOCK_STALE_AFTER", 1, 86400)) {
    limits.lockStaleAfter = std::chrono::seconds(*seconds);
  }
  if (const auto seconds = NumberOverride("KORVANT_LOCK_WAIT_LIMIT", 1, 86400)) {
    limits.lockWaitLimit = std::chrono::seconds(*seconds);
  }
  if (const auto seconds = NumberOverride("KORVANT_LOCK_HOLDERLESS_AFTER", 1, 86400)) {
    limits.lockHolderlessAfter = std::chrono::seconds(*seconds);
  }
  return limits;
}

int ApplyTransferLimits(TCurlClass& object, const TransferLimits& limits) {
  const auto connectMs = std::chrono::duration_cast<std::chrono::milliseconds>(limits.connect);
  int result =
      object.SetOpt(CURLOPT_CONNECTTIMEOUT_MS, static_cast<std::int32_t>(connectMs.count()));
  // Less than a byte a second for the whole stall time: libcurl's own check, while data moves and
  // while a finished transfer closes its remote file.
  if (result == CURLE_OK) result = object.SetOpt(CURLOPT_LOW_SPEED_LIMIT, 1);
  if (result == CURLE_OK) {
    result = object.SetOpt(CURLOPT_LOW_SPEED_TIME, static_cast<std::int32_t>(limits.stall.count()));
  }
  // The session's own watch needs the progress reports, which libcurl makes about once a second
  // in every phase; a bare Perform (the probe) would otherwise have none.
  if (result == CURLE_OK) result = object.SetProgressFunction(nullptr);
  object.SetStallLimit(limits.stall);
  return result;
}

}  // namespace korvant
