#include "transfer/steps/store_refusal.h"

#include <curl/curl.h>

#include <array>
#include <utility>

namespace korvant {
namespace {

// libcurl's texts for the SFTP statuses (as failure_kind.cpp lists them) and what they name.
constexpr std::array<std::pair<std::string_view, StoreRefusal>, 5> kStatusTexts = {{
    {"Disk full", StoreRefusal::kNoSpace},
    {"User quota exceeded", StoreRefusal::kQuota},
    {"Permission denied", StoreRefusal::kPermissionDenied},
    {"File is write protected", StoreRefusal::kPermissionDenied},
    // A status that names another cause, or none: the code below must not guess one.
    {"File lock conflict", StoreRefusal::kNone},
}};

StoreRefusal lastRefusal = StoreRefusal::kNone;

}  // namespace

StoreRefusal RefusalNamedIn(int code, std::string_view detail) {
  for (const auto& [text, refusal] : kStatusTexts) {
    if (detail.find(text) != std::string_view::npos) return refusal;
  }
  switch (code) {
    case CURLE_REMOTE_DISK_FULL:
      return StoreRefusal::kNoSpace;
    case CURLE_REMOTE_ACCESS_DENIED:
      return StoreRefusal::kPermissionDenied;
    default:
      return StoreRefusal::kNone;
  }
}

void NoteFailedStep(int code, std::string_view detail) {
  // The store's "no such file" is mostly an answer the program asked for (no marker, no lock yet)
  // on its way past a refusal, as the lock's look after a refused mkdir: the refusal's cause
  // stands.
  if (code == CURLE_REMOTE_FILE_NOT_FOUND) return;
  lastRefusal = RefusalNamedIn(code, detail);
}

void ForgetStoreRefusal() {
  lastRefusal = StoreRefusal::kNone;
}

StoreRefusal LastStoreRefusal() {
  return lastRefusal;
}

std::string_view StoreRefusalLine(StoreRefusal refusal) {
  switch (refusal) {
    case StoreRefusal::kNoSpace:
      return "Reden volgens Korvant: de opslag is vol";
    case StoreRefusal::kPermissionDenied:
      return "Reden volgens Korvant: geen toestemming voor deze map of dit bestand";
    case StoreRefusal::kQuota:
      return "Reden volgens Korvant: het quotum van dit account is overschreden";
    case StoreRefusal::kNone:
      break;
  }
  return {};
}

}  // namespace korvant
