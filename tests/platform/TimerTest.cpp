#include "platform/Timer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Application.h"

namespace orvex {
namespace {

class TimerTest : public ::testing::Test {
 protected:
  uint64_t Now() { return manual_.clock().TickCount(); }
  TNotifyEvent RecordTickTimes() {
    return [this](TObject*) { tick_times_.push_back(Now()); };
  }

  ScopedManualClock manual_{0};
  std::vector<uint64_t> tick_times_;
};

TEST_F(TimerTest, StartsEnabledWithAOneSecondIntervalAndRunsOnceAHandlerIsAssigned) {
  TTimer timer(nullptr);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000u);

  Application().Delay(1500);
  ASSERT_TRUE(tick_times_.empty());
  TObject* sender = nullptr;
  timer.setOnTimer([&](TObject* Sender) {
    sender = Sender;
    tick_times_.push_back(Now());
  });
  Application().Delay(2500);

  EXPECT_EQ(tick_times_, (std::vector<uint64_t>{2500, 3500}));
  EXPECT_EQ(sender, &timer);
}

struct RunCase {
  bool enabled;
  uint32_t interval_ms;
  bool has_handler;
};

class TimerRunRule : public TimerTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(TimerRunRule, RunsExactlyWhenEnabledWithAnIntervalAndAHandler) {
  const RunCase& settings = GetParam();
  TTimer timer(nullptr);
  timer.setEnabled(settings.enabled);
  timer.setInterval(settings.interval_ms);
  if (settings.has_handler) timer.setOnTimer(RecordTickTimes());

  constexpr uint64_t kWatchedMs = 5600;
  Application().Delay(kWatchedMs);

  const bool runs = settings.enabled && settings.interval_ms > 0 && settings.has_handler;
  EXPECT_EQ(tick_times_.size(), runs ? kWatchedMs / settings.interval_ms : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimerRunRule,
                         ::testing::Values(RunCase{true, 1000, true}, RunCase{true, 250, true},
                                           RunCase{false, 1000, true}, RunCase{true, 0, true},
                                           RunCase{true, 1000, false}));

struct RestartCase {
  const char* change;
  std::function<void(TTimer&, const TNotifyEvent&)> apply;
  uint32_t interval_after_ms;
};

class TimerRestart : public TimerTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(TimerRestart, ChangingASettingStartsTheIntervalAgain) {
  const RestartCase& restart = GetParam();
  TTimer timer(nullptr);
  timer.setInterval(100);
  timer.setOnTimer(RecordTickTimes());
  Application().Delay(60);

  restart.apply(timer, RecordTickTimes());
  Application().Delay(restart.interval_after_ms);
  ASSERT_TRUE(tick_times_.empty()) << restart.change << " kept the old due time";
  Application().Delay(1);

  EXPECT_EQ(tick_times_, (std::vector<uint64_t>{60 + restart.interval_after_ms})) << restart.change;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimerRestart,
    ::testing::Values(
        RestartCase{"a shorter interval",
                    [](TTimer& timer, const TNotifyEvent&) { timer.setInterval(50); }, 50},
        RestartCase{"disabling and enabling",
                    [](TTimer& timer, const TNotifyEvent&) {
                      timer.setEnabled(false);
                      timer.setEnabled(true);
                    },
                    100},
        RestartCase{"a new handler",
                    [](TTimer& timer, const TNotifyEvent& handler) { timer.setOnTimer(handler); },
                    100}));

TEST_F(TimerTest, DestructionStopsTheTimerAlsoWhenItsOwnerDestroysIt) {
  auto owner = std::make_unique<TComponent>(nullptr);
  auto* owned = new TTimer(owner.get());
  owned->setOnTimer(RecordTickTimes());
  auto standalone = std::make_unique<TTimer>(nullptr);
  standalone->setOnTimer(RecordTickTimes());

  owner.reset();
  standalone.reset();
  Application().Delay(5000);

  EXPECT_TRUE(tick_times_.empty());
}

TEST_F(TimerTest, AHandlerMayReplaceItselfOrDestroyItsTimer) {
  std::vector<std::string> heard;
  TTimer replaced(nullptr);
  // The first handler uses its own captured state after assigning its successor;
  // AddressSanitizer reports it if the assignment destroyed the running handler.
  replaced.setOnTimer([&heard, &replaced, name = std::string(64, 'f')](TObject*) {
    replaced.setOnTimer([&heard](TObject*) { heard.push_back("second"); });
    heard.push_back(name);
  });
  auto* destroyed = new TTimer(nullptr);
  int destroyed_ticks = 0;
  destroyed->setOnTimer([&destroyed_ticks](TObject* Sender) {
    ++destroyed_ticks;
    delete static_cast<TTimer*>(Sender);
  });

  Application().Delay(3500);

  EXPECT_EQ(heard, (std::vector<std::string>{std::string(64, 'f'), "second", "second"}));
  EXPECT_EQ(destroyed_ticks, 1);
}

TEST_F(TimerTest, ATimerDestroyedWhileAnotherLoopIsInstalledNeverTicksAgain) {
  auto* timer = new TTimer(nullptr);
  timer->setOnTimer(RecordTickTimes());
  {
    ScopedManualClock other_loop(0);
    delete timer;
  }
  // The tick left in the restored loop must find no timer; AddressSanitizer reports it if
  // the tick reaches the deleted one.
  manual_.clock().Advance(5000);
  Application().ProcessMessages();

  EXPECT_TRUE(tick_times_.empty());
}

}  // namespace
}  // namespace orvex
