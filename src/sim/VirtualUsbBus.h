#pragma once

// The virtual USB stack: busses with devices that are found, opened and driven through
// the same UsbApi calls as real hardware. Like libusb 0.1, the device lists change only at
// usb_find_devices; a handle to a device that has been unplugged fails every transfer.
// All calls are serialised, so the radio's worker thread may transfer too.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/VirtualDevice.h"
#include "usb/UsbApi.h"

namespace orvex::sim {

class VirtualUsbBus final : public UsbApi {
 public:
  // libusb 0.1 reports a vanished device as -ENODEV.
  static constexpr int kNoDevice = -19;

  VirtualUsbBus();  // one bus, "001"
  ~VirtualUsbBus() override;
  VirtualUsbBus(const VirtualUsbBus&) = delete;
  VirtualUsbBus& operator=(const VirtualUsbBus&) = delete;

  // Adds a bus after the existing ones; returns its index.
  int AddBus();
  int BusCount() const;

  // Plugs a device into a bus, after the devices already there. It is listed from the next
  // usb_find_devices on. The bus shares ownership, so a caller may keep the device to look
  // at its chips, unplug it and plug it in again.
  void Plug(std::shared_ptr<VirtualDevice> device, int bus = 0);
  // Pulls the device out: open handles to it fail from now on. False when not plugged here.
  bool Unplug(VirtualDevice& device);

  int OpenHandleCount() const;
  int InitCount() const;
  int ScanCount() const;  // usb_find_devices calls

  // UsbApi
  void usb_init() override;
  int usb_find_busses() override;
  int usb_find_devices() override;
  usb_bus* usb_get_busses() override;
  usb_dev_handle* usb_open(usb_device* dev) override;
  int usb_close(usb_dev_handle* dev) override;
  int usb_claim_interface(usb_dev_handle* dev, int interface) override;
  int usb_get_string_simple(usb_dev_handle* dev, int index, char* buf, size_t buflen) override;
  int usb_control_msg(usb_dev_handle* dev, int requesttype, int request, int value, int index,
                      char* bytes, int size, int timeout) override;
  int usb_interrupt_read(usb_dev_handle* dev, int ep, char* bytes, int size,
                         int timeout) override;
  int usb_interrupt_write(usb_dev_handle* dev, int ep, char* bytes, int size,
                          int timeout) override;

 private:
  struct Bus;
  struct Handle;

  Handle* FindHandle(usb_dev_handle* dev);
  // The device behind an open handle, or null when the handle is unknown or stale.
  VirtualDevice* DeviceOf(usb_dev_handle* dev);
  // A device asked to be pulled out during its own transfer; done once the transfer returns.
  void FinishTransfer(VirtualDevice& device);
  // The checks every transfer shares: a live handle, a sane buffer; then the device's call.
  template <typename Call>
  int Transfer(usb_dev_handle* dev, const char* bytes, int size, int max_size, Call call);

  mutable std::recursive_mutex mutex_;
  std::vector<std::unique_ptr<Bus>> busses_;
  bool busses_found_ = false;  // usb_get_busses lists nothing before the first scan
  std::vector<std::unique_ptr<Handle>> handles_;
  int init_count_ = 0;
  int scan_count_ = 0;
};

}  // namespace orvex::sim
