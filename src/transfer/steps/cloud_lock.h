#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/held_note.h"
#include "platform/run_presence.h"
#include "platform/stop_request.h"
#include "platform/user_interface.h"
#include "transfer/client/curl_class.h"
#include "transfer/steps/transfer_limits.h"

namespace korvant {

// One migration per cloud folder at a time. The tills of one shop share a cloud folder, and a
// roll-out often starts them together: without the lock two of them would each send their own
// installation into it and the cloud would hold a mix.
//
// The lock is the folder ".migration.lock" inside the cloud folder. SFTP's mkdir either makes it
// or fails, never both for two runs, so only one run holds it. It names its holder in a folder
// "holder-<run>" inside (a random run number and the workstation's name). A waiting run watches
// the holder's progress through two listings, the lock's and the cloud folder's (where the
// holder's temporary files grow); a lock that shows no progress for lockStaleAfter (10 minutes,
// more than a step's retries and stall limit together) was left by a run that died, and one of
// the waiting runs takes it over: it makes "takeover-<old holder>" inside, which only one run can
// make, then names itself the holder. A lock without a holder (its maker's line broke between the
// two mkdirs, or a takeover's did) is taken over once it has stayed so for lockHolderlessAfter,
// longer than a live maker can take to name itself, through "takeover-none-<n>", n one more than
// such entries there: each episode has its own name, so none left behind blocks the next. A run
// waits lockWaitLimit at most, and ends its wait when the run is asked to stop.
class CloudLock {
 public:
  // `object` is an open store session that outlives the lock; `cloudFolder` the server path of
  // the user's cloud installation.
  CloudLock(TCurlClass& object, platform::ProgressWindow& ui, std::string cloudFolder,
            const TransferLimits& limits = CurrentTransferLimits());

  // Where the run notes the lock it takes, per cloud folder and per user session, from before its
  // mkdir until the lock goes: this prefix, the cloud folder's account and the session. A later
  // run of the session that finds the cloud's lock held by the holder noted there takes it over
  // at once, instead of waiting for it to go stale, but only when that run is proven gone (its
  // presence, run_presence.h, is no more): the note is read as data, and one that names a live
  // run, another workstation's or anything else changes nothing.
  static constexpr std::string_view kLocalRecordPrefix = "C:\\Korvant\\.migration-lock-";
  const std::string& LocalRecord() const { return notePath_; }
  // Gives the lock back when it is still held (a run that ends early).
  ~CloudLock();
  CloudLock(const CloudLock&) = delete;
  CloudLock& operator=(const CloudLock&) = delete;

  // Takes the lock, waiting while another run holds it and shows progress; the window says so
  // meanwhile and keeps answering. 0 once held; otherwise libcurl's code of the step that failed,
  // or 28 when the wait limit passed, with `failure` saying why.
  int Take(std::string& failure);
  // Waits, without taking it, until no other run holds the lock or its holder died; `waited` tells
  // whether there was a lock to wait for. 0, or as Take.
  int AwaitFree(std::string& failure, bool& waited);
  // Takes the lock only where that needs no wait: none is there, the one there is an ended
  // earlier run's of this session, or it names no holder (both taken over at once: no run works
  // under a lock before its holder is there). For a complete cloud, where a run that holds the
  // lock commits nothing; elsewhere a lock without a holder is given its time. `taken` tells; 0,
  // or as Take.
  int TakeWithoutWaiting(bool& taken, std::string& failure);
  // Commands that open a request which may only run while this run still holds the lock: they
  // make an entry in the holder's folder, which fails once another run took the lock over (the
  // holder's folder is gone). `again`: a request before may have made the entry, and a takeover
  // may have found the holder's folder not empty: its marker must be absent as well. Release
  // removes the entry.
  std::vector<std::string> FenceCommands(bool again);
  // Removes the lock with everything in it, within `attempts` tries (0: the step's own). 0, or
  // libcurl's code (the lock then stays, and counts as left by a dead run once it shows no
  // progress, or at once for this workstation's next run).
  int Release(int attempts = 0);
  // Leaves the lock where it is, untried: the store is away. The session's note lets its next run
  // take it over at once once this one has ended.
  void Abandon();
  bool Held() const { return held_; }

  const std::string& LockFolder() const { return lockFolder_; }
  const std::string& Holder() const { return holder_; }

 private:
  enum class Attempt { kTaken, kHeldByOther, kFailed };
  enum class WaitMode { kTake, kAwaitFree, kTakeIfFree };
  int Wait(WaitMode mode, std::string& failure, bool& waited);
  Attempt TryTake(int& code);
  Attempt TryTakeOver(const std::string& deadHolder, const std::string& lockListing, int& code);
  // The note of this run, written before it tries for the lock.
  void NoteHolder();
  // The holder the session's note named when the run began, when it is proven gone.
  std::string GoneNotedHolder() const;
  int ReleaseNow(int attempts);
  // Release's way when its first request was refused: looks at the lock, then removes it while it
  // is still this run's.
  int ReleaseAfterLooking(const TransferLimits& limits);
  // The listings a waiting run watches, joined; `code` is 78 when the lock is gone.
  int Snapshot(std::string& lockListing, std::string& both);

  // While a run may wait for or hold the lock, a signal to end asks it to stop and give the lock
  // back first.
  platform::StopSignalWatch signals_;
  TCurlClass& object_;
  platform::ProgressWindow& ui_;
  std::string cloudFolder_;
  std::string lockFolder_;
  std::string holder_;  // "holder-<run>"
  TransferLimits limits_;
  bool held_ = false;
  bool fenced_ = false;  // FenceCommands made the entry
  bool left_ = false;    // abandoned: the note stays for the session's next run
  // The holder this run took the lock over from (empty: one that named none), when it did, and
  // the takeover entry it made.
  std::optional<std::string> tookOverFrom_;
  std::string takeoverEntry_;
  platform::RunPresence presence_;
  std::string notePath_;
  platform::HeldNote note_;
  bool noteRefusedTold_ = false;
  std::optional<std::string> notedAtStart_;
};

// The holder named in a listing of the lock folder: the "holder-..." entry that no
// "takeover-holder-..." entry names; the empty text when there is none.
std::string HolderInListing(std::string_view lockListing);

}  // namespace korvant
