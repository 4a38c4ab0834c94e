#include "sim/ChipBuses.h"

#include <stdexcept>
#include <utility>

namespace orvex::sim {

namespace {

template <typename Device>
void AttachTo(std::vector<std::shared_ptr<Device>>& devices, std::shared_ptr<Device> device) {
  if (!device) throw std::invalid_argument("cannot attach a null chip");
  devices.push_back(std::move(device));
}

}  // namespace

bool IsSelected(SelectWiring wiring, const BridgePins& pins) {
  switch (wiring) {
    case SelectWiring::Always:
      return true;
    case SelectWiring::ChipSelect:
      return pins.chip_select_active;
    case SelectWiring::LineALow:
      return !pins.line_a;
    case SelectWiring::LineAHigh:
      return pins.line_a;
  }
  return false;
}

void SpiBus::Attach(std::shared_ptr<SpiDevice> device) {
  AttachTo(devices_, std::move(device));
}

uint8_t SpiBus::Exchange(uint8_t mosi, const BridgePins& pins) {
  uint8_t miso = 0xFF;
  for (const auto& device : devices_) miso &= device->Exchange(mosi, pins);
  return miso;
}

void SpiBus::PinsChanged(const BridgePins& before, const BridgePins& after) {
  for (const auto& device : devices_) device->PinsChanged(before, after);
}

void MicrowireBus::Attach(std::shared_ptr<MicrowireDevice> device) {
  AttachTo(devices_, std::move(device));
}

uint16_t MicrowireBus::Shift(uint16_t bits, int clocks, const BridgePins& pins) {
  if (clocks < 0 || clocks > kMaxClocks) throw std::out_of_range("too many Microwire clocks");
  uint16_t received = 0;
  for (int bit = clocks - 1; bit >= 0; --bit) {
    const bool data_in = ((bits >> bit) & 1U) != 0;
    bool data_out = true;
    for (const auto& device : devices_) data_out = device->Clock(data_in, pins) && data_out;
    received = static_cast<uint16_t>((received << 1) | (data_out ? 1U : 0U));
  }
  return received;
}

void MicrowireBus::PinsChanged(const BridgePins& before, const BridgePins& after) {
  for (const auto& device : devices_) device->PinsChanged(before, after);
}

void I2cBus::Attach(std::shared_ptr<I2cDevice> device) {
  AttachTo(devices_, std::move(device));
}

bool I2cBus::Start(uint8_t address_byte) {
  const bool repeated = std::exchange(transaction_open_, true);
  addressed_.clear();
  for (const auto& device : devices_)
    if (device->Start(address_byte, repeated)) addressed_.push_back(device.get());
  return !addressed_.empty();
}

bool I2cBus::Write(uint8_t byte) {
  bool acknowledged = false;
  for (I2cDevice* device : addressed_) acknowledged = device->Write(byte) || acknowledged;
  return acknowledged;
}

uint8_t I2cBus::Read(bool master_acknowledges) {
  uint8_t byte = 0xFF;
  for (I2cDevice* device : addressed_) byte &= device->Read(master_acknowledges);
  return byte;
}

void I2cBus::Stop() {
  if (!std::exchange(transaction_open_, false)) return;
  addressed_.clear();
  for (const auto& device : devices_) device->Stop();
}

}  // namespace orvex::sim
