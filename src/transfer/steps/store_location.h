#pragma once

#include <string>

namespace korvant {

// The store's host name (host or host:port), fixed when the program is built. In builds for the
// tests, the demo and the benchmarks (KORVANT_STORE_OVERRIDES), KORVANT_STORE_HOST in the
// environment points the program at a store on loopback; an empty value changes nothing.
std::string StoreHost();

// Base64 SHA-256 fingerprint of the store's host key; empty checks nothing. Overridden by
// KORVANT_STORE_HOSTKEY_SHA256 in the same builds only, and never by an empty value: an override
// can change the pin, not switch it off.
std::string StoreHostKeySha256();

}  // namespace korvant
