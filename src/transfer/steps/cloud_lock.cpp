#include "transfer/steps/cloud_lock.h"

#include <curl/curl.h>

#include <algorithm>
#include <iomanip>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/stop_request.h"
#include "transfer/client/curl_trace.h"
#include "transfer/client/remote_file_steps.h"
#include "transfer/client/remote_names.h"
#include "transfer/steps/retried_step.h"

namespace korvant {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kLockName = ".migration.lock";
constexpr std::string_view kHolderPrefix = "holder-";
constexpr std::string_view kTakeoverPrefix = "takeover-";
constexpr std::string_view kFenceName = "committing";
constexpr std::string_view kHolderlessTakeover = "takeover-none";
// A holder's name: the prefix, 16 hex digits, "-" and up to 32 letters and digits.
constexpr std::size_t kLongestHolder = 64;

std::string WaitNotice() {
  return "Een andere werkplek van deze winkel zet zijn installatie in Korvant, even wachten ...";
}

bool Plain(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The workstation's name, letters and digits only.
std::string Workstation() {
  std::string workstation;
  for (const char c : platform::EnvironmentValue("COMPUTERNAME").value_or("")) {
    if (Plain(c) && workstation.size() < 32) workstation += c;
  }
  return workstation.empty() ? std::string("werkplek") : workstation;
}

// A random run number and the workstation's name: enough to tell the runs of one shop apart in a
// listing, and for the support desk to see whose lock it is.
std::string NewHolderName() {
  std::random_device device;
  std::ostringstream run;
  run << std::hex << std::setw(16) << std::setfill('0')
      << ((static_cast<std::uint64_t>(device()) << 32) | device());
  return std::string(kHolderPrefix) + run.str() + "-" + Workstation();
}

// The session's note for this cloud folder: its account (the folder above "Installer"), letters
// and digits as they are and any other byte as "_" and two hex digits, cut at 64 characters, then
// the session. Two accounts that share a cut name share a note: neither's holder is the other's,
// so the note only loses its use, never decides wrongly.
std::string LocalRecordPath(std::string_view cloudFolder) {
  std::string_view account = cloudFolder.substr(0, cloudFolder.rfind('/'));
  account = account.substr(account.rfind('/') + 1);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name;
  for (const char c : account) {
    if (Plain(c)) {
      name += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      name += {'_', kHex[byte >> 4], kHex[byte & 15]};
    }
  }
  if (name.size() > 64) name.resize(64);
  return std::string(CloudLock::kLocalRecordPrefix) + name + "-" + platform::UserSessionName();
}

// A note's content as data: a holder's name of this workstation, or nothing. A name of another
// workstation could never be proven gone from here.
std::optional<std::string> HolderInNote(std::string_view text) {
  if (text.size() > kLongestHolder || text.rfind(kHolderPrefix, 0) != 0) return std::nullopt;
  for (const char c : text) {
    if (!Plain(c) && c != '-') return std::nullopt;
  }
  if (!text.ends_with("-" + Workstation())) return std::nullopt;
  return std::string(text);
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

std::string StopText() {
  return "Gestopt op verzoek, er is niets naar Korvant gestuurd";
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
      limits_(limits),
      presence_(holder_),
      notePath_(LocalRecordPath(cloudFolder_)) {}

CloudLock::~CloudLock() {
  // A run that ends early has spent its attempts on the store already: one try, and where it
  // fails the session's note lets its next run take the lock over at once.
  if (held_) Release(1);
  // A note of a lock not taken names nothing; one of a lock left behind stays for the next run.
  if (!held_ && !left_) note_.Remove();
}

void CloudLock::Abandon() {
  held_ = false;
  left_ = true;
  note_.LetGo();
}

void CloudLock::NoteHolder() {
  if (note_.Held()) return;
  // Without the note a lock left behind only waits to go stale; a note another run of the
  // session holds is left to it, and tried for again at the next attempt.
  if (!note_.Write(notePath_, holder_) && !noteRefusedTold_) {
    noteRefusedTold_ = true;
    CurlTrace("Could not note the lock's holder in " + notePath_);
  }
}

std::string CloudLock::GoneNotedHolder() const {
  if (!notedAtStart_ || notedAtStart_->empty()) return {};
  if (!platform::RunPresenceGone(*notedAtStart_)) return {};
  return *notedAtStart_;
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

CloudLock::Attempt CloudLock::TryTakeOver(const std::string& deadHolder,
                                          const std::string& lockListing, int& code) {
  if (platform::StopRequested() != platform::StopReason::kNone) {
    code = CURLE_OK;
    return Attempt::kHeldByOther;
  }
  // A holder's takeover is named after it; a lock without one gets the next episode's name, the
  // same for every run that saw the same listing.
  std::string marker = std::string(kTakeoverPrefix) + deadHolder;
  if (deadHolder.empty()) {
    marker = std::string(kHolderlessTakeover) + "-" +
             std::to_string(NamesInListing(lockListing, kHolderlessTakeover).size() + 1);
  }
  NoteHolder();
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
    takeoverEntry_ = marker;
    CurlTrace("Took over " + lockFolder_ + " from " +
              (deadHolder.empty() ? std::string("a run that named no holder") : deadHolder) + " (" +
              marker + ")");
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

int CloudLock::Wait(WaitMode mode, std::string& failure, bool& waited) {
  const bool take = mode != WaitMode::kAwaitFree;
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
  // Read once, before this run writes its own.
  if (!notedAtStart_) {
    const std::optional<std::string> note = platform::ReadNote(notePath_, kLongestHolder + 1);
    notedAtStart_ = note ? HolderInNote(*note).value_or("") : std::string();
  }
  for (;;) {
    int code = CURLE_OK;
    if (platform::StopRequested() != platform::StopReason::kNone) {
      CurlTrace("Stopped while waiting for " + lockFolder_);
      failure = StopText();
      restore();
      return CURLE_ABORTED_BY_CALLBACK;
    }
    if (take) {
      // Noted before the mkdir: a run killed while its answer was under way is still known.
      NoteHolder();
      const Attempt attempt = TryTake(code);
      if (attempt == Attempt::kTaken) {
        held_ = true;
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
    const bool ownEarlierRun = !holder.empty() && holder == GoneNotedHolder();
    const bool takeAtOnce = ownEarlierRun || (mode == WaitMode::kTakeIfFree && holder.empty());
    if (ownEarlierRun) {
      CurlTrace(lockFolder_ + " is held by " + holder +
                ", an earlier run of this session that ended");
    }
    const auto staleAfter =
        holder.empty() ? std::chrono::seconds(limits_.lockHolderlessAfter) : limits_.lockStaleAfter;
    if (both != seen && !takeAtOnce) {
      seen = both;
      lastProgress = now;
    } else if (takeAtOnce || now - lastProgress >= staleAfter) {
      const std::string deadHolder = holder;
      const Attempt attempt = TryTakeOver(deadHolder, lockListing, code);
      if (attempt == Attempt::kTaken) {
        held_ = true;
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
    if (mode == WaitMode::kTakeIfFree) {
      CurlTrace(lockFolder_ + " is held by " + HolderInListing(lockListing) + ": not waited for");
      restore();
      return CURLE_OK;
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
  return Wait(WaitMode::kTake, failure, waited);
}

int CloudLock::AwaitFree(std::string& failure, bool& waited) {
  return Wait(WaitMode::kAwaitFree, failure, waited);
}

int CloudLock::TakeWithoutWaiting(bool& taken, std::string& failure) {
  bool waited = false;
  const int code = held_ ? CURLE_OK : Wait(WaitMode::kTakeIfFree, failure, waited);
  taken = held_;
  return code;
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
  // Given back even by a run asked to stop: that is what stopping is for.
  object_.SetStoppable(false);
  const int code = ReleaseNow(attempts);
  object_.SetStoppable(true);
  return code;
}

int CloudLock::ReleaseNow(int attempts) {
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
    commands.push_back("*rmdir " + QuotedServerPath(lockFolder_ + "/" + takeoverEntry_));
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
    left_ = true;
    note_.LetGo();
    return code;
  }
  note_.Remove();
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
  // Our holder stays while its fence's entry is in it: the store may have refused that rmdir.
  if (fenced_) {
    commands.push_back(
        "*rmdir " + QuotedServerPath(lockFolder_ + "/" + holder_ + "/" + std::string(kFenceName)));
  }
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
