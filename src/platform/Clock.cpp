#include "platform/Clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace orvex {

namespace {

// No single sleep or condition-variable wait is longer than this, so a deadline far in the
// future (the largest tick count stands for "no deadline") cannot overflow the signed
// duration arithmetic of the standard library; the loop around the wait waits again.
constexpr uint64_t kLongestSingleWaitMs = 60ull * 60 * 1000;

}  // namespace

uint64_t RealClock::TickCount() const {
  const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count());
}

void RealClock::Sleep(uint64_t ms) {
  for (uint64_t remaining = ms; remaining > 0;) {
    const uint64_t step = std::min(remaining, kLongestSingleWaitMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(step));
    remaining -= step;
  }
}

bool RealClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                          uint64_t deadline_ms, const std::function<bool()>& ready) {
  while (!ready()) {
    const uint64_t now = TickCount();
    if (now >= deadline_ms) return false;
    const uint64_t wait_ms = std::min(deadline_ms - now, kLongestSingleWaitMs);
    cv.wait_for(lock, std::chrono::milliseconds(wait_ms));
  }
  return true;
}

bool ManualClock::WaitUntil(std::unique_lock<std::mutex>& /*lock*/, std::condition_variable& /*cv*/,
                            uint64_t deadline_ms, const std::function<bool()>& ready) {
  if (ready()) return true;
  // Only ever forward: another thread may have moved the clock past the deadline already.
  uint64_t now = now_.load();
  while (now < deadline_ms && !now_.compare_exchange_weak(now, deadline_ms)) {
  }
  return ready();
}

}  // namespace orvex
