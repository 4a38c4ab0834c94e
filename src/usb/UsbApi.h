#pragma once

// The libusb 0.1 records under their library names and layouts, and UsbApi, the one seam
// through which the library reaches a USB stack. The real backend forwards to the system
// libusb 0.1; the virtual bridge implements the same calls in-process.

#include <cstddef>
#include <cstdint>

namespace orvex {

// libusb 0.1 sizes its path buffers by the platform's PATH_MAX (4096 on Linux).
inline constexpr int LIBUSB_PATH_MAX = 4096;

struct usb_descriptor_header {
  uint8_t bLength;
  uint8_t bDescriptorType;
} __attribute__((packed));

struct usb_string_descriptor {
  uint8_t bLength;
  uint8_t bDescriptorType;
  uint16_t wData[1];
} __attribute__((packed));

struct usb_hid_descriptor {
  uint8_t bLength;
  uint8_t bDescriptorType;
  uint16_t bcdHID;
  uint8_t bCountryCode;
  uint8_t bNumDescriptors;
} __attribute__((packed));

struct usb_endpoint_descriptor {
  uint8_t bLength;
  uint8_t bDescriptorType;
  uint8_t bEndpointAddress;
  uint8_t bmAttributes;
  uint16_t wMaxPacketSize;
  uint8_t bInterval;
  uint8_t bRefresh;
  uint8_t bSynchAddress;
  unsigned char* extra;
  int extralen;
};

struct usb_interface_descriptor {
  uint8_t bLength;
  uint8_t bDescriptorType;
  uint8_t bInterfaceNumber;
  uint8_t bAlternateSetting;
  uint8_t bNumEndpoints;
  uint8_t bInterfaceClass;
  uint8_t bInterfaceSubClass;
  uint8_t bInterfaceProtocol;
  uint8_t iInterface;
  usb_endpoint_descriptor* endpoint;
  unsigned char* extra;
  int extralen;
};

struct usb_interface {
  usb_interface_descriptor* altsetting;
  int num_altsetting;
};

struct usb_config_descriptor {
  uint8_t bLength;
  uint8_t bDescriptorType;
  uint16_t wTotalLength;
  uint8_t bNumInterfaces;
  uint8_t bConfigurationValue;
  uint8_t iConfiguration;
  uint8_t bmAttributes;
  uint8_t MaxPower;
  usb_interface* interface;
  unsigned char* extra;
  int extralen;
};

struct usb_device_descriptor {
  uint8_t bLength;
  uint8_t bDescriptorType;
  uint16_t bcdUSB;
  uint8_t bDeviceClass;
  uint8_t bDeviceSubClass;
  uint8_t bDeviceProtocol;
  uint8_t bMaxPacketSize0;
  uint16_t idVendor;
  uint16_t idProduct;
  uint16_t bcdDevice;
  uint8_t iManufacturer;
  uint8_t iProduct;
  uint8_t iSerialNumber;
  uint8_t bNumConfigurations;
} __attribute__((packed));

struct usb_ctrl_setup {
  uint8_t bRequestType;
  uint8_t bRequest;
  uint16_t wValue;
  uint16_t wIndex;
  uint16_t wLength;
} __attribute__((packed));

struct usb_bus;

struct usb_device {
  usb_device* next;
  usb_device* prev;
  char filename[LIBUSB_PATH_MAX + 1];
  usb_bus* bus;
  usb_device_descriptor descriptor;
  usb_config_descriptor* config;
  void* dev;
  uint8_t devnum;
  unsigned char num_children;
  usb_device** children;
};

struct usb_bus {
  usb_bus* next;
  usb_bus* prev;
  char dirname[LIBUSB_PATH_MAX + 1];
  usb_device* devices;
  uint32_t location;
  usb_device* root_dev;
};

// Opaque, as in libusb: only the backend that issued a handle knows what it points to.
struct usb_dev_handle;

// Version record of the Windows flavour of libusb 0.1; declared for completeness, never filled.
struct usb_version {
  struct {
    int major;
    int minor;
    int micro;
    int nano;
  } dll;
  struct {
    int major;
    int minor;
    int micro;
    int nano;
  } driver;
};

// Exactly the libusb 0.1 entry points the library calls, with libusb's arguments and
// results (negative results are errors). Records handed out by usb_get_busses belong to
// the backend and stay valid until its next usb_find_busses/usb_find_devices.
class UsbApi {
 public:
  virtual ~UsbApi() = default;

  virtual void usb_init() = 0;
  virtual int usb_find_busses() = 0;
  virtual int usb_find_devices() = 0;
  virtual usb_bus* usb_get_busses() = 0;
  virtual usb_dev_handle* usb_open(usb_device* dev) = 0;
  virtual int usb_close(usb_dev_handle* dev) = 0;
  virtual int usb_claim_interface(usb_dev_handle* dev, int interface) = 0;
  virtual int usb_get_string_simple(usb_dev_handle* dev, int index, char* buf,
                                    size_t buflen) = 0;
  virtual int usb_control_msg(usb_dev_handle* dev, int requesttype, int request, int value,
                              int index, char* bytes, int size, int timeout) = 0;
  virtual int usb_interrupt_read(usb_dev_handle* dev, int ep, char* bytes, int size,
                                 int timeout) = 0;
  virtual int usb_interrupt_write(usb_dev_handle* dev, int ep, char* bytes, int size,
                                  int timeout) = 0;
};

}  // namespace orvex
