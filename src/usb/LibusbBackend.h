#pragma once

// The real backend: forwards every call to the system's libusb 0.1. It is the only unit
// that includes the libusb header.

#include "usb/UsbApi.h"

namespace orvex {

class LibusbBackend final : public UsbApi {
 public:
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
};

}  // namespace orvex
