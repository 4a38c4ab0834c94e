#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace orvex {
namespace {

struct ManualWaitCase {
  uint64_t start_ms;
  uint64_t deadline_ms;
  uint64_t ready_from_ms;  // ready() holds once the clock reads this much
  bool expected_result;
  uint64_t expected_end_ms;
};

class ManualClockWait : public ::testing::TestWithParam<ManualWaitCase> {};

TEST_P(ManualClockWait, NeverBlocksAndOnlyMovesTimeForward) {
  const ManualWaitCase& wait = GetParam();
  ManualClock clock(wait.start_ms);
  std::mutex mutex;
  std::condition_variable cv;
  std::unique_lock lock(mutex);

  const bool result = clock.WaitUntil(lock, cv, wait.deadline_ms,
                                      [&] { return clock.TickCount() >= wait.ready_from_ms; });

  EXPECT_EQ(result, wait.expected_result);
  EXPECT_EQ(clock.TickCount(), wait.expected_end_ms);
  EXPECT_TRUE(lock.owns_lock());
}

INSTANTIATE_TEST_SUITE_P(Cases, ManualClockWait,
                         ::testing::Values(
                             // Already ready: time stays.
                             ManualWaitCase{100, 500, 0, true, 100},
                             // Never ready: time moves to the deadline and the wait fails.
                             ManualWaitCase{100, 500, 1000, false, 500},
                             // Ready by the deadline: time moves there and the wait succeeds.
                             ManualWaitCase{100, 500, 300, true, 500},
                             // A deadline already passed never turns the clock back.
                             ManualWaitCase{800, 500, 1000, false, 800}));

TEST(RealClock, SleepAndTickCountMoveTogether) {
  RealClock clock;
  const uint64_t start = clock.TickCount();

  clock.Sleep(25);

  EXPECT_GE(clock.TickCount() - start, 25u);
}

TEST(RealClock, WaitUntilReturnsWhenAnotherThreadMakesItReady) {
  RealClock clock;
  std::mutex mutex;
  std::condition_variable cv;
  bool ready = false;
  const uint64_t start = clock.TickCount();

  std::thread notifier([&] {
    clock.Sleep(20);
    {
      std::lock_guard guard(mutex);
      ready = true;
    }
    cv.notify_all();
  });
  std::unique_lock lock(mutex);
  const bool result = clock.WaitUntil(lock, cv, start + 60'000, [&] { return ready; });
  lock.unlock();
  notifier.join();

  EXPECT_TRUE(result);
  EXPECT_LT(clock.TickCount() - start, 30'000u) << "the wait ran into its deadline";
}

TEST(RealClock, WaitUntilGivesUpAtTheDeadline) {
  RealClock clock;
  std::mutex mutex;
  std::condition_variable cv;
  std::unique_lock lock(mutex);
  const uint64_t deadline = clock.TickCount() + 30;

  EXPECT_FALSE(clock.WaitUntil(lock, cv, deadline, [] { return false; }));
  EXPECT_GE(clock.TickCount(), deadline);
}

}  // namespace
}  // namespace orvex
