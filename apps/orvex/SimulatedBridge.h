#pragma once

// The virtual bridge the tool runs on with --sim: a virtual USB bus with one bridge plugged
// in, installed as the process-wide USB backend for as long as the object lives.

#include <memory>

#include "sim/VirtualBridge.h"
#include "sim/VirtualUsbBus.h"
#include "usb/UsbBackend.h"

namespace orvex::tool {

class SimulatedBridge {
 public:
  SimulatedBridge() { bus_.Plug(bridge_); }
  sim::VirtualBridge& Bridge() { return *bridge_; }
  sim::VirtualUsbBus& Bus() { return bus_; }

 private:
  sim::VirtualUsbBus bus_;
  std::shared_ptr<sim::VirtualBridge> bridge_ = std::make_shared<sim::VirtualBridge>();
  ScopedUsbApi installed_{bus_};
};

}  // namespace orvex::tool
