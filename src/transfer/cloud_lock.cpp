#include "transfer/cloud_lock.h"

#include <curl/curl.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "platform/file_system.h"
#include "transfer/curl_trace.h"
#include "transfer/local_file_class.h"
#include "transfer/remote_file_steps.h"
#include "transfer/remote_names.h"
#include "transfer/retried_step.h"

namespace korvant {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kLockName = ".migration.lock";
constexpr std::string_view kHolderPrefix = "holder-";
constexpr std::string_view kTakeoverPrefix = "takeover-";
constexpr std::string_view kFenceName = "committing";

std::string WaitNotice() {
  return "Een andere werkplek van deze winkel zet zijn installatie in Korvant, even wachten ...";
}

// A random run number and the workstation's name (letters and digits only): enough to tell the
// runs of one shop apart in a listing, and for the support desk to see whose lock it is.
std::string NewHolderName() {
  std::random_device device;
  std::ostringstream run;
  run << std::hex << ((static_cast<std::uint64_t>(device()) << 32) | device());
  std::string workstation;
  for (const char c : platform::EnvironmentValue("COMPUTERNAME").value_or("")) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (plain && workstation.size() < 32) workstation += c;
  }
  if (workstation.empty()) workstation = "werkplek";
  return std::string(kHolderPrefix) + run.str() + "-" + workstation;
}

// The names in a listing that begin with `prefix`: a name of ours holds no blank, so it runs from
// the prefix to the end of its line or the next blank.
std::vector<std::string> NamesInListing(std::string_view listing, std::string_view prefix) {
  std::vector<std::string> names;
  for (std::size_t at = listing.find(prefix); at != std::string_view::npos;
       at = listing.find(prefix, at + 1)) {
    // Only at the start of a name: after a blank or a line's start.
    if (at > 0 && listing[at - 1] != ' ' && listing[at - 1] != '\n') continue;
    const std::size_t end = listing.find_first_of(" \r\n", at);
    names.emplace_back(listing.substr(at, end == std::string_view::npos ? end : end - at));
  }
  return names;
}

// The holder this workstation noted, or the empty text.
std::string NotedHolder() {
  TLocalFileClass file;
  file.Init(CloudLock::kLocalRecord);
  if (!file.OpenForRead()) return {};
  std::string text(128, '\0');
  std::uint32_t read = 0;
  if (!file.Read(text.data(), static_cast<std::uint32_t>(text.size()), read)) return {};
  text.resize(read);
  return text.rfind(kHolderPrefix, 0) == 0 ? text : std::string();
}

}  // namespace

std::string HolderInListing(std::string_view lockListing) {
  const std::vector<std::string> takenOver = NamesInListing(lockListing, kTakeoverPrefix);
  for (const std::string& holder : NamesInListing(lockListing, kHolderPrefix)) {
    // A holder whose folder could not go at a takeover holds nothing any more.
    if (std::find(takenOver.begin(), takenOver.end(), std::string(kTakeoverPrefix) + holder) ==
        takenOver.end()) {
      return holder;
    }
  }
  return {};
}

CloudLock::CloudLock(TCurlClass& object, platform::ProgressWindow& ui, std::string cloudFolder,
                     const TransferLimits& limits)
    : object_(object),
      ui_(ui),
      cloudFolder_(std::move(cloudFolder)),
      lockFolder_(cloudFolder_ + "/" + std::string(kLockName)),
      holder_(NewHolderName()),
      limits_(limits) {}

CloudLock::~CloudLock() {
  // A run that ends early has spent its attempts on the store already: one try, and where it
  // fails the workstation's note lets its next run take the lock over at once.
  if (held_) Release(1);
}

void CloudLock::NoteHolder(bool held) const {
  if (!held) {
    platform::RemoveFile(kLocalRecord);
    return;
  }
  TLocalFileClass file;
  file.Init(kLocalRecord);
  std::uint32_t written = 0;
  // Without the note a lock left behind only waits to go stale.
  if (!file.OpenForWrite() ||
      !file.Write(holder_.data(), static_cast<std::uint32_t>(holder_.size()), written)) {
    CurlTrace("Could not note the lock's holder in " + std::string(kLocalRecord));
  }
}

