#pragma once

// A plain USB device for link tests: accepts every OUT request and answers every IN
// request with a programmed reply, so the link's own behaviour shows without a bridge.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "sim/VirtualDevice.h"
#include "sim/VirtualUsbBus.h"

namespace orvex::test {

class ReplyDevice : public sim::VirtualDevice {
 public:
  explicit ReplyDevice(sim::DeviceIdentity identity) : VirtualDevice(std::move(identity)) {}
  static std::shared_ptr<ReplyDevice> Make(uint16_t vid = 0x16C0, uint16_t pid = 0x05DC,
                                           uint16_t bcd = 0x0104) {
    return std::make_shared<ReplyDevice>(
        sim::DeviceIdentity{vid, pid, bcd, {{1, "Orvex Labs"}, {2, "Test device"}}});
  }
  std::string reply;  // what an IN request answers, cut to wLength

 protected:
  int ControlTransfer(const usb_ctrl_setup& setup, uint8_t* data) override {
    if ((setup.bRequestType & 0x80) == 0) return setup.wLength;
    const size_t count = std::min<size_t>(reply.size(), setup.wLength);
    std::memcpy(data, reply.data(), count);
    return static_cast<int>(count);
  }
  int InterruptRead(int, uint8_t* data, int size, int) override {
    const size_t count = std::min<size_t>(reply.size(), static_cast<size_t>(size));
    std::memcpy(data, reply.data(), count);
    return static_cast<int>(count);
  }
  int InterruptWrite(int, const uint8_t*, int size, int) override { return size; }
};

}  // namespace orvex::test
