#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace korvant::line {

// Bytes of one direction of one connection, each block due at the time it arrived plus the
// delay. The queue is bounded, so a fast sender is held back as by a real line's buffers instead
// of filling memory.
class DelayedPipe {
 public:
  using Clock = std::chrono::steady_clock;

  explicit DelayedPipe(std::chrono::milliseconds delay) : delay_(delay) {}

  // Blocks while the queue is full; false once the pipe is broken.
  bool Push(std::vector<char> block) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return broken_ || queued_ < kMaxQueued; });
    if (broken_) return false;
    queued_ += block.size();
    blocks_.push_back({Clock::now() + delay_, std::move(block)});
    changed_.notify_all();
    return true;
  }
  void End() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  void Break() {
    std::lock_guard lock(mutex_);
    broken_ = true;
    changed_.notify_all();
  }
  // The next block once it is due; empty at the end of the stream or when the pipe broke.
  std::vector<char> Pop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (broken_) return {};
      if (!blocks_.empty()) {
        const auto due = blocks_.front().due;
        if (Clock::now() >= due) break;
        changed_.wait_until(lock, due);
        continue;
      }
      if (ended_) return {};
      changed_.wait(lock);
    }
    std::vector<char> block = std::move(blocks_.front().data);
    blocks_.pop_front();
    queued_ -= block.size();
    changed_.notify_all();
    return block;
  }

 private:
  static constexpr std::size_t kMaxQueued = 32 * 1024 * 1024;
  struct Block {
    Clock::time_point due;
    std::vector<char> data;
  };
  const std::chrono::milliseconds delay_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block> blocks_;
  std::size_t queued_ = 0;
  bool ended_ = false;
  bool broken_ = false;
};

}  // namespace korvant::line
