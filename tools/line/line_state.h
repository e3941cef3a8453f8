#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace korvant::line {

// What happens to the line as a whole: whether bytes move (frozen: the connections stay open and
// nothing passes, as when a router hangs) and whether the far end answers (an outage: open
// connections are cut and new ones refused, as when the store is down). Each lasts a given time
// or until ended.
class LineState {
 public:
  using Clock = std::chrono::steady_clock;
  using Seconds = std::chrono::duration<double>;

  void Freeze(std::optional<Seconds> lasting) { Start(frozenUntil_, lasting); }
  void EndFreeze() { End(frozenUntil_); }
  void Outage(std::optional<Seconds> lasting) { Start(outageUntil_, lasting); }
  void EndOutage() { End(outageUntil_); }

  bool Frozen() {
    std::lock_guard lock(mutex_);
    return Clock::now() < frozenUntil_;
  }
  bool InOutage() {
    std::lock_guard lock(mutex_);
    return Clock::now() < outageUntil_;
  }
  // Returns once the line is not frozen.
  void WaitWhileFrozen() {
    std::unique_lock lock(mutex_);
    while (Clock::now() < frozenUntil_) {
      if (frozenUntil_ == Clock::time_point::max()) {
        changed_.wait(lock);
      } else {
        changed_.wait_until(lock, frozenUntil_);
      }
    }
  }

 private:
  void Start(Clock::time_point& until, std::optional<Seconds> lasting) {
    std::lock_guard lock(mutex_);
    until = lasting ? Clock::now() + std::chrono::duration_cast<Clock::duration>(*lasting)
                    : Clock::time_point::max();
    changed_.notify_all();
  }
  void End(Clock::time_point& until) {
    std::lock_guard lock(mutex_);
    until = Clock::time_point::min();
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  Clock::time_point frozenUntil_ = Clock::time_point::min();
  Clock::time_point outageUntil_ = Clock::time_point::min();
};

}  // namespace korvant::line
