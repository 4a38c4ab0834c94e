#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/MessageLoop.h"

namespace orvex {

namespace {

// Process-wide, so that handles and ids stay unique across loops (see MakeStdMessageLoop).
std::atomic<HWND> next_window_handle{1};
std::atomic<TimerId> next_timer_id{1};

// Zero means "none" for both handles and ids, so it is skipped when a counter wraps.
template <typename Id>
Id DrawNonZero(std::atomic<Id>& counter) {
  Id id = counter.fetch_add(1);
  while (id == 0) id = counter.fetch_add(1);
  return id;
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max()
                                                      : a + b;
}

using Procedure = std::shared_ptr<const TWndMethod>;
using Tick = std::shared_ptr<const std::function<void()>>;

struct PostedMessage {
  uint64_t serial = 0;
  HWND target = kNoWindow;
  TMessage message;
};

struct ScheduledTimer {
  uint32_t interval_ms = 0;
  uint64_t due_ms = 0;
  Tick tick;

  bool Runs() const { return interval_ms > 0 && *tick; }
};

class StdMessageLoop final : public TMessageLoop {
 public:
  StdMessageLoop(Clock& clock, std::function<void(std::exception_ptr)> on_exception)
      : clock_(clock),
        on_exception_(std::move(on_exception)),
        main_thread_(std::this_thread::get_id()) {}

  HWND AllocateHWnd(TWndMethod method) override {
    auto procedure = std::make_shared<const TWndMethod>(std::move(method));
    std::lock_guard lock(mutex_);
    HWND wnd = DrawNonZero(next_window_handle);
    while (windows_.contains(wnd)) wnd = DrawNonZero(next_window_handle);
    windows_.emplace(wnd, std::move(procedure));
    return wnd;
  }

  void DeallocateHWnd(HWND wnd) override {
    // The procedure is released after the lock: destroying what it captured may post.
    Procedure released;
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(wnd);
    if (found == windows_.end()) return;
    released = std::move(found->second);
    windows_.erase(found);
    std::erase_if(queue_, [wnd](const PostedMessage& posted) { return posted.target == wnd; });
  }

  intptr_t DefWindowProc(HWND /*wnd*/, const TMessage& /*message*/) override { return 0; }

  bool PostMessage(HWND wnd, uint32_t msg, uintptr_t wparam, intptr_t lparam) override {
    {
      std::lock_guard lock(mutex_);
      if (!windows_.contains(wnd)) return false;
      queue_.push_back(PostedMessage{next_serial_++, wnd, TMessage{msg, wparam, lparam, 0}});
    }
    input_arrived_.notify_all();
    return true;
  }

  intptr_t SendMessage(HWND wnd, uint32_t msg, uintptr_t wparam, intptr_t lparam) override {
    if (!OnMainThread()) return 0;
    Procedure procedure;
    {
      std::lock_guard lock(mutex_);
      const auto found = windows_.find(wnd);
      if (found == windows_.end()) return 0;
      procedure = found->second;
    }
    TMessage message{msg, wparam, lparam, 0};
    Deliver(*procedure, message);
    return message.Result;
  }

  bool ProcessMessages() override {
    if (!OnMainThread()) return false;
    const bool delivered = DeliverPendingMessages();
    const bool fired = FireDueTimers();
    return delivered || fired;
  }

  bool WaitForInput(uint64_t timeout_ms) override {
    std::unique_lock lock(mutex_);
    uint64_t deadline_ms = SaturatingAdd(clock_.TickCount(), timeout_ms);
    for (const auto& [id, timer] : timers_) {
      if (timer.Runs()) deadline_ms = std::min(deadline_ms, timer.due_ms);
    }
    return clock_.WaitUntil(lock, input_arrived_, deadline_ms, [this] { return InputPending(); });
  }

  TimerId StartTimer(uint32_t interval_ms, std::function<void()> tick) override {
    auto shared_tick = std::make_shared<const std::function<void()>>(std::move(tick));
    std::lock_guard lock(mutex_);
    TimerId id = DrawNonZero(next_timer_id);
    while (timers_.contains(id)) id = DrawNonZero(next_timer_id);
    timers_.emplace(id, ScheduledTimer{interval_ms, SaturatingAdd(clock_.TickCount(), interval_ms),
                                       std::move(shared_tick)});
    return id;
  }

