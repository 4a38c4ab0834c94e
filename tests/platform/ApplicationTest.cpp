#include "platform/Application.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ExceptionText.h"
#include "platform/Component.h"

namespace orvex {
namespace {

using test::MessageOf;

// Runs on a manual clock and records what reaches the application's exception handler.
class ApplicationTest : public ::testing::Test {
 protected:
  ApplicationTest() {
    Application().setOnException([this](TObject* Sender, const std::exception_ptr& error) {
      senders_.push_back(Sender);
      messages_.push_back(MessageOf(error));
    });
  }
  ~ApplicationTest() override { Application().setOnException(nullptr); }

  ScopedManualClock manual_{5000};
  std::vector<TObject*> senders_;
  std::vector<std::string> messages_;
};

TEST_F(ApplicationTest, DelayOnAManualClockReturnsAtOnceYetDeliversWhatFallsDue) {
  TMessageLoop& loop = Application().MessageLoop();
  std::vector<uint64_t> delivered_at;
  const HWND wnd =
      loop.AllocateHWnd([&](TMessage&) { delivered_at.push_back(manual_.clock().TickCount()); });
  loop.PostMessage(wnd, 1, 0, 0);
  loop.StartTimer(3000, [&] { loop.PostMessage(wnd, 2, 0, 0); });
  const auto wall_start = std::chrono::steady_clock::now();

  Application().Delay(10'000);

  EXPECT_LT(std::chrono::steady_clock::now() - wall_start, std::chrono::seconds(5))
      << "the delay waited in real time";
  EXPECT_EQ(manual_.clock().TickCount(), 15'000u);
  EXPECT_EQ(delivered_at, (std::vector<uint64_t>{5000, 8000, 11'000, 14'000}));
}

TEST_F(ApplicationTest, DelayOfZeroReturnsWithoutDelivering) {
  TMessageLoop& loop = Application().MessageLoop();
  int calls = 0;
  loop.PostMessage(loop.AllocateHWnd([&calls](TMessage&) { ++calls; }), 1, 0, 0);

  Application().Delay(0);

  EXPECT_EQ(calls, 0);
  EXPECT_EQ(manual_.clock().TickCount(), 5000u);
}

TEST_F(ApplicationTest, ExceptionsInTheStandardLoopReachOnExceptionWithoutSender) {
  TMessageLoop& loop = Application().MessageLoop();
  loop.PostMessage(loop.AllocateHWnd([](TMessage&) { throw std::runtime_error("procedure"); }), 1,
                   0, 0);
  loop.StartTimer(10, [] { throw std::runtime_error("tick"); });

  Application().Delay(15);

  EXPECT_EQ(messages_, (std::vector<std::string>{"procedure", "tick"}));
  EXPECT_EQ(senders_, (std::vector<TObject*>{nullptr, nullptr}));
}

TEST_F(ApplicationTest, HandleExceptionHandsOverTheCurrentExceptionOnly) {
  TComponent sender(nullptr);
  try {
    throw std::logic_error("caught");
  } catch (...) {
    Application().HandleException(&sender);
  }
  Application().HandleException(&sender);

  EXPECT_EQ(messages_, (std::vector<std::string>{"caught"}));
  EXPECT_EQ(senders_, (std::vector<TObject*>{&sender}));
}

TEST_F(ApplicationTest, HandleExceptionWithoutHandlerSwallowsTheException) {
  Application().setOnException(nullptr);
  EXPECT_NO_THROW({
    try {
      throw std::runtime_error("unhandled");
    } catch (...) {
      Application().HandleException(nullptr);
    }
  });
}

TEST_F(ApplicationTest, InstallWithoutClockOrLoopGivesTheStandardLoopOnARealClock) {
  ClockAndLoop replaced = Application().Install(nullptr);

  EXPECT_NE(dynamic_cast<RealClock*>(&Application().clock()), nullptr);
  EXPECT_EQ(&Application().MessageLoop().clock(), &Application().clock());
  EXPECT_EQ(replaced.clock.get(), &manual_.clock());
  ASSERT_NE(replaced.loop, nullptr);
  EXPECT_EQ(&replaced.loop->clock(), &manual_.clock());
  Application().Install(std::move(replaced.clock), std::move(replaced.loop));
}

TEST(ScopedManualClock, RestoresTheVeryClockAndLoopItReplaced) {
  Clock* const clock_before = &Application().clock();
  TMessageLoop* const loop_before = &Application().MessageLoop();
  int calls = 0;
  const HWND wnd = loop_before->AllocateHWnd([&calls](TMessage&) { ++calls; });
  loop_before->PostMessage(wnd, 1, 0, 0);
  {
    ScopedManualClock outer(77);
    EXPECT_EQ(&Application().clock(), &outer.clock());
    EXPECT_EQ(&Application().MessageLoop().clock(), &outer.clock());
    EXPECT_EQ(Application().clock().TickCount(), 77u);
    {
      ScopedManualClock inner(3);
      EXPECT_EQ(&Application().clock(), &inner.clock());
    }
    EXPECT_EQ(&Application().clock(), &outer.clock());
    Application().ProcessMessages();
    EXPECT_EQ(calls, 0) << "the manual loop delivered a message posted to the one it replaced";
  }
  EXPECT_EQ(&Application().clock(), clock_before);
  EXPECT_EQ(&Application().MessageLoop(), loop_before);
  Application().ProcessMessages();
  EXPECT_EQ(calls, 1) << "the restored loop lost its queued message";
  loop_before->DeallocateHWnd(wnd);
}

}  // namespace
}  // namespace orvex
