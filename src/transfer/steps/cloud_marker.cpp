#include "transfer/steps/cloud_marker.h"

#include <curl/curl.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

#include "shared/windows1252.h"
#include "transfer/client/curl_trace.h"
#include "transfer/client/remote_file_steps.h"
#include "transfer/client/remote_listing.h"
#include "transfer/steps/cloud_upload.h"
#include "transfer/steps/retried_step.h"

namespace korvant {
namespace {

constexpr std::string_view kLinkArrow = " -> ";

// An entry as one listing line shows it: its type letter as "ls -l" words it ('?' where the line
// gives none) and its size where the line gives one.
struct ListedEntry {
  char type = '?';
  std::optional<std::int64_t> size;
};

// A mode word as "ls -l" starts a line with: a type letter and nine permission letters.
bool IsModeWord(std::string_view word) {
  return word.size() >= 10 && word.size() <= 11 &&
         std::string_view("-dlbcpsDn").find(word[0]) != std::string_view::npos &&
         word.substr(1, 9).find_first_not_of("rwxsStTl-") == std::string_view::npos;
}

// A link's line names it before the arrow libcurl adds with the link's target.
std::string_view WithoutTarget(std::string_view named, char type) {
  return type == 'l' ? named.substr(0, named.find(kLinkArrow)) : named;
}

bool EndsWithName(std::string_view text, std::string_view name) {
  return text.size() > name.size() && text[text.size() - name.size() - 1] == ' ' &&
         EqualIgnoringCase1252(text.substr(text.size() - name.size()), name);
}

std::optional<ListedEntry> EntryNamed(std::string_view line, std::string_view name) {
  if (IsLongListingLine(line)) {
    DIRITEM item;
    SplitListingLine(line, item);
    const std::string mask = item.MASK.Clip();
    const std::string named = item.FILENAME.Clip();
    if (!EqualIgnoringCase1252(WithoutTarget(named, mask[0]), name)) return std::nullopt;
    ListedEntry entry{.type = mask[0], .size = std::nullopt};
    const std::string size = item.SIZE.Clip();
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), value);
    if (error == std::errc() && end == size.data() + size.size()) entry.size = value;
    return entry;
  }
  // Other shapes: the name alone, or the name last after a mode word and details of the store's
  // own form.
  if (EqualIgnoringCase1252(line, name)) return ListedEntry{};
  const std::string_view mode = line.substr(0, line.find(' '));
  if (!IsModeWord(mode) || !EndsWithName(WithoutTarget(line, mode[0]), name)) return std::nullopt;
  return ListedEntry{.type = mode[0], .size = std::nullopt};
}

std::optional<ListedEntry> FindEntry(std::string_view listing, std::string_view name) {
  std::vector<RESPQ> lines;
  SplitLines(listing, lines);
  for (const RESPQ& line : lines) {
    if (auto entry = EntryNamed(line.ITEM.Clip(), name)) return entry;
  }
  return std::nullopt;
}

MarkerFinding BySize(std::int64_t size) {
  return size > 0 ? MarkerFinding::kInstallation : MarkerFinding::kEmpty;
}

// The entry's size where the listing gave none; a name the store lists but cannot open (a link
// leading nowhere, in a listing that does not say it is a link) is none of ours.
int ProbedSize(TCurlClass& object, platform::ProgressWindow& ui, const std::string& path,
               MarkerFinding& finding) {
  std::int64_t size = 0;
  const int code = RetryTransient(object, ui, "probe of " + path,
                                  [&] { return RemoteFileSize(object, path, size); });
  if (code == CURLE_REMOTE_FILE_NOT_FOUND) {
    finding = MarkerFinding::kOther;
    return CURLE_OK;
  }
  if (code == CURLE_OK) finding = BySize(size);
  return code;
}

const char* FindingName(MarkerFinding finding) {
  switch (finding) {
    case MarkerFinding::kInstallation:
      return "a file with content";
    case MarkerFinding::kMissing:
      return "missing";
    case MarkerFinding::kFolder:
      return "a folder";
    case MarkerFinding::kLink:
      return "a link";
    case MarkerFinding::kEmpty:
      return "an empty file";
    case MarkerFinding::kOther:
      return "no plain file";
  }
  return "";
}

}  // namespace

bool ListingNames(std::string_view listing, std::string_view name) {
  return FindEntry(listing, name).has_value();
}

int LookAtCloudMarker(TCurlClass& object, platform::ProgressWindow& ui, std::string_view folder,
                      CloudFolderLook& look) {
  look = CloudFolderLook{};
  const std::string path = std::string(folder) + "/" + std::string(kCloudMarker);
  // The folder's listing shows each entry as itself (SFTP lists what lstat sees): one request
  // answers what a probe of the file, which follows a link, cannot.
  int code = RetryTransient(object, ui, "listing of " + std::string(folder), [&] {
    object.SetOpt(CURLOPT_DIRLISTONLY, 0);
    return ReadRemoteListing(object, folder, look.listing);
  });
  if (code == CURLE_REMOTE_FILE_NOT_FOUND) {
    look.listing.clear();
    return CURLE_OK;
  }
  if (code != CURLE_OK) return code;
  const std::optional<ListedEntry> entry = FindEntry(look.listing, kCloudMarker);
  if (!entry) return CURLE_OK;
  switch (entry->type) {
    case '-':
      if (entry->size) {
        look.marker = BySize(*entry->size);
      } else {
        code = ProbedSize(object, ui, path, look.marker);
      }
      break;
    case 'd':
      look.marker = MarkerFinding::kFolder;
      break;
    case 'l':
      look.marker = MarkerFinding::kLink;
      break;
    case '?': {
      // A listing of names alone: a folder lists, a file tells its size.
      std::string inside;
      if (ReadRemoteListing(object, path, inside) == CURLE_OK) {
        look.marker = MarkerFinding::kFolder;
      } else {
        code = ProbedSize(object, ui, path, look.marker);
      }
      break;
    }
    default:
      look.marker = MarkerFinding::kOther;
  }
  if (code == CURLE_OK) CurlTrace(path + ": " + FindingName(look.marker));
  return code;
}

std::string_view UnusableMarkerText(MarkerFinding finding) {
  switch (finding) {
    case MarkerFinding::kFolder:
      return "Connection.ini in Korvant is een map, geen bestand";
    case MarkerFinding::kLink:
      return "Connection.ini in Korvant is een koppeling, geen bestand";
    case MarkerFinding::kEmpty:
      return "Connection.ini in Korvant is een leeg bestand";
    default:
      return "Connection.ini in Korvant is geen gewoon bestand";
  }
}

}  // namespace korvant
