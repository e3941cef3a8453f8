/*
 * Picks one of two fixed event masks by KORVANT_STORE_OVERRIDES alone.
 */
#include "transfer/client/traced_info_types.h"

namespace korvant {

std::int32_t TracedInfoTypes() {
  // CURLINFO_TEXT, CURLINFO_HEADER_IN, CURLINFO_HEADER_OUT.
  constexpr std::int32_t kTextAndHeaders = 0x07;
  // Bits 0 to 7: adds the data events, types 3 to 6.
  constexpr std::int32_t kEverything = 255;
  return KORVANT_STORE_OVERRIDES ? kEverything : kTextAndHeaders;
}

}  // namespace korvant
