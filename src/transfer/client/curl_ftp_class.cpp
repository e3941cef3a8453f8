/*
 * Lists a remote folder by asking for long lines first; when a line has another shape, the names
 * are listed alone and each one with a Windows-1252 form is probed as a file, then as a folder.
 * Both routes end in AddListingEntries, which adds the parent entry when none is there. Options
 * stay on the session between requests, so the listing steps put back DIRLISTONLY, NOBODY and the
 * write target.
 */
#include <curl/curl.h>

#include <algorithm>
#include <optional>
#include <string>

#include "shared/windows1252.h"
#include "transfer/client/curl_class.h"
#include "transfer/client/curl_trace.h"
#include "transfer/client/failure_kind.h"
#include "transfer/client/remote_names.h"

namespace korvant {

int TCurlFtpClass::Init() {
  TCurlClass::Init();
  return SetDefaultProtocol("ftp");
}

int TCurlFtpClass::Download(std::string_view url, std::string_view localFile,
                            ProgressFunction progressFunction) {
  // libcurl matches wildcards for FTP alone, so an SFTP URL, in whatever case its scheme is
  // written, goes on without the option.
  if (UpperCase1252(url.substr(0, 7)) != "SFTP://") {
    const int result = SetOpt(CURLOPT_WILDCARDMATCH, 1);
    if (result != CURLE_OK) return result;
  }
  return TCurlClass::Download(url, localFile, progressFunction);
}

namespace {

// The listing's "." and ".." lines, in either shape.
bool IsDotLine(std::string_view line) {
  DIRITEM item;
  SplitListingLine(line, item);
  const std::string name = IsLongListingLine(line) ? item.FILENAME.Clip() : std::string(line);
  return name == "." || name == "..";
}

}  // namespace

// After a failure `entries` is empty; after a success it holds at least the parent entry.
int TCurlFtpClass::ListDirectory(std::string_view url, RemoteChildren& entries) {
  entries.clear();
  // The long listing ("ls -l" lines), not the names alone.
  int result = SetOpt(CURLOPT_DIRLISTONLY, 0);
  if (result != CURLE_OK) return result;
  std::vector<RESPQ> lines;
  {
    std::string listing;
    result = ReadToBuffer(url, &listing);
    if (result == CURLE_OK) SplitLines(listing, lines);
    // The session must not keep pointing at `listing`, which ends with this block.
    SetOpt(CURLOPT_WRITEDATA, static_cast<const void*>(nullptr));
  }
  if (result != CURLE_OK) return result;
  // One line in another shape, such as "total 12", sends the whole folder to ListByNames; an empty
  // listing passes and yields the parent entry alone.
  const bool longLines = std::all_of(lines.begin(), lines.end(), [](const RESPQ& line) {
    return IsLongListingLine(line.ITEM.Padded()) || IsDotLine(line.ITEM.Clip());
  });
  if (!longLines) return ListByNames(url, entries);
  AddListingEntries(lines, entries);
  return CURLE_OK;
}

// The caller ends the URL with "/", which makes libcurl list it as a folder; the names read are
// dropped, since the result code alone answers.
bool TCurlFtpClass::IsListedFolder(std::string_view url) {
  std::string names;
  const int result = ReadToBuffer(url, &names);
  SetOpt(CURLOPT_WRITEDATA, static_cast<const void*>(nullptr));
  return result == CURLE_OK;
}

int TCurlFtpClass::ListByNames(std::string_view url, RemoteChildren& entries) {
  CurlTrace("The listing of " + std::string(url) +
            " is not in the shape of \"ls -l\": names listed alone and each one asked for");
  int result = SetOpt(CURLOPT_DIRLISTONLY, 1);
  std::vector<RESPQ> names;
  if (result == CURLE_OK) {
    std::string listing;
    result = ReadToBuffer(url, &listing);
    if (result == CURLE_OK) SplitLines(listing, names);
    SetOpt(CURLOPT_WRITEDATA, static_cast<const void*>(nullptr));
  }
  SetOpt(CURLOPT_DIRLISTONLY, 0);
  if (result != CURLE_OK) return result;
  std::string folder(url);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  for (const RESPQ& line : names) {
    const std::string name = line.ITEM.Clip();
    if (name.empty() || name == "." || name == "..") continue;
    REMOTECHILDREN entry;
    entry.NAME = name;
    entry.SORTNAME = UpperCase1252(name);
    // A file answers a body-less request with its size; a folder is one the store lists. What
    // answers neither way fails the listing: taken for a folder it would be passed over. A name
    // without a Windows-1252 form cannot be asked for, and is skipped later.
    const std::optional<std::string> local = NameFromServer(name);
    // Without a local form this stays CURLE_OK, so the branches that use `*local` are reached only
    // when it has a value.
    int probed = CURLE_OK;
    if (local) {
      SetOpt(CURLOPT_NOBODY, 1);
      probed = SetUrl(folder + UrlPath(*local));
      if (probed == CURLE_OK) probed = Perform();
      // Off again before IsListedFolder, which needs a body to read.
      SetOpt(CURLOPT_NOBODY, 0);
    }
    if (probed == CURLE_OK) {
      // Stays -1 when libcurl knows no size or the name was not asked for; the entry then shows 0.
      std::int64_t size = -1;
      if (local) GetInfoLarge(CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, size);
      entry.DISPLAYNAME = name;
      entry.FILESIZE = std::to_string(std::max<std::int64_t>(size, 0));
    } else if (ClassifyFailure(probed, LastErrorDetail(), SessionBrokeOff()) ==
                   FailureKind::kFinal &&
               IsListedFolder(folder + UrlPath(*local) + "/")) {
      // A folder is tried only after a final failure: a lost connection or a timeout ends the
      // listing with its own code.
      entry.ISFOLDER = 1;
      entry.DISPLAYNAME = "[" + name + "]";
    } else {
      CurlTrace("Neither a file nor a folder: " + folder + *local + ", code " +
                std::to_string(probed));
      entries.clear();
      return probed;
    }
    entries.push_back(std::move(entry));
  }
  AddListingEntries({}, entries);  // the parent entry
  return CURLE_OK;
}

}  // namespace korvant
