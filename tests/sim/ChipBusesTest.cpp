#include "sim/ChipBuses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "SimTestSupport.h"
#include "sim/TestChips.h"

namespace orvex::sim {
namespace {

using test::CaseName;
using testing::ElementsAre;
using testing::IsEmpty;
using Event = I2cRegisterChip::Event;

BridgePins MakePins(bool line_a, bool chip_select_active) {
  BridgePins pins;
  pins.line_a = line_a;
  pins.chip_select_active = chip_select_active;
  return pins;
}

struct SelectCase {
  const char* name;
  SelectWiring wiring;
  bool line_a;
  bool chip_select_active;
  bool selected;
  // Failure messages name the case instead of dumping its bytes.
  friend void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.name; }
};

class SelectWiringTest : public testing::TestWithParam<SelectCase> {};

TEST_P(SelectWiringTest, ChipListensToItsOwnSelect) {
  const SelectCase& c = GetParam();
  EXPECT_EQ(IsSelected(c.wiring, MakePins(c.line_a, c.chip_select_active)), c.selected);
}

const SelectCase kSelectCases[] = {
    {"AlwaysWithNothingActive", SelectWiring::Always, false, false, true},
    {"ChipSelectActive", SelectWiring::ChipSelect, true, true, true},
    {"ChipSelectInactiveWhateverLineA", SelectWiring::ChipSelect, true, false, false},
    {"LineALowSelects", SelectWiring::LineALow, false, false, true},
    {"LineAHighDeselectsActiveLow", SelectWiring::LineALow, true, true, false},
    {"LineAHighSelects", SelectWiring::LineAHigh, true, false, true},
    {"LineALowDeselectsActiveHigh", SelectWiring::LineAHigh, false, true, false},
};

INSTANTIATE_TEST_SUITE_P(Wirings, SelectWiringTest, testing::ValuesIn(kSelectCases),
                         CaseName<SelectCase>);

TEST(SpiBusTest, EveryChipSeesTheByteAndMisoIsTheirWiredAnd) {
  SpiBus bus;
  auto first = std::make_shared<RecordingSpiChip>();
  auto second = std::make_shared<RecordingSpiChip>();
  first->QueueReplies({0xF3});
  second->QueueReplies({0x3F});
  bus.Attach(first);
  bus.Attach(second);

  EXPECT_EQ(bus.Exchange(0x5A, BridgePins{}), 0x33);
  EXPECT_THAT(first->ReceivedWhileSelected(), ElementsAre(0x5A));
  EXPECT_THAT(second->ReceivedWhileSelected(), ElementsAre(0x5A));
}

TEST(SpiBusTest, IdleMisoReadsHigh) {
  SpiBus bus;
  EXPECT_EQ(bus.Exchange(0x00, BridgePins{}), 0xFF);
  bus.Attach(std::make_shared<RecordingSpiChip>(SelectWiring::ChipSelect));
  EXPECT_EQ(bus.Exchange(0x00, BridgePins{}), 0xFF);
}

TEST(SpiBusTest, PinChangesReachEveryChip) {
  SpiBus bus;
  auto first = std::make_shared<RecordingSpiChip>();
  auto second = std::make_shared<RecordingSpiChip>(SelectWiring::LineALow);
  bus.Attach(first);
  bus.Attach(second);
  const BridgePins after = MakePins(true, false);
  bus.PinsChanged(BridgePins{}, after);
  EXPECT_THAT(first->PinHistory(), ElementsAre(after));
  EXPECT_THAT(second->PinHistory(), ElementsAre(after));
}

TEST(ChipBusesTest, NullChipsAreRejected) {
  SpiBus spi;
  MicrowireBus microwire;
  I2cBus i2c;
  EXPECT_THROW(spi.Attach(nullptr), std::invalid_argument);
  EXPECT_THROW(microwire.Attach(nullptr), std::invalid_argument);
  EXPECT_THROW(i2c.Attach(nullptr), std::invalid_argument);
}

TEST(MicrowireBusTest, ShiftReadsTheWiredAndOfTheChips) {
  MicrowireBus bus;
  auto first = std::make_shared<ScriptedMicrowireChip>(SelectWiring::Always);
  auto second = std::make_shared<ScriptedMicrowireChip>(SelectWiring::Always);
  first->QueueDataOut(0b1101, 4);
  second->QueueDataOut(0b0111, 4);
  bus.Attach(first);
  bus.Attach(second);

  EXPECT_EQ(bus.Shift(0b1001, 4, BridgePins{}), 0b0101);
  const std::vector<bool> sent = {true, false, false, true};
  EXPECT_EQ(first->DataInBits(), sent);
  EXPECT_EQ(second->DataInBits(), sent);
}

TEST(MicrowireBusTest, ClockCountIsBounded) {
  MicrowireBus bus;
  auto chip = std::make_shared<ScriptedMicrowireChip>(SelectWiring::Always);
  bus.Attach(chip);
  EXPECT_THROW(bus.Shift(0, MicrowireBus::kMaxClocks + 1, BridgePins{}), std::out_of_range);
  EXPECT_THROW(bus.Shift(0, -1, BridgePins{}), std::out_of_range);
  EXPECT_EQ(bus.Shift(0xFFFF, 0, BridgePins{}), 0);
  EXPECT_THAT(chip->DataInBits(), IsEmpty());
}

class I2cBusTest : public testing::Test {
 protected:
  void SetUp() override {
    bus_.Attach(low_);
    bus_.Attach(high_);
  }

