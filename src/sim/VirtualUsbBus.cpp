#include "sim/VirtualUsbBus.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

namespace orvex::sim {

namespace {
constexpr int kInvalidArgument = -22;  // -EINVAL
constexpr int kStall = -32;            // -EPIPE
// A string descriptor holds at most 126 UTF-16 characters (bLength is one byte).
constexpr size_t kMaxStringDescriptorChars = 126;

void CopyName(char (&target)[LIBUSB_PATH_MAX + 1], const std::string& name) {
  std::memset(target, 0, sizeof target);
  std::memcpy(target, name.data(), std::min(name.size(), sizeof target - 1));
}
}  // namespace

// The records of a bus and of each device listed on it stay at one address from the scan
// that first lists them to the scan that finds them gone, as libusb 0.1 keeps them.
struct VirtualUsbBus::Bus {
  usb_bus record{};
  std::vector<std::shared_ptr<VirtualDevice>> plugged;
  struct Listed {
    std::unique_ptr<usb_device> record;
    std::weak_ptr<VirtualDevice> device;
  };
  std::vector<Listed> listed;  // as of the last usb_find_devices
  uint8_t next_devnum = 1;
};

struct VirtualUsbBus::Handle {
  std::weak_ptr<VirtualDevice> device;
  bool stale = false;  // the device was pulled out after the handle was opened
};

VirtualUsbBus::VirtualUsbBus() { AddBus(); }

VirtualUsbBus::~VirtualUsbBus() {
  for (auto& bus : busses_)
    for (auto& device : bus->plugged) device->bus_ = nullptr;
}

int VirtualUsbBus::AddBus() {
  std::lock_guard lock(mutex_);
  auto bus = std::make_unique<Bus>();
  const int index = static_cast<int>(busses_.size());
  CopyName(bus->record.dirname, fmt::format("{:03}", index + 1));
  bus->record.location = static_cast<uint32_t>(index + 1);
  busses_.push_back(std::move(bus));
  return index;
}

int VirtualUsbBus::BusCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(busses_.size());
}

void VirtualUsbBus::Plug(std::shared_ptr<VirtualDevice> device, int bus) {
  std::lock_guard lock(mutex_);
  if (!device) throw std::invalid_argument("cannot plug a null device");
  if (bus < 0 || bus >= static_cast<int>(busses_.size()))
    throw std::out_of_range(fmt::format("there is no bus {}", bus));
  if (device->bus_ != nullptr) throw std::invalid_argument("the device is plugged in already");
  device->bus_ = this;
  busses_[static_cast<size_t>(bus)]->plugged.push_back(std::move(device));
}

bool VirtualUsbBus::Unplug(VirtualDevice& device) {
  std::lock_guard lock(mutex_);
  if (device.bus_ != this) return false;
  for (auto& handle : handles_)
    if (handle->device.lock().get() == &device) handle->stale = true;
  for (auto& bus : busses_) {
    auto& plugged = bus->plugged;
    plugged.erase(std::remove_if(plugged.begin(), plugged.end(),
                                 [&](const auto& p) { return p.get() == &device; }),
                  plugged.end());
  }
  device.bus_ = nullptr;
  return true;
}

int VirtualUsbBus::OpenHandleCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(handles_.size());
}

int VirtualUsbBus::InitCount() const {
  std::lock_guard lock(mutex_);
  return init_count_;
}

int VirtualUsbBus::ScanCount() const {
  std::lock_guard lock(mutex_);
  return scan_count_;
}

void VirtualUsbBus::usb_init() {
  std::lock_guard lock(mutex_);
  ++init_count_;
}

int VirtualUsbBus::usb_find_busses() {
  std::lock_guard lock(mutex_);
  usb_bus* previous = nullptr;
  for (auto& bus : busses_) {
    bus->record.prev = previous;
    bus->record.next = nullptr;
    if (previous != nullptr) previous->next = &bus->record;
    previous = &bus->record;
  }
  busses_found_ = true;
  return 0;
}

int VirtualUsbBus::usb_find_devices() {
  std::lock_guard lock(mutex_);
  ++scan_count_;
  int changes = 0;
  for (auto& bus : busses_) {
    // Drop the records of devices that are gone, keep the others where they are.
    auto& listed = bus->listed;
    const auto gone = std::remove_if(listed.begin(), listed.end(), [&](const Bus::Listed& l) {
      const auto device = l.device.lock();
      return !device || std::find(bus->plugged.begin(), bus->plugged.end(), device) ==
                            bus->plugged.end();
    });
    changes += static_cast<int>(listed.end() - gone);
    listed.erase(gone, listed.end());

    for (const auto& device : bus->plugged) {
      const bool known = std::any_of(listed.begin(), listed.end(), [&](const Bus::Listed& l) {
        return l.device.lock() == device;
      });
      if (known) continue;
      auto record = std::make_unique<usb_device>();
      std::memset(record.get(), 0, sizeof(usb_device));
      record->devnum = bus->next_devnum++;
      CopyName(record->filename, fmt::format("{:03}", record->devnum));
      record->bus = &bus->record;
      const DeviceIdentity& identity = device->Identity();
      record->descriptor.bLength = sizeof(usb_device_descriptor);
      record->descriptor.bDescriptorType = 1;
      record->descriptor.bcdUSB = 0x0110;
      record->descriptor.bMaxPacketSize0 = 8;
      record->descriptor.idVendor = identity.idVendor;
      record->descriptor.idProduct = identity.idProduct;
      record->descriptor.bcdDevice = identity.bcdDevice;
      record->descriptor.bNumConfigurations = 1;
      listed.push_back({std::move(record), device});
      ++changes;
    }

    usb_device* previous = nullptr;
    bus->record.devices = nullptr;
    for (auto& l : listed) {
      l.record->prev = previous;
      l.record->next = nullptr;
      if (previous != nullptr)
        previous->next = l.record.get();
      else
        bus->record.devices = l.record.get();
      previous = l.record.get();
    }
  }
  return changes;
}

