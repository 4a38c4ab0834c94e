#pragma once

// The application object: owns the main thread's message loop and clock, handles
// exceptions that must not escape a window procedure, and carries the terminated flag.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "platform/Clock.h"
#include "platform/MessageLoop.h"

namespace orvex {

class TObject;

using TExceptionEvent = std::function<void(TObject* Sender, std::exception_ptr error)>;

// A clock with the loop that runs on it; they are installed and handed back together
// because the loop refers to the clock. The loop is declared last so that it goes first.
struct ClockAndLoop {
  std::shared_ptr<Clock> clock;
  std::unique_ptr<TMessageLoop> loop;
};

class TApplication {
 public:
  TApplication();
  ~TApplication();

  TMessageLoop& MessageLoop();
  Clock& clock();
  // Replaces clock and loop together (a test's manual clock, a GUI binding's loop) and
  // returns the ones replaced, so that they can be put back later. A null loop means the
  // standard loop on the given clock, reporting to HandleException; a null clock, the
  // real one. Call it on the main thread while no window procedure, tick or other thread
  // is using the current loop: the replaced loop is destroyed unless the caller keeps it.
  ClockAndLoop Install(std::shared_ptr<Clock> clock, std::unique_ptr<TMessageLoop> loop = nullptr);

  void ProcessMessages();
  // Waits ms milliseconds on the loop's clock while delivering messages and timer ticks.
  // On a manual clock it returns at once, the clock ms further on, having delivered what
  // fell due on the way. Delay(0) returns at once without delivering anything.
  void Delay(uint64_t ms);

  // Call from a catch block: hands the current exception to OnException, or, with no
  // handler assigned, swallows it (the framework would show it in a message box).
  void HandleException(TObject* Sender);
  const TExceptionEvent& OnException() const { return on_exception_; }
  void setOnException(TExceptionEvent handler) { on_exception_ = std::move(handler); }

  bool Terminated() const { return terminated_; }
  void Terminate() { terminated_ = true; }

 private:
  std::shared_ptr<Clock> clock_;
  std::unique_ptr<TMessageLoop> loop_;
  TExceptionEvent on_exception_;
  bool terminated_ = false;
};

TApplication& Application();

// Replaces the application's clock for one scope, with the standard loop on top of it;
// the previous clock and loop (the same objects) come back when the scope ends.
class ScopedManualClock {
 public:
  explicit ScopedManualClock(uint64_t start_ms = 0);
  ~ScopedManualClock();
  ScopedManualClock(const ScopedManualClock&) = delete;
  ScopedManualClock& operator=(const ScopedManualClock&) = delete;
  ManualClock& clock() { return *clock_; }

 private:
  std::shared_ptr<ManualClock> clock_;
  ClockAndLoop previous_;
};

}  // namespace orvex
