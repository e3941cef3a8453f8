#pragma once

#include <string>
#include <string_view>

#include "platform/user_interface.h"
#include "transfer/client/curl_class.h"

namespace korvant {

// What the cloud folder holds under the marker's name, as the folder's listing shows the entry
// itself: a link is a link, never what it leads to. Only a plain file with content marks a
// cloud installation; anything else there is neither an installation nor room for one.
enum class MarkerFinding {
  kInstallation,  // a plain file with content
  kMissing,       // no such entry, or no such folder: the store's own "no such file"
  kFolder,
  kLink,
  kEmpty,  // a plain file without content
  kOther,  // a device or pipe, or a name the store lists but cannot open
};

struct CloudFolderLook {
  MarkerFinding marker = MarkerFinding::kMissing;
  std::string listing;  // the folder's listing as the store words it; empty without the folder
};

// The code a marker that is no installation fails a step with (libcurl's "remote file exists":
// something is there, and nothing may be sent over it).
inline constexpr int kUnusableMarkerCode = 73;

// Lists the cloud folder (`folder`, a server path) once and reads the marker's entry from it; a
// listing whose lines are not "ls -l" lines costs a probe of the entry besides. A listing that
// fails in a way another try can mend is tried again. 0 with `look`, or libcurl's code.
int LookAtCloudMarker(TCurlClass& object, platform::ProgressWindow& ui, std::string_view folder,
                      CloudFolderLook& look);

// Whether a listing's line names `name` (letter case ignored, as the store's Windows does).
bool ListingNames(std::string_view listing, std::string_view name);

// The Dutch text that ends a run on a marker that is neither missing nor an installation: it
// names "Connection.ini" and what is there instead. Static text.
std::string_view UnusableMarkerText(MarkerFinding finding);

}  // namespace korvant
