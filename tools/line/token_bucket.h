#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

namespace korvant::line {

// The rate of one direction of a line, shared by every connection over it. A reader pays for what
// it has read and then waits until the line could have carried it: the balance may go below zero,
// and whoever finds it there waits until it is back. A sender is never more than one read ahead,
// so its own socket buffers hold it back as a real bottleneck does.
class TokenBucket {
 public:
  using Clock = std::chrono::steady_clock;

  // `bytesPerSecond` 0: no limit.
  explicit TokenBucket(std::uint64_t bytesPerSecond)
      : rate_(bytesPerSecond),
        // A burst of 10 ms, not less than one full-sized TCP segment's worth of reads.
        capacity_(std::max<double>(static_cast<double>(bytesPerSecond) / 100.0, 16 * 1024.0)),
        balance_(capacity_),
        last_(Clock::now()) {}

  bool Limited() const { return rate_ != 0; }

  // The most a reader should take at once: 10 ms of the line, at least 4 KiB, at most `most`.
  std::size_t Portion(std::size_t most) const {
    if (!Limited()) return most;
    return std::clamp<std::size_t>(static_cast<std::size_t>(rate_ / 100), 4096, most);
  }

  // Charges `bytes` and waits until the line has carried them.
  void Pay(std::size_t bytes) {
    if (!Limited()) return;
    Clock::time_point until;
    {
      std::lock_guard lock(mutex_);
      Refill();
      balance_ -= static_cast<double>(bytes);
      if (balance_ >= 0) return;
      until = last_ + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double>(-balance_ / static_cast<double>(rate_)));
    }
    std::this_thread::sleep_until(until);
  }

 private:
  void Refill() {
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - last_).count();
    balance_ = std::min(capacity_, balance_ + seconds * static_cast<double>(rate_));
    last_ = now;
  }

  const std::uint64_t rate_;
  const double capacity_;
  double balance_;
  Clock::time_point last_;
  std::mutex mutex_;
};

}  // namespace korvant::line
