/*
 * Tests the USBdevOpen, USBdevClose, USBdevConnected and USBdevInit calls: which device a TUSBDev
 * record binds to, how its handle is released, and what each call leaves in the record. Each test
 * builds its own VirtualUsbBus and plugs ReplyDevice instances with chosen ids and bcdDevice
 * values. The bcdDevice read back through dev.dev shows which device was bound. The bus's init and
 * open-handle counts show whether handles were closed or leaked.
 */
#include "usb/Libusbgx.h"

#include <gtest/gtest.h>

#include <cstring>

#include "UsbTestDevices.h"
#include "sim/VirtualUsbBus.h"
#include "usb/UsbBackend.h"

namespace orvex {
namespace {

using test::ReplyDevice;

// Only the two ids are set here, and the open calls match devices on both of them.
TUSBDev Record(uint16_t vid, uint16_t pid) {
  TUSBDev dev;
  dev.VID = vid;
  dev.PID = pid;
  return dev;
}

TEST(Libusbgx, OpenWithoutMatchingDeviceLeavesRecordClosed) {
  sim::VirtualUsbBus bus;
  bus.Plug(ReplyDevice::Make(0x16C0, 0x05DD));
  // The plugged device differs only in PID (0x05DD against 0x05DC), so a match on VID alone would
  // wrongly succeed.
  TUSBDev dev = Record(0x16C0, 0x05DC);
  EXPECT_FALSE(USBdevOpen(dev, bus));
  EXPECT_EQ(dev.dev, nullptr);
  EXPECT_EQ(dev.handle, nullptr);
  EXPECT_GE(bus.InitCount(), 1) << "the library is initialised before the first scan";
}

TEST(Libusbgx, OpenMatchesBothIdsExactly) {
  sim::VirtualUsbBus bus;
  // This device has the ids swapped, so only the next one matches; its bcdDevice of 0x0777
  // confirms the binding.
  bus.Plug(ReplyDevice::Make(0x05DC, 0x16C0));
  bus.Plug(ReplyDevice::Make(0x16C0, 0x05DC, 0x0777));
  TUSBDev dev = Record(0x16C0, 0x05DC);
  ASSERT_TRUE(USBdevOpen(dev, bus));
  EXPECT_EQ(dev.dev->descriptor.bcdDevice, 0x0777);
  EXPECT_EQ(dev.bus, dev.dev->bus);

  TUSBDev nothing = Record(0xFFFF, 0x05DC);
  EXPECT_FALSE(USBdevOpen(nothing, bus)) << "0xFFFF, the id of an unparsable text, matches nothing";
}

TEST(Libusbgx, FirstMatchInBusOrderWinsAndAFailedOpenIsNotRetriedElsewhere) {
  sim::VirtualUsbBus bus;
  const int second_bus = bus.AddBus();
  auto first = ReplyDevice::Make(0x16C0, 0x05DC, 0x0101);
  auto second = ReplyDevice::Make(0x16C0, 0x05DC, 0x0202);
  // Plugging the second bus's device first shows that the search follows bus order, with bus 0
  // scanned first, not plug order.
  bus.Plug(second, second_bus);
  bus.Plug(first, 0);

  TUSBDev dev = Record(0x16C0, 0x05DC);
  ASSERT_TRUE(USBdevOpen(dev, bus));
  EXPECT_EQ(dev.dev->descriptor.bcdDevice, 0x0101);
  ASSERT_TRUE(USBdevClose(dev, bus));

  // The first match now fails to open, so success here would mean the scan had moved on to the
  // device on the second bus.
  first->SetOpenFails(true);
  EXPECT_FALSE(USBdevOpen(dev, bus));
  EXPECT_EQ(dev.handle, nullptr);
  EXPECT_EQ(bus.OpenHandleCount(), 0);
}

TEST(Libusbgx, ReopeningAHeldRecordReplacesTheHandleWithoutLeakingIt) {
  sim::VirtualUsbBus bus;
  bus.Plug(ReplyDevice::Make());
  TUSBDev dev = Record(0x16C0, 0x05DC);
  ASSERT_TRUE(USBdevOpen(dev, bus));
  ASSERT_TRUE(USBdevOpen(dev, bus));
  EXPECT_NE(dev.handle, nullptr);
  EXPECT_EQ(bus.OpenHandleCount(), 1) << "the first handle was closed, not dropped";
  EXPECT_TRUE(USBdevClose(dev, bus));
  EXPECT_EQ(bus.OpenHandleCount(), 0);
}

TEST(Libusbgx, CloseIsTrueOnlyForAnOpenHandle) {
  sim::VirtualUsbBus bus;
  bus.Plug(ReplyDevice::Make());
  TUSBDev dev = Record(0x16C0, 0x05DC);
  EXPECT_FALSE(USBdevClose(dev, bus));
  ASSERT_TRUE(USBdevOpen(dev, bus));
  EXPECT_TRUE(USBdevClose(dev, bus));
  EXPECT_EQ(dev.handle, nullptr);
  EXPECT_EQ(dev.dev, nullptr);
  EXPECT_FALSE(USBdevClose(dev, bus));
  EXPECT_EQ(bus.OpenHandleCount(), 0);
}

TEST(Libusbgx, PresenceTestNeverChangesTheRecord) {
  sim::VirtualUsbBus bus;
  auto device = ReplyDevice::Make();
  bus.Plug(device);
  TUSBDev dev = Record(0x16C0, 0x05DC);
  EXPECT_FALSE(USBdevConnected(dev, bus)) << "present, but the record holds no handle";
  ASSERT_TRUE(USBdevOpen(dev, bus));

  // memcmp compares every byte of the record, padding included, so any write made by
  // USBdevConnected would show.
  auto same_bytes = [](const TUSBDev& a, const TUSBDev& b) {
    return std::memcmp(&a, &b, sizeof(TUSBDev)) == 0;
  };
  const TUSBDev before = dev;
  EXPECT_TRUE(USBdevConnected(dev, bus));
  EXPECT_TRUE(same_bytes(dev, before));

  // After the unplug the held handle is stale; the call must report false and still leave the
  // record unchanged.
  bus.Unplug(*device);
  EXPECT_FALSE(USBdevConnected(dev, bus));
  EXPECT_TRUE(same_bytes(dev, before));
}

TEST(Libusbgx, InitClearsTheRecordWithoutClosing) {
  sim::VirtualUsbBus bus;
  bus.Plug(ReplyDevice::Make());
  TUSBDev dev = Record(0x16C0, 0x05DC);
  ASSERT_TRUE(USBdevOpen(dev, bus));
  // The count is taken after the open, so the rise of one shows that USBdevInit initialises the
  // library again.
  const int inits = bus.InitCount();
  USBdevInit(dev, bus);
  EXPECT_EQ(dev.handle, nullptr);
  EXPECT_EQ(dev.dev, nullptr);
  EXPECT_EQ(dev.VID, 0x16C0);
  EXPECT_EQ(bus.InitCount(), inits + 1);
}

// The machines that build this have no bridge attached and often no USB at all: the real
// library must come up, scan and report nothing, without crashing.
TEST(Libusbgx, SystemLibraryFindsNoBridgeOnAMachineWithoutOne) {
  TUSBDev dev = Record(0x16C0, 0x05DC);
  USBdevInit(dev, SystemUsbApi());
  EXPECT_FALSE(USBdevOpen(dev, SystemUsbApi()));
  EXPECT_EQ(dev.handle, nullptr);
  EXPECT_FALSE(USBdevConnected(dev, SystemUsbApi()));
  EXPECT_FALSE(USBdevClose(dev, SystemUsbApi()));
}

}  // namespace
}  // namespace orvex
