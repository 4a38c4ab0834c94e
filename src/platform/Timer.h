#pragma once

// The framework's timer component: fires OnTimer every Interval milliseconds while
// Enabled, from the main thread's message loop.

#include <cstdint>
#include <memory>

#include "platform/Component.h"
#include "platform/Events.h"
#include "platform/MessageLoop.h"

namespace orvex {

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;

  uint32_t Interval() const { return interval_; }
  void setInterval(uint32_t interval_ms);
  bool Enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  const TNotifyEvent& OnTimer() const { return on_timer_; }
  void setOnTimer(TNotifyEvent handler);

 protected:
  virtual void DoOnTimer();

 private:
  void UpdateTimer();

  uint32_t interval_ = 1000;
  bool enabled_ = true;
  TNotifyEvent on_timer_;
  TimerId timer_id_ = 0;
  // Ticks reach the timer through this; it dies with the timer, so a tick left behind in a
  // loop that was swapped out while the timer ran finds no timer instead of a freed one.
  std::shared_ptr<TTimer*> self_ = std::make_shared<TTimer*>(this);
};

}  // namespace orvex
