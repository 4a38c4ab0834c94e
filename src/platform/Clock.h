#pragma once

// Time as the components see it. Every wait in the library goes through a Clock, so tests
// install a ManualClock and never sleep.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace orvex {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start, monotonic (the system's tick count).
  virtual uint64_t TickCount() const = 0;
  // Blocks the calling thread for ms milliseconds.
  virtual void Sleep(uint64_t ms) = 0;
  // Waits on cv (lock held by the caller) until ready() holds or the tick count reaches
  // deadline_ms; returns ready(). A manual clock never blocks: when ready() is false it
  // moves time forward to the deadline instead.
  virtual bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         uint64_t deadline_ms, const std::function<bool()>& ready) = 0;
};

class RealClock final : public Clock {
 public:
  uint64_t TickCount() const override;
  void Sleep(uint64_t ms) override;
  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 uint64_t deadline_ms, const std::function<bool()>& ready) override;
};

class ManualClock final : public Clock {
 public:
  explicit ManualClock(uint64_t start_ms = 0) : now_(start_ms) {}
  uint64_t TickCount() const override { return now_.load(); }
  void Sleep(uint64_t ms) override { Advance(ms); }
  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 uint64_t deadline_ms, const std::function<bool()>& ready) override;
  void Advance(uint64_t ms) { now_ += ms; }
  void Set(uint64_t ms) { now_ = ms; }

 private:
  std::atomic<uint64_t> now_;
};

}  // namespace orvex