  I2cBus bus_;
  std::shared_ptr<I2cRegisterChip> low_ = std::make_shared<I2cRegisterChip>(0x40, 4);
  std::shared_ptr<I2cRegisterChip> high_ = std::make_shared<I2cRegisterChip>(0x42, 4);
};

TEST_F(I2cBusTest, OnlyTheAddressedChipTakesPart) {
  EXPECT_TRUE(bus_.Start(0x42));
  EXPECT_TRUE(bus_.Write(0x01));
  EXPECT_TRUE(bus_.Write(0x99));
  bus_.Stop();

  EXPECT_THAT(low_->Events(), IsEmpty());
  EXPECT_THAT(high_->Events(), ElementsAre(Event{Event::Kind::Start, 0x42, true, false},
                                           Event{Event::Kind::Write, 0x01, true, false},
                                           Event{Event::Kind::Write, 0x99, true, false},
                                           Event{Event::Kind::Stop, 0, false, false}));
  EXPECT_EQ(high_->Registers()[1], 0x99);
  EXPECT_EQ(low_->Registers()[1], 0);
}

TEST_F(I2cBusTest, StartWithoutStopIsRepeated) {
  bus_.Start(0x40);
  bus_.Start(0x41);
  bus_.Stop();
  bus_.Start(0x40);
  ASSERT_EQ(low_->Events().size(), 4u);
  EXPECT_FALSE(low_->Events()[0].repeated);
  EXPECT_TRUE(low_->Events()[1].repeated);
  EXPECT_FALSE(low_->Events()[3].repeated);
}

TEST_F(I2cBusTest, UnansweredAddressLeavesTheBusIdle) {
  EXPECT_FALSE(bus_.Start(0x50));
  EXPECT_FALSE(bus_.Write(0x00));
  EXPECT_EQ(bus_.Read(false), 0xFF);
  bus_.Stop();
  EXPECT_THAT(low_->Events(), IsEmpty());
  EXPECT_THAT(high_->Events(), IsEmpty());
}

TEST_F(I2cBusTest, StopWithoutTransactionReachesNoChip) {
  bus_.Start(0x40);
  bus_.Stop();
  bus_.Stop();
  EXPECT_EQ(low_->Events().size(), 2u);
}

TEST(I2cRegisterChipTest, PointerWrapsAroundTheRegisters) {
  I2cRegisterChip chip(0x20, 4);
  chip.Start(0x20, false);
  chip.Write(3);
  chip.Write(0xAA);
  chip.Write(0xBB);
  chip.Stop();
  EXPECT_THAT(chip.Registers(), ElementsAre(0xBB, 0, 0, 0xAA));

  chip.Start(0x20, false);
  chip.Write(7);  // beyond the registers: wraps to 3
  chip.Start(0x21, true);
  EXPECT_EQ(chip.Read(true), 0xAA);
  EXPECT_EQ(chip.Read(false), 0xBB);
}

TEST(I2cRegisterChipTest, WritesInReadModeAreRefused) {
  I2cRegisterChip chip(0x20, 4);
  ASSERT_TRUE(chip.Start(0x21, false));
  EXPECT_FALSE(chip.Write(0x01));
  EXPECT_THAT(chip.Registers(), ElementsAre(0, 0, 0, 0));
}

TEST(TestChipsTest, ImpossibleShapesAreRejected) {
  EXPECT_THROW(I2cRegisterChip(0x20, 0), std::invalid_argument);
  EXPECT_THROW(I2cRegisterChip(0x20, 257), std::invalid_argument);
  ScriptedMicrowireChip chip;
  EXPECT_THROW(chip.QueueDataOut(0, 33), std::out_of_range);
}

}  // namespace
}  // namespace orvex::sim
