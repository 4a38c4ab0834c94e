#pragma once

// Which USB stack the library talks to. Like libusb itself the choice is process-wide:
// the system's libusb 0.1 unless an application (the tool's --sim, a test) installs another
// backend, such as the virtual bridge. A device link can also be given its own backend.

#include "usb/UsbApi.h"

namespace orvex {

// The system's libusb 0.1.
UsbApi& SystemUsbApi();

// The process-wide backend.
UsbApi& CurrentUsbApi();
// Installs api as the process-wide backend; nullptr goes back to the system's libusb.
// The caller keeps api alive while it is installed.
void SetCurrentUsbApi(UsbApi* api);

// Installs a backend for one scope and puts the previous one back afterwards.
class ScopedUsbApi {
 public:
  explicit ScopedUsbApi(UsbApi& api);
  ~ScopedUsbApi();
  ScopedUsbApi(const ScopedUsbApi&) = delete;
  ScopedUsbApi& operator=(const ScopedUsbApi&) = delete;

 private:
  UsbApi* previous_;
};

}  // namespace orvex
