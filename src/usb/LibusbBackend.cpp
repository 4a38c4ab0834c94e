/*
 * Forwards each UsbApi call to the libusb 0.1 function of the same name, turning pointers between
 * this program's mirror records and libusb's with reinterpret_cast. No data is copied; the static
 * checks pin the record sizes and the offsets of every field this program reads, so the bus and
 * device lists libusb builds can be walked through the program's own types.
 */
#include "usb/LibusbBackend.h"

#include <usb.h>

#include <cstddef>

namespace orvex {

namespace {

// Our records mirror libusb's so the lists it builds can be walked through them without
// copying. These checks hold the two declarations together.
#define ORVEX_SAME_FIELD(record, field) \
  static_assert(offsetof(struct ::record, field) == offsetof(orvex::record, field), #record "." #field)
// Equal sizes keep every record the same length in both declarations, while the field checks below
// cover just the fields that are read.
static_assert(sizeof(struct ::usb_device_descriptor) == sizeof(orvex::usb_device_descriptor));
static_assert(sizeof(struct ::usb_device) == sizeof(orvex::usb_device));
static_assert(sizeof(struct ::usb_bus) == sizeof(orvex::usb_bus));
ORVEX_SAME_FIELD(usb_device_descriptor, idVendor);
ORVEX_SAME_FIELD(usb_device_descriptor, idProduct);
ORVEX_SAME_FIELD(usb_device_descriptor, bcdDevice);
ORVEX_SAME_FIELD(usb_device, next);
ORVEX_SAME_FIELD(usb_device, bus);
ORVEX_SAME_FIELD(usb_device, descriptor);
ORVEX_SAME_FIELD(usb_device, children);
ORVEX_SAME_FIELD(usb_bus, next);
ORVEX_SAME_FIELD(usb_bus, devices);
ORVEX_SAME_FIELD(usb_bus, root_dev);
#undef ORVEX_SAME_FIELD

::usb_dev_handle* Native(orvex::usb_dev_handle* handle) {
  // The handle is opaque on this side, so the pointer is handed back to libusb unchanged.
  return reinterpret_cast<::usb_dev_handle*>(handle);
}

}  // namespace

void LibusbBackend::usb_init() { ::usb_init(); }

int LibusbBackend::usb_find_busses() { return ::usb_find_busses(); }

int LibusbBackend::usb_find_devices() { return ::usb_find_devices(); }

usb_bus* LibusbBackend::usb_get_busses() {
  return reinterpret_cast<orvex::usb_bus*>(::usb_get_busses());
}

usb_dev_handle* LibusbBackend::usb_open(usb_device* dev) {
  // A null result from libusb stays null after the cast, so callers test it as a failed open.
  return reinterpret_cast<orvex::usb_dev_handle*>(
      ::usb_open(reinterpret_cast<struct ::usb_device*>(dev)));
}

int LibusbBackend::usb_close(usb_dev_handle* dev) { return ::usb_close(Native(dev)); }

int LibusbBackend::usb_claim_interface(usb_dev_handle* dev, int interface) {
  return ::usb_claim_interface(Native(dev), interface);
}

int LibusbBackend::usb_get_string_simple(usb_dev_handle* dev, int index, char* buf,
                                         size_t buflen) {
  return ::usb_get_string_simple(Native(dev), index, buf, buflen);
}

int LibusbBackend::usb_control_msg(usb_dev_handle* dev, int requesttype, int request, int value,
                                   int index, char* bytes, int size, int timeout) {
  return ::usb_control_msg(Native(dev), requesttype, request, value, index, bytes, size, timeout);
}

int LibusbBackend::usb_interrupt_read(usb_dev_handle* dev, int ep, char* bytes, int size,
                                      int timeout) {
  return ::usb_interrupt_read(Native(dev), ep, bytes, size, timeout);
}

int LibusbBackend::usb_interrupt_write(usb_dev_handle* dev, int ep, char* bytes, int size,
                                       int timeout) {
  return ::usb_interrupt_write(Native(dev), ep, bytes, size, timeout);
}

}  // namespace orvex
