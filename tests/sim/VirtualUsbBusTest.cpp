#include "sim/VirtualUsbBus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace orvex::sim {
namespace {

// A device that accepts every OUT request and answers IN requests with zeros.
class PlainDevice : public VirtualDevice {
 public:
  explicit PlainDevice(uint16_t vid = 0x16C0, uint16_t pid = 0x05DC)
      : VirtualDevice({vid, pid, 0x0100, {{1, "Plain"}}}) {}

 protected:
  int ControlTransfer(const usb_ctrl_setup& setup, uint8_t* data) override {
    if (setup.bRequestType & 0x80) std::memset(data, 0, setup.wLength);
    return setup.wLength;
  }
};

std::vector<usb_device*> Listed(VirtualUsbBus& bus) {
  std::vector<usb_device*> devices;
  for (usb_bus* b = bus.usb_get_busses(); b != nullptr; b = b->next)
    for (usb_device* d = b->devices; d != nullptr; d = d->next) devices.push_back(d);
  return devices;
}

class VirtualUsbBusTest : public ::testing::Test {
 protected:
  usb_dev_handle* OpenFirst() {
    bus.usb_find_busses();
    bus.usb_find_devices();
    const auto devices = Listed(bus);
    return devices.empty() ? nullptr : bus.usb_open(devices.front());
  }
  int Write(usb_dev_handle* handle) {
    char byte = 0;
    return bus.usb_control_msg(handle, 0x40, 0x99, 1, 0, &byte, 1, 5000);
  }

  VirtualUsbBus bus;
  std::shared_ptr<PlainDevice> device = std::make_shared<PlainDevice>();
};

TEST_F(VirtualUsbBusTest, DevicesAppearAndGoOnlyAtARescanAndKeepTheirRecords) {
  EXPECT_EQ(bus.usb_get_busses(), nullptr) << "nothing is listed before the first scan";
  bus.Plug(device);
  bus.usb_find_busses();
  EXPECT_TRUE(Listed(bus).empty()) << "plugged, but not scanned yet";

  bus.usb_find_devices();
  const auto first_scan = Listed(bus);
  ASSERT_EQ(first_scan.size(), 1u);
  EXPECT_EQ(first_scan[0]->descriptor.idVendor, 0x16C0);
  EXPECT_EQ(first_scan[0]->descriptor.idProduct, 0x05DC);
  EXPECT_EQ(first_scan[0]->bus, bus.usb_get_busses());

  auto other = std::make_shared<PlainDevice>(0x1209, 0x0001);
  bus.Plug(other);
  bus.usb_find_devices();
  const auto second_scan = Listed(bus);
  ASSERT_EQ(second_scan.size(), 2u);
  EXPECT_EQ(second_scan[0], first_scan[0]) << "a device still present keeps its record";

  bus.Unplug(*device);
  EXPECT_EQ(Listed(bus).size(), 2u);
  bus.usb_find_devices();
  ASSERT_EQ(Listed(bus).size(), 1u);
  EXPECT_EQ(Listed(bus)[0]->descriptor.idVendor, 0x1209);
}

TEST_F(VirtualUsbBusTest, BussesAreListedInOrder) {
  const int second = bus.AddBus();
  auto later = std::make_shared<PlainDevice>(0x0002, 0x0002);
  bus.Plug(later, second);
  bus.Plug(device, 0);
  bus.usb_find_busses();
  bus.usb_find_devices();
  const auto devices = Listed(bus);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0]->descriptor.idVendor, 0x16C0);
  EXPECT_EQ(devices[1]->descriptor.idVendor, 0x0002);
  EXPECT_STREQ(devices[1]->bus->dirname, "002");
  EXPECT_THROW(bus.Plug(std::make_shared<PlainDevice>(), 5), std::out_of_range);
  EXPECT_THROW(bus.Plug(device), std::invalid_argument) << "already plugged";
}

TEST_F(VirtualUsbBusTest, HandlesFailOnceTheirDeviceIsPulledEvenAfterItComesBack) {
  bus.Plug(device);
  usb_dev_handle* handle = OpenFirst();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(Write(handle), 1);

  bus.Unplug(*device);
  EXPECT_EQ(Write(handle), VirtualUsbBus::kNoDevice);
  char text[16];
  EXPECT_EQ(bus.usb_get_string_simple(handle, 1, text, sizeof text), VirtualUsbBus::kNoDevice);
  EXPECT_EQ(bus.usb_claim_interface(handle, 0), VirtualUsbBus::kNoDevice);

  bus.Plug(device);
  EXPECT_EQ(Write(handle), VirtualUsbBus::kNoDevice) << "a new plug needs a new open";
  usb_dev_handle* fresh = OpenFirst();
  EXPECT_EQ(Write(fresh), 1);

  EXPECT_EQ(bus.usb_close(handle), 0) << "a stale handle still closes";
  EXPECT_EQ(bus.usb_close(handle), -22) << "but only once";
  EXPECT_EQ(bus.OpenHandleCount(), 1);
}

