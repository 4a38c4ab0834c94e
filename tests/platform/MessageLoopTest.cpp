#include "platform/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ExceptionText.h"
#include "platform/Clock.h"

namespace orvex {
namespace {

struct Delivered {
  HWND target;
  uint32_t msg;
  uintptr_t wparam;
  bool operator==(const Delivered&) const = default;
  friend void PrintTo(const Delivered& delivered, std::ostream* out) {
    *out << "{target " << delivered.target << ", msg " << delivered.msg << ", wparam "
         << delivered.wparam << "}";
  }
};

using test::MessageOf;

// A loop on a manual clock whose exceptions are collected, and window procedures that
// write what they receive into one shared record.
class MessageLoopTest : public ::testing::Test {
 protected:
  HWND AllocateRecorder() {
    auto wnd = std::make_shared<HWND>(kNoWindow);
    *wnd = loop_->AllocateHWnd([this, wnd](TMessage& message) {
      delivered_.push_back({*wnd, message.Msg, message.WParam});
    });
    return *wnd;
  }

  ManualClock clock_{1000};
  std::vector<std::exception_ptr> errors_;
  std::unique_ptr<TMessageLoop> loop_ = MakeStdMessageLoop(
      clock_, [this](std::exception_ptr error) { errors_.push_back(std::move(error)); });
  std::vector<Delivered> delivered_;
};

TEST_F(MessageLoopTest, DeliversPostedMessagesInPostingOrderAcrossTargets) {
  const HWND first = AllocateRecorder();
  const HWND second = AllocateRecorder();
  ASSERT_NE(first, kNoWindow);
  ASSERT_NE(first, second);
  const std::vector<Delivered> posted = {{first, 10, 1}, {second, 11, 2}, {first, 12, 3}};
  for (const Delivered& message : posted) {
    ASSERT_TRUE(loop_->PostMessage(message.target, message.msg, message.wparam, 0));
  }

  EXPECT_TRUE(loop_->ProcessMessages());
  EXPECT_EQ(delivered_, posted);
  EXPECT_FALSE(loop_->ProcessMessages()) << "a message was delivered twice";
}

TEST_F(MessageLoopTest, KeepsEachThreadsPostingOrderWhenThreadsPostAtOnce) {
  const HWND wnd = AllocateRecorder();
  constexpr uint32_t kThreads = 4;
  constexpr uintptr_t kPerThread = 500;
  std::atomic<uint32_t> finished{0};
  std::vector<std::thread> posters;
  for (uint32_t thread = 0; thread < kThreads; ++thread) {
    posters.emplace_back([this, wnd, thread, &finished] {
      for (uintptr_t sequence = 0; sequence < kPerThread; ++sequence) {
        EXPECT_TRUE(loop_->PostMessage(wnd, thread, sequence, 0));
      }
      ++finished;
    });
  }
  // Processing while the others post shows the queue is shared safely with them.
  while (finished.load() < kThreads) loop_->ProcessMessages();
  for (std::thread& poster : posters) poster.join();
  loop_->ProcessMessages();

  std::vector<uintptr_t> next_sequence(kThreads, 0);
  for (const Delivered& message : delivered_) {
    ASSERT_LT(message.msg, kThreads);
    EXPECT_EQ(message.wparam, next_sequence[message.msg]++) << "from thread " << message.msg;
  }
  EXPECT_EQ(next_sequence, std::vector<uintptr_t>(kThreads, kPerThread));
}

TEST_F(MessageLoopTest, MessagesForADeallocatedTargetAreDropped) {
  const HWND dropped = AllocateRecorder();
  const HWND kept = AllocateRecorder();
  loop_->PostMessage(dropped, 1, 0, 0);
  loop_->PostMessage(kept, 2, 0, 0);
  loop_->PostMessage(dropped, 3, 0, 0);

  loop_->DeallocateHWnd(dropped);

  EXPECT_FALSE(loop_->PostMessage(dropped, 4, 0, 0));
  EXPECT_FALSE(loop_->PostMessage(kNoWindow, 5, 0, 0));
  loop_->ProcessMessages();
  EXPECT_EQ(delivered_, (std::vector<Delivered>{{kept, 2, 0}}));
}

TEST_F(MessageLoopTest, AProcedureThatDeallocatesAnotherTargetDropsItsQueuedMessages) {
  const HWND victim = AllocateRecorder();
  const HWND killer =
      loop_->AllocateHWnd([this, victim](TMessage&) { loop_->DeallocateHWnd(victim); });
  loop_->PostMessage(killer, 1, 0, 0);
  loop_->PostMessage(victim, 2, 0, 0);

  loop_->ProcessMessages();

  EXPECT_TRUE(delivered_.empty());
}

TEST_F(MessageLoopTest, AProcedureMayDeallocateItsOwnTargetWhileItRuns) {
  auto calls = std::make_shared<int>(0);
  auto wnd = std::make_shared<HWND>(kNoWindow);
  // The procedure's captures are used after the deallocation; AddressSanitizer reports it
  // if the deallocation destroyed the running procedure.
  *wnd = loop_->AllocateHWnd([this, calls, wnd](TMessage& message) {
    loop_->DeallocateHWnd(*wnd);
    ++*calls;
    message.Result = *calls;
  });
  loop_->PostMessage(*wnd, 1, 0, 0);
  loop_->PostMessage(*wnd, 2, 0, 0);

  loop_->ProcessMessages();

  EXPECT_EQ(*calls, 1);
  EXPECT_FALSE(loop_->PostMessage(*wnd, 3, 0, 0));
  EXPECT_EQ(loop_->SendMessage(*wnd, 4, 0, 0), 0);
  EXPECT_EQ(*calls, 1);
}

TEST_F(MessageLoopTest, NestedProcessingDeliversEachMessageOnceInOrder) {
  const HWND recorder = AllocateRecorder();
  const HWND nesting = loop_->AllocateHWnd([this](TMessage& message) {
    delivered_.push_back({kNoWindow, message.Msg, 0});
    loop_->ProcessMessages();
  });
  loop_->PostMessage(recorder, 1, 0, 0);
  loop_->PostMessage(nesting, 2, 0, 0);
  loop_->PostMessage(recorder, 3, 0, 0);
  loop_->PostMessage(recorder, 4, 0, 0);

  loop_->ProcessMessages();

  EXPECT_EQ(delivered_,
            (std::vector<Delivered>{
                {recorder, 1, 0}, {kNoWindow, 2, 0}, {recorder, 3, 0}, {recorder, 4, 0}}));
}

TEST_F(MessageLoopTest, MessagesPostedDuringAPassWaitForTheNextPass) {
  int calls = 0;
  auto wnd = std::make_shared<HWND>(kNoWindow);
  *wnd = loop_->AllocateHWnd([this, &calls, wnd](TMessage&) {
    ++calls;
    loop_->PostMessage(*wnd, 1, 0, 0);
  });
  loop_->PostMessage(*wnd, 1, 0, 0);

  loop_->ProcessMessages();
  EXPECT_EQ(calls, 1);
  loop_->ProcessMessages();
  EXPECT_EQ(calls, 2);
}

TEST_F(MessageLoopTest, SendMessageRunsTheProcedureAtOnceAndReturnsItsResult) {
  const HWND wnd = loop_->AllocateHWnd([](TMessage& message) {
    message.Result = static_cast<intptr_t>(message.WParam) * 10 + message.LParam;
  });

  EXPECT_EQ(loop_->SendMessage(wnd, 1, 4, 2), 42);
  EXPECT_EQ(loop_->SendMessage(wnd + 1000, 1, 4, 2), 0);
  EXPECT_EQ(loop_->DefWindowProc(wnd, TMessage{1, 4, 2, 0}), 0);
}

TEST_F(MessageLoopTest, OnlyTheMainThreadRunsProcedures) {
  const HWND wnd = loop_->AllocateHWnd([this](TMessage& message) {
    delivered_.push_back({kNoWindow, message.Msg, 0});
    message.Result = 1;
  });
  loop_->PostMessage(wnd, 7, 0, 0);
  bool processed_elsewhere = true;
  intptr_t sent_elsewhere = -1;

  std::thread([&] {
    processed_elsewhere = loop_->ProcessMessages();
    sent_elsewhere = loop_->SendMessage(wnd, 8, 0, 0);
  }).join();

  EXPECT_FALSE(processed_elsewhere);
  EXPECT_EQ(sent_elsewhere, 0);
  EXPECT_TRUE(delivered_.empty());
  EXPECT_TRUE(loop_->ProcessMessages());
  EXPECT_EQ(delivered_, (std::vector<Delivered>{{kNoWindow, 7, 0}}));
}

TEST_F(MessageLoopTest, HandlesFromSeparateLoopsNeverCoincide) {
  auto other_loop = MakeStdMessageLoop(clock_);
  const HWND here = AllocateRecorder();
  const HWND there = other_loop->AllocateHWnd([](TMessage&) {});

  EXPECT_NE(here, there);
  EXPECT_FALSE(loop_->PostMessage(there, 1, 0, 0));
  const TimerId timer_here = loop_->StartTimer(10, [] {});
  EXPECT_NE(timer_here, other_loop->StartTimer(10, [] {}));
}

TEST_F(MessageLoopTest, ExceptionsGoToTheHandlerAndTheLoopGoesOn) {
  const HWND throwing =
      loop_->AllocateHWnd([](TMessage&) { throw std::runtime_error("procedure"); });
  const HWND recorder = AllocateRecorder();
  loop_->StartTimer(5, [] { throw std::runtime_error("tick"); });
  loop_->PostMessage(throwing, 1, 0, 0);
  loop_->PostMessage(recorder, 2, 0, 0);
  clock_.Advance(5);

  EXPECT_NO_THROW(loop_->ProcessMessages());
  EXPECT_NO_THROW(loop_->SendMessage(throwing, 3, 0, 0));

  EXPECT_EQ(delivered_, (std::vector<Delivered>{{recorder, 2, 0}}));
  ASSERT_EQ(errors_.size(), 3u);
  EXPECT_EQ(MessageOf(errors_[0]), "procedure");
  EXPECT_EQ(MessageOf(errors_[1]), "tick");
  EXPECT_EQ(MessageOf(errors_[2]), "procedure");
}

TEST(MessageLoopWithoutHandler, SwallowsExceptionsAndGoesOn) {
  ManualClock clock;
  auto loop = MakeStdMessageLoop(clock);
  int later_calls = 0;
  const HWND throwing = loop->AllocateHWnd([](TMessage&) { throw std::runtime_error("lost"); });
  const HWND later = loop->AllocateHWnd([&later_calls](TMessage&) { ++later_calls; });
  loop->PostMessage(throwing, 1, 0, 0);
  loop->PostMessage(later, 2, 0, 0);

  EXPECT_NO_THROW(loop->ProcessMessages());
  EXPECT_EQ(later_calls, 1);
}

TEST_F(MessageLoopTest, WaitForInputOnAManualClockReturnsAtOnceAndMovesTime) {
  EXPECT_FALSE(loop_->WaitForInput(250));
  EXPECT_EQ(clock_.TickCount(), 1250u) << "with nothing scheduled, time moves to the deadline";

  loop_->StartTimer(30, [] {});
  EXPECT_TRUE(loop_->WaitForInput(250));
  EXPECT_EQ(clock_.TickCount(), 1280u) << "a timer falling due first ends the wait";

  loop_->ProcessMessages();
  loop_->PostMessage(AllocateRecorder(), 1, 0, 0);
  EXPECT_TRUE(loop_->WaitForInput(250));
  EXPECT_EQ(clock_.TickCount(), 1280u) << "a queued message ends the wait before it starts";
}

TEST(MessageLoopOnRealClock, WaitForInputWakesWhenAnotherThreadPosts) {
  RealClock clock;
  auto loop = MakeStdMessageLoop(clock);
  const HWND wnd = loop->AllocateHWnd([](TMessage&) {});
  const uint64_t start = clock.TickCount();

  std::thread poster([&] {
    clock.Sleep(20);
    loop->PostMessage(wnd, 1, 0, 0);
  });
  const bool woken = loop->WaitForInput(60'000);
  poster.join();

  EXPECT_TRUE(woken);
  EXPECT_LT(clock.TickCount() - start, 30'000u) << "the wait ran into its timeout";
}

TEST(MessageLoopOnRealClock, WaitForInputTimesOutWithoutInput) {
  RealClock clock;
  auto loop = MakeStdMessageLoop(clock);
  const uint64_t start = clock.TickCount();

  EXPECT_FALSE(loop->WaitForInput(30));
  EXPECT_GE(clock.TickCount() - start, 30u);
}

TEST_F(MessageLoopTest, TimersFireWhenDueAndDoNotCatchUpMissedTicks) {
  std::vector<uint64_t> ticks;
  loop_->StartTimer(10, [this, &ticks] { ticks.push_back(clock_.TickCount()); });

  clock_.Set(1009);
  loop_->ProcessMessages();
  EXPECT_TRUE(ticks.empty()) << "fired before it was due";

  clock_.Set(1010);
  loop_->ProcessMessages();
  clock_.Set(1045);
  loop_->ProcessMessages();
  EXPECT_EQ(ticks, (std::vector<uint64_t>{1010, 1045})) << "a late pass fires once";

  clock_.Set(1054);
  loop_->ProcessMessages();
  clock_.Set(1055);
  loop_->ProcessMessages();
  EXPECT_EQ(ticks, (std::vector<uint64_t>{1010, 1045, 1055})) << "next due is the tick + interval";
}

TEST_F(MessageLoopTest, StoppedTimersAndZeroIntervalsNeverFire) {
  int ticks = 0;
  const TimerId stopped = loop_->StartTimer(10, [&ticks] { ++ticks; });
  loop_->StartTimer(0, [&ticks] { ++ticks; });
  loop_->StopTimer(stopped);
  loop_->StopTimer(stopped);
  loop_->StopTimer(0);

  clock_.Advance(1000);
  EXPECT_FALSE(loop_->ProcessMessages());
  EXPECT_EQ(ticks, 0);
  EXPECT_FALSE(loop_->WaitForInput(10)) << "a zero-interval timer counted as input";
}

TEST_F(MessageLoopTest, ATickMayStopItsOwnTimer) {
  int ticks = 0;
  auto id = std::make_shared<TimerId>(0);
  // The tick uses what it captured after stopping its timer; AddressSanitizer reports it
  // if stopping destroyed the running tick.
  *id = loop_->StartTimer(10, [this, &ticks, id] {
    loop_->StopTimer(*id);
    ++ticks;
  });

  for (int pass = 0; pass < 3; ++pass) {
    clock_.Advance(10);
    loop_->ProcessMessages();
  }
  EXPECT_EQ(ticks, 1);
}

TEST_F(MessageLoopTest, ATickThatProcessesMessagesDoesNotFireItselfAgain) {
  int ticks = 0;
  loop_->StartTimer(10, [this, &ticks] {
    ++ticks;
    loop_->ProcessMessages();
  });
  clock_.Advance(10);

  loop_->ProcessMessages();

  EXPECT_EQ(ticks, 1);
}

}  // namespace
}  // namespace orvex
