#include "platform/Timer.h"

#include "platform/Application.h"

namespace orvex {

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {}

TTimer::~TTimer() {
  if (timer_id_ != 0) Application().MessageLoop().StopTimer(timer_id_);
}

void TTimer::setInterval(uint32_t interval_ms) {
  if (interval_ms == interval_) return;
  interval_ = interval_ms;
  UpdateTimer();
}

void TTimer::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  UpdateTimer();
}

void TTimer::setOnTimer(TNotifyEvent handler) {
  on_timer_ = std::move(handler);
  UpdateTimer();
}

void TTimer::DoOnTimer() {
  // A handler may assign a new OnTimer or destroy this timer while it runs; the copy keeps
  // the running handler alive until it returns.
  if (TNotifyEvent handler = on_timer_) handler(this);
}

void TTimer::UpdateTimer() {
  TMessageLoop& loop = Application().MessageLoop();
  if (timer_id_ != 0) loop.StopTimer(timer_id_);
  timer_id_ = 0;
  if (enabled_ && interval_ > 0 && on_timer_) {
    timer_id_ = loop.StartTimer(interval_, [self = std::weak_ptr<TTimer*>(self_)] {
      if (const std::shared_ptr<TTimer*> timer = self.lock()) (*timer)->DoOnTimer();
    });
  }
}

}  // namespace orvex