CloudLock::Attempt CloudLock::TryTake(int& code) {
  // The cloud folder and the one above are made as an upload would make them, but only once a
  // refused mkdir shows the lock missing: they are there on every run but a shop's first, and
  // each mkdir is a round trip.
  const std::string above = cloudFolder_.substr(0, cloudFolder_.rfind('/'));
  bool makeFolders = false;
  // A lock that went between a refused mkdir and the look at it is tried for again; a store that
  // keeps refusing the mkdir of a lock that is not there refuses us the folder.
  for (int tries = 0; tries < 3; ++tries) {
    std::vector<std::string> commands;
    if (makeFolders) {
      commands = {"*mkdir " + QuotedServerPath(above), "*mkdir " + QuotedServerPath(cloudFolder_)};
    }
    commands.push_back("mkdir " + QuotedServerPath(lockFolder_));
    commands.push_back("mkdir " + QuotedServerPath(lockFolder_ + "/" + holder_));
    code = RetryTransient(object_, ui_, "lock " + lockFolder_,
                          [&] { return RunQuoteCommands(object_, above, commands); });
    if (code == CURLE_OK) return Attempt::kTaken;
    if (code != CURLE_QUOTE_ERROR) return Attempt::kFailed;
    std::string listing;
    code = RetryTransient(object_, ui_, "listing of " + lockFolder_,
                          [&] { return ReadRemoteListing(object_, lockFolder_, listing); });
    if (code == CURLE_REMOTE_FILE_NOT_FOUND) {
      makeFolders = true;
      continue;
    }
    if (code != CURLE_OK) return Attempt::kFailed;
    // A try whose answer the line lost may have made our own lock.
    if (HolderInListing(listing) == holder_) return Attempt::kTaken;
    return Attempt::kHeldByOther;
  }
  code = CURLE_QUOTE_ERROR;
  return Attempt::kFailed;
}

CloudLock::Attempt CloudLock::TryTakeOver(const std::string& deadHolder, int& code) {
  const std::string marker =
      std::string(kTakeoverPrefix) + (deadHolder.empty() ? std::string("none") : deadHolder);
  std::vector<std::string> commands = {"mkdir " + QuotedServerPath(lockFolder_ + "/" + marker)};
  if (!deadHolder.empty()) {
    // A run that died in its commit left its fence's entry: the holder's folder goes only empty.
    commands.push_back("*rmdir " + QuotedServerPath(lockFolder_ + "/" + deadHolder + "/" +
                                                    std::string(kFenceName)));
    commands.push_back("*rmdir " + QuotedServerPath(lockFolder_ + "/" + deadHolder));
  }
  commands.push_back("mkdir " + QuotedServerPath(lockFolder_ + "/" + holder_));
  code = RetryTransient(object_, ui_, "takeover of " + lockFolder_,
                        [&] { return RunQuoteCommands(object_, lockFolder_, commands); });
  if (code == CURLE_OK) {
    tookOverFrom_ = deadHolder;
    CurlTrace("Took over " + lockFolder_ + " from " +
              (deadHolder.empty() ? std::string("a run that named no holder") : deadHolder));
    return Attempt::kTaken;
  }
  if (code != CURLE_QUOTE_ERROR) return Attempt::kFailed;
  // Another waiting run took it over first, or the lock went meanwhile: wait on.
  code = CURLE_OK;
  return Attempt::kHeldByOther;
}

int CloudLock::Snapshot(std::string& lockListing, std::string& both) {
  int code = RetryTransient(object_, ui_, "listing of " + lockFolder_,
                            [&] { return ReadRemoteListing(object_, lockFolder_, lockListing); });
  if (code != CURLE_OK) return code;
  std::string cloudListing;
  code = RetryTransient(object_, ui_, "listing of " + cloudFolder_,
                        [&] { return ReadRemoteListing(object_, cloudFolder_, cloudListing); });
  both = lockListing + "\n" + cloudListing;
  return code;
}

int CloudLock::Wait(bool take, std::string& failure, bool& waited) {
  waited = false;
  const Clock::time_point start = Clock::now();
  Clock::time_point lastProgress = start;
  std::string seen;
  std::string shownUnder;
  bool showing = false;
  const std::string message = ui_.Message();
  const auto restore = [&] {
    if (showing) ui_.SetMessage(message);
  };
  for (;;) {
    int code = CURLE_OK;
    if (take) {
      const Attempt attempt = TryTake(code);
      if (attempt == Attempt::kTaken) {
        held_ = true;
        NoteHolder(true);
        CurlTrace("Holding " + lockFolder_ + " as " + holder_);
        restore();
        return CURLE_OK;
      }
      if (attempt == Attempt::kFailed) {
        failure = object_.StrError(code);
        restore();
        return code;
      }
    }
    std::string lockListing;
    std::string both;
    code = Snapshot(lockListing, both);
    if (code == CURLE_REMOTE_FILE_NOT_FOUND) {
      if (!take) {
        restore();
        return CURLE_OK;
      }
      continue;  // gone since the try: try again at once
    }
    if (code != CURLE_OK) {
      failure = object_.StrError(code);
      restore();
      return code;
    }
    waited = true;
    const Clock::time_point now = Clock::now();
    const std::string holder = HolderInListing(lockListing);
    const bool ownEarlierRun = !holder.empty() && holder == NotedHolder();
    if (ownEarlierRun) {
      CurlTrace(lockFolder_ + " is held by " + holder + ", this workstation's earlier run");
    }
    if (both != seen && !ownEarlierRun) {
      seen = both;
      lastProgress = now;
    } else if (ownEarlierRun || now - lastProgress >= limits_.lockStaleAfter) {
      const std::string deadHolder = holder;
      const Attempt attempt = TryTakeOver(deadHolder, code);
      if (attempt == Attempt::kTaken) {
        held_ = true;
        NoteHolder(true);
        restore();
        // Only waiting: the dead run's lock goes, so the next Take need not wait for it again.
        if (!take) return Release();
        return CURLE_OK;
      }
      if (attempt == Attempt::kFailed) {
        failure = object_.StrError(code);
        restore();
        return code;
      }
      lastProgress = now;
    }
    // Told before the limit is looked at: a run that finds the lock taken says so, however long its
    // first look took.
    if (!showing) {
      CurlTrace(lockFolder_ + " is held by " + HolderInListing(lockListing) + ": waiting");
      ui_.SetMessage(message + "\r\n" + WaitNotice());
      showing = true;
    }
    if (now - start >= limits_.lockWaitLimit) {
      CurlTrace("Gave up waiting for " + lockFolder_ + " after " +
                std::to_string(limits_.lockWaitLimit.count()) + " s");
      failure =
          "Een andere werkplek van deze winkel is nog bezig met de upload, probeer het later "
          "opnieuw";
      restore();
      return CURLE_OPERATION_TIMEDOUT;
    }
    ui_.WaitAnswering(limits_.lockPoll);
  }
}

