#pragma once

// The main thread's message loop. Message targets stand for the framework's hidden
// windows: each has a window procedure; messages posted to it from any thread are
// delivered on the main thread, in posting order, when the loop processes messages.
// The loop is an interface so that a GUI binding can install its own.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace orvex {

class Clock;

using HWND = uint32_t;  // 0 is no window
inline constexpr HWND kNoWindow = 0;

struct TMessage {
  uint32_t Msg = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
  intptr_t Result = 0;
};

using TWndMethod = std::function<void(TMessage&)>;
using TimerId = uint32_t;

class TMessageLoop {
 public:
  virtual ~TMessageLoop() = default;

  // Creates a message target whose window procedure is method (AllocateHWnd).
  virtual HWND AllocateHWnd(TWndMethod method) = 0;
  // Destroys the target; messages still queued for it are dropped (DeallocateHWnd).
  virtual void DeallocateHWnd(HWND wnd) = 0;
  // Default handling of a message no window procedure handled; its result.
  virtual intptr_t DefWindowProc(HWND wnd, const TMessage& message) = 0;

  // Any thread. False when the target does not exist (any more).
  virtual bool PostMessage(HWND wnd, uint32_t msg, uintptr_t wparam, intptr_t lparam) = 0;
  // Main thread: runs the window procedure now and returns the message result.
  virtual intptr_t SendMessage(HWND wnd, uint32_t msg, uintptr_t wparam, intptr_t lparam) = 0;

  // Main thread: delivers the messages pending now and fires the timers that are due.
  // True when anything was delivered.
  virtual bool ProcessMessages() = 0;
  // Main thread: waits until input is pending (a posted message or a due timer) or
  // timeout_ms has passed on the loop's clock; true when input is pending.
  virtual bool WaitForInput(uint64_t timeout_ms) = 0;

  // Calls tick on the main thread every interval_ms while the loop processes messages.
  virtual TimerId StartTimer(uint32_t interval_ms, std::function<void()> tick) = 0;
  virtual void StopTimer(TimerId id) = 0;

  virtual Clock& clock() = 0;
};

// The standard-library loop: a mutex-guarded queue and a condition variable, timers
// scheduled on the given clock. The thread that constructs it is its main thread;
// ProcessMessages and SendMessage called from any other thread deliver nothing (false and
// 0), so window procedures and timer ticks only ever run on the main thread.
// An exception thrown by a window procedure or a tick is handed to on_exception (and
// swallowed when it is empty) instead of unwinding through the loop. Window handles and
// timer ids are unique across all standard loops of the process, so a handle kept from a
// loop that has since been replaced never names a target of the new one.
std::unique_ptr<TMessageLoop> MakeStdMessageLoop(
    Clock& clock, std::function<void(std::exception_ptr)> on_exception = {});

}  // namespace orvex
