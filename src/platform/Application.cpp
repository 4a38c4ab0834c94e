#include "platform/Application.h"

#include <utility>

namespace orvex {

TApplication::TApplication() {
  Install(nullptr);
}

TApplication::~TApplication() = default;

TMessageLoop& TApplication::MessageLoop() {
  return *loop_;
}

Clock& TApplication::clock() {
  return *clock_;
}

ClockAndLoop TApplication::Install(std::shared_ptr<Clock> clock,
                                   std::unique_ptr<TMessageLoop> loop) {
  if (!clock) clock = std::make_shared<RealClock>();
  if (!loop) {
    // The loop hands over an exception it caught; rethrowing it here gives HandleException
    // the catch block it is written for.
    loop = MakeStdMessageLoop(*clock, [this](std::exception_ptr error) {
      try {
        std::rethrow_exception(std::move(error));
      } catch (...) {
        HandleException(nullptr);
      }
    });
  }
  return ClockAndLoop{std::exchange(clock_, std::move(clock)),
                      std::exchange(loop_, std::move(loop))};
}

void TApplication::ProcessMessages() {
  loop_->ProcessMessages();
}

void TApplication::Delay(uint64_t ms) {
  TMessageLoop& loop = MessageLoop();
  Clock& loop_clock = loop.clock();
  const uint64_t start = loop_clock.TickCount();
  const auto remaining = [&] {
    const uint64_t elapsed = loop_clock.TickCount() - start;
    return elapsed < ms ? ms - elapsed : 0;
  };
  while (remaining() > 0) {
    loop.ProcessMessages();
    if (const uint64_t left = remaining(); left > 0) loop.WaitForInput(left);
  }
}

void TApplication::HandleException(TObject* Sender) {
  std::exception_ptr error = std::current_exception();
  if (error && on_exception_) on_exception_(Sender, std::move(error));
}

TApplication& Application() {
  // Never destroyed: components that outlive main's scope (statics) may still stop timers
  // or free message targets at exit, and the application must be there for them.
  static TApplication* const application = new TApplication;
  return *application;
}

ScopedManualClock::ScopedManualClock(uint64_t start_ms)
    : clock_(std::make_shared<ManualClock>(start_ms)), previous_(Application().Install(clock_)) {}

ScopedManualClock::~ScopedManualClock() {
  Application().Install(std::move(previous_.clock), std::move(previous_.loop));
}

}  // namespace orvex