usb_bus* VirtualUsbBus::usb_get_busses() {
  std::lock_guard lock(mutex_);
  return busses_found_ ? &busses_.front()->record : nullptr;
}

usb_dev_handle* VirtualUsbBus::usb_open(usb_device* dev) {
  std::lock_guard lock(mutex_);
  for (auto& bus : busses_) {
    for (auto& l : bus->listed) {
      if (l.record.get() != dev) continue;
      auto device = l.device.lock();
      if (!device || device->bus_ != this || device->OpenFails()) return nullptr;
      auto handle = std::make_unique<Handle>();
      handle->device = device;
      handles_.push_back(std::move(handle));
      return reinterpret_cast<usb_dev_handle*>(handles_.back().get());
    }
  }
  return nullptr;
}

VirtualUsbBus::Handle* VirtualUsbBus::FindHandle(usb_dev_handle* dev) {
  for (auto& handle : handles_)
    if (reinterpret_cast<usb_dev_handle*>(handle.get()) == dev) return handle.get();
  return nullptr;
}

VirtualDevice* VirtualUsbBus::DeviceOf(usb_dev_handle* dev) {
  Handle* handle = FindHandle(dev);
  if (handle == nullptr || handle->stale) return nullptr;
  auto device = handle->device.lock();
  return device && device->bus_ == this ? device.get() : nullptr;
}

void VirtualUsbBus::FinishTransfer(VirtualDevice& device) {
  if (device.TakeUnplugRequest()) Unplug(device);
}

int VirtualUsbBus::usb_close(usb_dev_handle* dev) {
  std::lock_guard lock(mutex_);
  const auto it = std::find_if(handles_.begin(), handles_.end(), [&](const auto& h) {
    return reinterpret_cast<usb_dev_handle*>(h.get()) == dev;
  });
  if (it == handles_.end()) return kInvalidArgument;
  handles_.erase(it);
  return 0;
}

int VirtualUsbBus::usb_claim_interface(usb_dev_handle* dev, int) {
  std::lock_guard lock(mutex_);
  VirtualDevice* device = DeviceOf(dev);
  if (device == nullptr) return kNoDevice;
  if (device->ClaimThrows()) throw std::runtime_error("claiming the interface failed");
  return device->ClaimResult();
}

int VirtualUsbBus::usb_get_string_simple(usb_dev_handle* dev, int index, char* buf,
                                         size_t buflen) {
  std::lock_guard lock(mutex_);
  VirtualDevice* device = DeviceOf(dev);
  if (device == nullptr) return kNoDevice;
  if (buf == nullptr || buflen == 0) return kInvalidArgument;
  const auto& strings = device->Identity().strings;
  const auto it = strings.find(index);
  if (it == strings.end()) return kStall;
  const size_t length =
      std::min({it->second.size(), kMaxStringDescriptorChars, buflen - 1});
  std::memcpy(buf, it->second.data(), length);
  buf[length] = '\0';
  return static_cast<int>(length);
}

template <typename Call>
int VirtualUsbBus::Transfer(usb_dev_handle* dev, const char* bytes, int size, int max_size,
                            Call call) {
  std::lock_guard lock(mutex_);
  VirtualDevice* device = DeviceOf(dev);
  if (device == nullptr) return kNoDevice;
  if (size < 0 || size > max_size || (size > 0 && bytes == nullptr)) return kInvalidArgument;
  const int result = call(*device);
  FinishTransfer(*device);
  return result;
}

int VirtualUsbBus::usb_control_msg(usb_dev_handle* dev, int requesttype, int request, int value,
                                   int index, char* bytes, int size, int) {
  usb_ctrl_setup setup{};
  setup.bRequestType = static_cast<uint8_t>(requesttype);
  setup.bRequest = static_cast<uint8_t>(request);
  setup.wValue = static_cast<uint16_t>(value);
  setup.wIndex = static_cast<uint16_t>(index);
  setup.wLength = static_cast<uint16_t>(size);
  return Transfer(dev, bytes, size, 0xFFFF, [&](VirtualDevice& device) {
    return device.HandleControl(setup, reinterpret_cast<uint8_t*>(bytes));
  });
}

int VirtualUsbBus::usb_interrupt_read(usb_dev_handle* dev, int ep, char* bytes, int size,
                                      int timeout) {
  return Transfer(dev, bytes, size, INT_MAX, [&](VirtualDevice& device) {
    return device.HandleInterruptRead(ep, reinterpret_cast<uint8_t*>(bytes), size, timeout);
  });
}

int VirtualUsbBus::usb_interrupt_write(usb_dev_handle* dev, int ep, char* bytes, int size,
                                       int timeout) {
  return Transfer(dev, bytes, size, INT_MAX, [&](VirtualDevice& device) {
    return device.HandleInterruptWrite(ep, reinterpret_cast<const uint8_t*>(bytes), size,
                                       timeout);
  });
}

}  // namespace orvex::sim