int CloudLock::Take(std::string& failure) {
  if (held_) return CURLE_OK;
  bool waited = false;
  return Wait(true, failure, waited);
}

int CloudLock::AwaitFree(std::string& failure, bool& waited) {
  return Wait(false, failure, waited);
}

std::vector<std::string> CloudLock::FenceCommands(bool again) {
  fenced_ = true;
  const std::string entry =
      QuotedServerPath(lockFolder_ + "/" + holder_ + "/" + std::string(kFenceName));
  std::vector<std::string> commands;
  if (again) {
    const std::string takeover =
        QuotedServerPath(lockFolder_ + "/" + std::string(kTakeoverPrefix) + holder_);
    commands = {"mkdir " + takeover, "rmdir " + takeover, "*rmdir " + entry};
  }
  commands.push_back("mkdir " + entry);
  return commands;
}

int CloudLock::Release(int attempts) {
  TransferLimits limits = limits_;
  if (attempts > 0) limits.attempts = attempts;
  // Without looking first: our holder goes (only while it is there, so a lock taken over stays
  // its new holder's), then what a takeover of ours left, then the lock itself, which only goes
  // when nothing else is in it.
  std::vector<std::string> commands;
  if (fenced_) {
    commands.push_back(
        "*rmdir " + QuotedServerPath(lockFolder_ + "/" + holder_ + "/" + std::string(kFenceName)));
  }
  commands.push_back("rmdir " + QuotedServerPath(lockFolder_ + "/" + holder_));
  if (tookOverFrom_) {
    const std::string dead = tookOverFrom_->empty() ? std::string("none") : *tookOverFrom_;
    commands.push_back("*rmdir " +
                       QuotedServerPath(lockFolder_ + "/" + std::string(kTakeoverPrefix) + dead));
    if (!tookOverFrom_->empty()) {
      commands.push_back("*rmdir " + QuotedServerPath(lockFolder_ + "/" + *tookOverFrom_));
    }
  }
  commands.push_back("rmdir " + QuotedServerPath(lockFolder_));
  int code = RetryTransient(
      object_, ui_, "release of " + lockFolder_,
      [&] { return RunQuoteCommands(object_, cloudFolder_, commands); }, limits);
  if (code == CURLE_QUOTE_ERROR) code = ReleaseAfterLooking(limits);
  held_ = false;
  if (code != CURLE_OK) {
    CurlTrace("Could not remove " + lockFolder_ + ", code " + std::to_string(code));
    return code;
  }
  NoteHolder(false);
  return code;
}

int CloudLock::ReleaseAfterLooking(const TransferLimits& limits) {
  std::string listing;
  int code = RetryTransient(
      object_, ui_, "listing of " + lockFolder_,
      [&] { return ReadRemoteListing(object_, lockFolder_, listing); }, limits);
  // Gone: a try whose answer the line lost removed it.
  if (code == CURLE_REMOTE_FILE_NOT_FOUND) return CURLE_OK;
  if (code != CURLE_OK) return code;
  // A lock that another run took over, or took anew, meanwhile is that run's now. One without a
  // holder and without a takeover of ours is what a try whose answer the line lost left of ours.
  const std::string holder = HolderInListing(listing);
  const bool takenFromUs = !NamesInListing(listing, std::string(kTakeoverPrefix) + holder_).empty();
  if (takenFromUs || (!holder.empty() && holder != holder_)) {
    CurlTrace(lockFolder_ + " is held by " + holder + " now: left to it");
    return CURLE_OK;
  }
  std::vector<std::string> commands;
  for (const std::string_view prefix : {kHolderPrefix, kTakeoverPrefix}) {
    for (const std::string& name : NamesInListing(listing, prefix)) {
      commands.push_back("*rmdir " + QuotedServerPath(lockFolder_ + "/" + name));
    }
  }
  commands.push_back("rmdir " + QuotedServerPath(lockFolder_));
  return RetryTransient(
      object_, ui_, "release of " + lockFolder_,
      [&] { return RunQuoteCommands(object_, cloudFolder_, commands); }, limits);
}

}  // namespace korvant
