#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/user_interface.h"
#include "transfer/curl_class.h"
#include "transfer/transfer_limits.h"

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
// make, then names itself the holder. A run waits lockWaitLimit at most.
class CloudLock {
 public:
  // `object` is an open store session that outlives the lock; `cloudFolder` the server path of
  // the user's cloud installation.
  CloudLock(TCurlClass& object, platform::ProgressWindow& ui, std::string cloudFolder,
            const TransferLimits& limits = CurrentTransferLimits());

  // Where the workstation notes the lock it holds, until the lock goes (a Windows path). A later
  // run that finds the cloud's lock held by the holder noted there knows it for this
  // workstation's own earlier run, which ended without giving it back (killed, or the store gone
  // when it tried), and takes it over at once instead of waiting for it to go stale. One
  // workstation runs one migration at a time anyway: its runs share the staging folder.
  static constexpr std::string_view kLocalRecord = "C:\\Korvant\\.migration-lock";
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
  // Leaves the lock where it is, untried: the store is away. The workstation's note lets its
  // next run take it over at once.
  void Abandon() { held_ = false; }
  bool Held() const { return held_; }

  const std::string& LockFolder() const { return lockFolder_; }
  const std::string& Holder() const { return holder_; }

 private:
  enum class Attempt { kTaken, kHeldByOther, kFailed };
  int Wait(bool take, std::string& failure, bool& waited);
  Attempt TryTake(int& code);
  Attempt TryTakeOver(const std::string& deadHolder, int& code);
  void NoteHolder(bool held) const;
  // Release's way when its first request was refused: looks at the lock, then removes it while it
  // is still this run's.
  int ReleaseAfterLooking(const TransferLimits& limits);
  // The listings a waiting run watches, joined; `code` is 78 when the lock is gone.
  int Snapshot(std::string& lockListing, std::string& both);

  TCurlClass& object_;
  platform::ProgressWindow& ui_;
  std::string cloudFolder_;
  std::string lockFolder_;
  std::string holder_;  // "holder-<run>"
  TransferLimits limits_;
  bool held_ = false;
  bool fenced_ = false;  // FenceCommands made the entry
  // The holder this run took the lock over from (empty: one that named none), when it did.
  std::optional<std::string> tookOverFrom_;
};

// The holder named in a listing of the lock folder: the "holder-..." entry that no
// "takeover-holder-..." entry names; the empty text when there is none.
std::string HolderInListing(std::string_view lockListing);

}  // namespace korvant
