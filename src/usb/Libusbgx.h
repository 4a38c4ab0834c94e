#pragma once

// The thin layer between the device link and libusb 0.1: the record that describes one
// bridge to open, and the functions that initialise the library, find the first device
// with the record's ids, open it and close it. Every function works through a UsbApi,
// the process-wide backend unless the caller names one.

#include <cstdint>

#include "usb/UsbApi.h"
#include "usb/UsbBackend.h"

namespace orvex {

struct TUSBDev {
  usb_bus* bus = nullptr;             // cursor of the last scan; the bus of the match
  usb_device* dev = nullptr;          // the matched device, owned by the backend
  usb_dev_handle* handle = nullptr;   // the open handle; null means closed
  uint16_t VID = 0;                   // ids to match
  uint16_t PID = 0;
  usb_version* version = nullptr;     // never filled
  uint8_t dat[256] = {};              // carried along, never used
};

// Clears dev and handle without closing anything, then initialises the library.
void USBdevInit(TUSBDev& dev, UsbApi& api = CurrentUsbApi());
// Rescans and opens the first device, in bus and device order, whose ids match; a failed
// open does not go on to later matches. A handle the record held is closed first, so a
// reopen never leaks one. True when a handle was obtained.
bool USBdevOpen(TUSBDev& dev, UsbApi& api = CurrentUsbApi());
// Closes the handle; true only when one was open and the library closed it (on failure the
// record keeps it).
bool USBdevClose(TUSBDev& dev, UsbApi& api = CurrentUsbApi());
// True when a device with the record's ids is on the bus now and the record holds a handle.
// Rescans; the record is not changed.
bool USBdevConnected(const TUSBDev& dev, UsbApi& api = CurrentUsbApi());

}  // namespace orvex
