/*
 * Finds, opens and closes a bridge by its ids through a UsbApi. Both the open and the presence
 * check rescan first, so they see the device lists as they are now.
 */
#include "usb/Libusbgx.h"

namespace orvex {

namespace {

// libusb 0.1 allows usb_init again before each scan, which keeps this unit free of a
// process-wide "initialised" flag while keeping the order it requires.
void Rescan(UsbApi& api) {
  api.usb_init();
  api.usb_find_busses();
  api.usb_find_devices();
}

bool Matches(const usb_device& device, uint16_t vid, uint16_t pid) {
  return device.descriptor.idVendor == vid && device.descriptor.idProduct == pid;
}

}  // namespace

void USBdevInit(TUSBDev& dev, UsbApi& api) {
  dev.dev = nullptr;
  dev.handle = nullptr;
  api.usb_init();
}

bool USBdevOpen(TUSBDev& dev, UsbApi& api) {
  // A handle held from before is closed first, its result ignored, and the record is cleared
  // whatever happened.
  if (dev.handle != nullptr) api.usb_close(dev.handle);
  Rescan(api);
  dev.dev = nullptr;
  dev.handle = nullptr;
  // The bus cursor is left on the bus of the match, or null when nothing matched.
  for (dev.bus = api.usb_get_busses(); dev.bus != nullptr; dev.bus = dev.bus->next) {
    for (usb_device* device = dev.bus->devices; device != nullptr; device = device->next) {
      if (!Matches(*device, dev.VID, dev.PID)) continue;
      dev.dev = device;
      dev.handle = api.usb_open(device);
      // The first matching device decides the result; a failed open does not try later matches.
      return dev.handle != nullptr;
    }
  }
  return false;
}

bool USBdevClose(TUSBDev& dev, UsbApi& api) {
  if (dev.handle == nullptr) return false;
  if (api.usb_close(dev.handle) != 0) return false;
  dev.dev = nullptr;
  dev.handle = nullptr;
  return true;
}

bool USBdevConnected(const TUSBDev& dev, UsbApi& api) {
  Rescan(api);
  for (const usb_bus* bus = api.usb_get_busses(); bus != nullptr; bus = bus->next)
    for (const usb_device* device = bus->devices; device != nullptr; device = device->next)
      if (Matches(*device, dev.VID, dev.PID) && dev.handle != nullptr) return true;
  return false;
}

}  // namespace orvex
