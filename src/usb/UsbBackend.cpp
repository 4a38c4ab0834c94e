#include "usb/UsbBackend.h"

#include <atomic>

#include "usb/LibusbBackend.h"

namespace orvex {

namespace {
std::atomic<UsbApi*>& InstalledApi() {
  static std::atomic<UsbApi*> installed{nullptr};
  return installed;
}
}  // namespace

UsbApi& SystemUsbApi() {
  static LibusbBackend system;
  return system;
}

UsbApi& CurrentUsbApi() {
  UsbApi* installed = InstalledApi().load();
  return installed != nullptr ? *installed : SystemUsbApi();
}

void SetCurrentUsbApi(UsbApi* api) { InstalledApi().store(api); }

ScopedUsbApi::ScopedUsbApi(UsbApi& api) : previous_(InstalledApi().exchange(&api)) {}

ScopedUsbApi::~ScopedUsbApi() { InstalledApi().store(previous_); }

}  // namespace orvex
