#include "transfer/steps/cloud_tidy.h"

#include <optional>
#include <vector>

#include "transfer/client/curl_trace.h"
#include "transfer/client/remote_file_steps.h"
#include "transfer/client/remote_listing.h"
#include "transfer/client/remote_names.h"
#include "transfer/steps/cloud_lock.h"
#include "transfer/steps/cloud_marker.h"
#include "transfer/steps/retried_step.h"
#include "transfer/steps/whole_file_transfers.h"

namespace korvant {
namespace {

// The plain files of a long listing whose names end as an upload's temporary file, as the program
// has names (Windows-1252). A listing of another shape names no type, so nothing in it is taken
// for a file of ours.
std::vector<std::string> TemporaryFiles(std::string_view listing) {
  std::vector<RESPQ> lines;
  SplitLines(listing, lines);
  std::vector<std::string> names;
  for (const RESPQ& line : lines) {
    const std::string text = line.ITEM.Clip();
    if (!IsLongListingLine(text)) continue;
    DIRITEM item;
    SplitListingLine(text, item);
    const std::optional<std::string> name = NameFromServer(item.FILENAME.Clip());
    if (name && item.MASK.Clip().starts_with('-') && name->ends_with(kPartSuffix)) {
      names.push_back(*name);
    }
  }
  return names;
}

}  // namespace

void TidyCompleteCloud(TCurlClass& object, platform::ProgressWindow& ui, const std::string& folder,
                       std::string_view listing) {
  CloudLock lock(object, ui, folder);
  const std::string lockName = lock.LockFolder().substr(folder.size() + 1);
  const std::vector<std::string> parts = TemporaryFiles(listing);
  if (parts.empty() && !ListingNames(listing, lockName)) return;
  bool taken = false;
  std::string failure;
  if (lock.TakeWithoutWaiting(taken, failure) != 0 || !taken) {
    CurlTrace("Left beside the installation in " + folder + " for a later run");
    return;
  }
  std::vector<std::string> commands;
  for (const std::string& part : parts) {
    commands.push_back("*rm " + QuotedServerPath(folder + "/" + part));
  }
  if (!commands.empty()) {
    CurlTrace("Removing " + std::to_string(parts.size()) + " temporary file(s) left in " + folder);
    RetryTransient(object, ui, "tidying of " + folder,
                   [&] { return RunQuoteCommands(object, folder, commands); });
  }
  lock.Release();
}

}  // namespace korvant
