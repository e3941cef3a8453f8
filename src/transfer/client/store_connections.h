#pragma once

#include <memory>

namespace korvant {

// A cache of libcurl connections that transfers of several sessions share (a CURLSH sharing
// CURL_LOCK_DATA_CONNECT): a transfer that finds an idle SSH session to the store with the same
// credentials goes over it instead of logging in again. Destroying it logs its sessions out.
class ConnectionShare {
 public:
  ConnectionShare();
  ~ConnectionShare();
  ConnectionShare(const ConnectionShare&) = delete;
  ConnectionShare& operator=(const ConnectionShare&) = delete;

  // The CURLSH handle, or null when libcurl could not make one (each session then connects on
  // its own, as without a run).
  void* Handle() const { return share_; }

 private:
  void* share_ = nullptr;
};

// The SSH session of one run: while it lives, every store session (store_session.h) sends its
// transfers over the one connection the first login opened, so a run logs in once on a sound
// line. A transfer that failed in a way that may have left the session broken drops it: the next
// transfer logs in again (inside the retries), and the broken one is closed once no session holds
// it any more. One run at a time; the last one made is the current one.
class StoreConnections {
 public:
  StoreConnections();
  ~StoreConnections();
  StoreConnections(const StoreConnections&) = delete;
  StoreConnections& operator=(const StoreConnections&) = delete;

  // The share of the run under way, or null outside a run.
  static std::shared_ptr<ConnectionShare> Current();
  // The run's later transfers no longer use `broken`'s sessions (nothing when it is not the
  // current share any more).
  static void Drop(const std::shared_ptr<ConnectionShare>& broken);

 private:
  std::shared_ptr<ConnectionShare> share_;
  StoreConnections* outer_ = nullptr;
};

}  // namespace korvant