  void StopTimer(TimerId id) override {
    // As with procedures, the tick is released after the lock.
    Tick released;
    std::lock_guard lock(mutex_);
    const auto found = timers_.find(id);
    if (found == timers_.end()) return;
    released = std::move(found->second.tick);
    timers_.erase(found);
  }

  Clock& clock() override { return clock_; }

 private:
  bool OnMainThread() const { return std::this_thread::get_id() == main_thread_; }

  // Caller holds mutex_.
  bool InputPending() const {
    if (!queue_.empty()) return true;
    const uint64_t now = clock_.TickCount();
    return std::any_of(timers_.begin(), timers_.end(), [now](const auto& entry) {
      return entry.second.Runs() && entry.second.due_ms <= now;
    });
  }

  // Delivers only what was queued when the pass began, so a procedure that posts to itself
  // cannot keep the pass going for ever. A nested pass may deliver some of these messages
  // first, and a deallocation may drop some; each pass takes whatever is still at the front.
  bool DeliverPendingMessages() {
    uint64_t end_serial = 0;
    {
      std::lock_guard lock(mutex_);
      end_serial = next_serial_;
    }
    bool delivered = false;
    for (;;) {
      Procedure procedure;
      TMessage message;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty() || queue_.front().serial >= end_serial) break;
        // Deallocation removes a target's messages, so the target of a queued one exists.
        procedure = windows_.at(queue_.front().target);
        message = queue_.front().message;
        queue_.pop_front();
      }
      Deliver(*procedure, message);
      delivered = true;
    }
    return delivered;
  }

  // A timer is re-armed when it fires, before its tick runs, as the system's timers are:
  // a tick that processes messages itself does not fire its own timer again, and a late
  // pass fires each timer once instead of catching up on the ticks it missed.
  bool FireDueTimers() {
    std::vector<std::pair<uint64_t, TimerId>> due;
    {
      std::lock_guard lock(mutex_);
      const uint64_t now = clock_.TickCount();
      for (const auto& [id, timer] : timers_) {
        if (timer.Runs() && timer.due_ms <= now) due.emplace_back(timer.due_ms, id);
      }
    }
    std::sort(due.begin(), due.end());
    bool fired = false;
    for (const auto& [due_ms, id] : due) {
      Tick tick;
      {
        std::lock_guard lock(mutex_);
        const auto found = timers_.find(id);
        // An earlier tick may have stopped this timer, or fired it in a nested pass.
        const uint64_t now = clock_.TickCount();
        if (found == timers_.end() || found->second.due_ms > now) continue;
        found->second.due_ms = SaturatingAdd(now, found->second.interval_ms);
        tick = found->second.tick;
      }
      try {
        (*tick)();
      } catch (...) {
        Report(std::current_exception());
      }
      fired = true;
    }
    return fired;
  }

  void Deliver(const TWndMethod& procedure, TMessage& message) {
    if (!procedure) return;
    try {
      procedure(message);
    } catch (...) {
      Report(std::current_exception());
    }
  }

  void Report(std::exception_ptr error) {
    if (!on_exception_) return;
    try {
      on_exception_(std::move(error));
    } catch (...) {
      // The handler's own failure has nowhere further to go, and unwinding through the
      // loop would abandon the messages and timers still due in this pass.
    }
  }

  Clock& clock_;
  const std::function<void(std::exception_ptr)> on_exception_;
  const std::thread::id main_thread_;

  std::mutex mutex_;
  std::condition_variable input_arrived_;
  std::unordered_map<HWND, Procedure> windows_;
  std::deque<PostedMessage> queue_;
  uint64_t next_serial_ = 0;
  std::map<TimerId, ScheduledTimer> timers_;
};

}  // namespace

std::unique_ptr<TMessageLoop> MakeStdMessageLoop(
    Clock& clock, std::function<void(std::exception_ptr)> on_exception) {
  return std::make_unique<StdMessageLoop>(clock, std::move(on_exception));
}

}  // namespace orvex