TEST_F(VirtualUsbBusTest, OpenAndClaimFaultsAreTheDevicesChoice) {
  bus.Plug(device);
  device->SetOpenFails(true);
  EXPECT_EQ(OpenFirst(), nullptr);
  device->SetOpenFails(false);
  usb_dev_handle* handle = OpenFirst();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(bus.usb_claim_interface(handle, 0), 0);
  device->SetClaimResult(-16);
  EXPECT_EQ(bus.usb_claim_interface(handle, 0), -16);
  device->SetClaimThrows(true);
  EXPECT_THROW(bus.usb_claim_interface(handle, 0), std::runtime_error);
}

TEST_F(VirtualUsbBusTest, StringDescriptorsAreCutToTheDescriptorAndTheBuffer) {
  device->MutableIdentity().strings = {{1, "Plain"}, {2, std::string(200, 'x')}};
  bus.Plug(device);
  usb_dev_handle* handle = OpenFirst();
  char text[201];
  std::memset(text, '#', sizeof text);
  EXPECT_EQ(bus.usb_get_string_simple(handle, 1, text, 200), 5);
  EXPECT_STREQ(text, "Plain");
  EXPECT_EQ(bus.usb_get_string_simple(handle, 2, text, 200), 126);
  EXPECT_EQ(std::strlen(text), 126u);
  char small[4];
  EXPECT_EQ(bus.usb_get_string_simple(handle, 1, small, sizeof small), 3);
  EXPECT_STREQ(small, "Pla");
  EXPECT_LT(bus.usb_get_string_simple(handle, 3, text, 200), 0) << "no such string";
}

TEST_F(VirtualUsbBusTest, InjectedFailuresHitTheNthTransferAndAreLogged) {
  bus.Plug(device);
  usb_dev_handle* handle = OpenFirst();
  device->FailTransfer(2, -110);
  EXPECT_EQ(Write(handle), 1);
  EXPECT_EQ(Write(handle), -110);
  EXPECT_EQ(Write(handle), 1);
  ASSERT_EQ(device->Log().size(), 3u);
  EXPECT_EQ(device->Log()[1].result, -110);
  EXPECT_EQ(device->Log()[1].bRequest, 0x99);
  EXPECT_EQ(device->Log()[1].data, std::vector<uint8_t>{0});

  device->SetLogging(false);
  EXPECT_EQ(Write(handle), 1);
  EXPECT_EQ(device->Log().size(), 3u);
  EXPECT_EQ(device->TransferCount(), 4);
}

TEST_F(VirtualUsbBusTest, UnplugAfterTransfersLetsTheLastOneFinish) {
  bus.Plug(device);
  usb_dev_handle* handle = OpenFirst();
  device->UnplugAfterTransfers(2);
  EXPECT_EQ(Write(handle), 1);
  EXPECT_EQ(Write(handle), 1);
  EXPECT_FALSE(device->Plugged());
  EXPECT_EQ(Write(handle), VirtualUsbBus::kNoDevice);
  bus.usb_find_devices();
  EXPECT_TRUE(Listed(bus).empty());
}

TEST_F(VirtualUsbBusTest, BadArgumentsAndUnknownHandlesAreRefused) {
  bus.Plug(device);
  usb_dev_handle* handle = OpenFirst();
  EXPECT_EQ(bus.usb_control_msg(handle, 0x40, 0x99, 0, 0, nullptr, 4, 5000), -22);
  char buffer[4] = {};
  EXPECT_EQ(bus.usb_control_msg(handle, 0x40, 0x99, 0, 0, buffer, -1, 5000), -22);
  EXPECT_EQ(bus.usb_get_string_simple(handle, 1, buffer, 0), -22);
  auto* bogus = reinterpret_cast<usb_dev_handle*>(buffer);
  EXPECT_EQ(bus.usb_control_msg(bogus, 0x40, 0x99, 0, 0, buffer, 1, 5000),
            VirtualUsbBus::kNoDevice);
  EXPECT_EQ(bus.usb_close(bogus), -22);
  EXPECT_EQ(device->TransferCount(), 0);
}

}  // namespace
}  // namespace orvex::sim
