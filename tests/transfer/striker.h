/*
 * Polls a condition about every millisecond on a thread of its own and fires a callback at the
 * first true answer. Stopping joins that thread, so after Stop() the answer of struck() no longer
 * changes.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace korvant::testing {

// Runs `action` once, from another thread, as soon as `ready` holds; gives up after 60 s.
class Striker {
 public:
  Striker(std::function<bool()> ready, std::function<void()> action)
      : thread_([this, ready = std::move(ready), action = std::move(action)] {
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
          while (!stop_ && std::chrono::steady_clock::now() < deadline) {
            if (ready()) {
              action();
              struck_ = true;
              return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~Striker() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool struck() const { return struck_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> struck_{false};
  // Declared last because the thread starts during construction and uses both flags, which must
  // exist by then.
  std::thread thread_;
};

}  // namespace korvant::testing
