#pragma once

// The buses between the virtual bridge and the chips wired to it, and the interfaces chip
// models implement to sit on them. The bridge drives the buses; each chip decides for
// itself which select line it listens to and which I2C addresses it answers, as on a board.

#include <cstdint>
#include <memory>
#include <vector>

#include "usb/BridgeRequests.h"

namespace orvex::sim {

// The bridge's output pins as a chip sees them at one moment.
struct BridgePins {
  bool line_a = false;
  bool line_b = false;
  // The chip-select pin is low (active): it has been set up and selected.
  bool chip_select_active = false;
  // SPI access is open, so SCK and MOSI are driven; while closed no clock reaches a chip.
  bool spi_driven = false;
  TSPI_SCK spi_clock = TSPI_SCK::ssF_CPU4;

  bool operator==(const BridgePins&) const = default;
};

// How a chip's select input is wired to the bridge.
enum class SelectWiring : uint8_t {
  Always,      // select tied active: the chip hears every clock
  ChipSelect,  // the bridge's chip-select pin (CS_SELECT)
  LineALow,    // line A, active low (an nRF24L01's CSN)
  LineAHigh,   // line A, active high (a 93Cxx's CS)
};

bool IsSelected(SelectWiring wiring, const BridgePins& pins);

// A chip on the SPI pins, seen byte by byte (mode 0, most significant bit first).
class SpiDevice {
 public:
  virtual ~SpiDevice() = default;
  // One byte exchange: mosi is the byte shifted in, pins the state while it is clocked.
  // Returns the byte driven on MISO; a chip that does not drive MISO returns 0xFF, the
  // level of the pulled-up line.
  virtual uint8_t Exchange(uint8_t mosi, const BridgePins& pins) = 0;
  // Any pin changed level (select, line A, line B, SPI access or clock choice).
  virtual void PinsChanged(const BridgePins& before, const BridgePins& after) = 0;
};

// A chip on the same pins seen clock by clock: Microwire chips, and any chip that must see
// transfers whose length is not a whole number of bytes. Each SPI byte exchange reaches it
// as eight clocks, most significant bit first.
class MicrowireDevice {
 public:
  virtual ~MicrowireDevice() = default;
  // One clock: the chip samples data_in on the rising edge and returns the DO level the
  // bridge reads while the clock is high (true when the chip does not drive DO).
  virtual bool Clock(bool data_in, const BridgePins& pins) = 0;
  virtual void PinsChanged(const BridgePins& before, const BridgePins& after) = 0;
};

// A chip on the I2C bus, seen byte by byte. Returning true acknowledges (ACK), false
// leaves the line high (NACK).
class I2cDevice {
 public:
  virtual ~I2cDevice() = default;
  // A start condition (repeated: without a stop since the previous one) followed by the
  // 8-bit address byte (bit 0 set for a read). The chip answers the addresses it decodes,
  // and may refuse its own one, as an EEPROM does during its write cycle.
  virtual bool Start(uint8_t address_byte, bool repeated) = 0;
  // A byte the master wrote to this chip after it acknowledged its address.
  virtual bool Write(uint8_t byte) = 0;
  // The chip drives a byte to the master; master_acknowledges tells whether the master
  // answers it with ACK (another byte follows) or NACK (the last one).
  virtual uint8_t Read(bool master_acknowledges) = 0;
  // A stop condition: the bus is free.
  virtual void Stop() = 0;
};

class SpiBus {
 public:
  void Attach(std::shared_ptr<SpiDevice> device);
  // Every chip takes part; MISO reads the wired AND of what they drive (0xFF when none).
  uint8_t Exchange(uint8_t mosi, const BridgePins& pins);
  void PinsChanged(const BridgePins& before, const BridgePins& after);

 private:
  std::vector<std::shared_ptr<SpiDevice>> devices_;
};

class MicrowireBus {
 public:
  // The most clocks one shift may carry.
  static constexpr int kMaxClocks = 16;

  void Attach(std::shared_ptr<MicrowireDevice> device);
  // clocks (0 to kMaxClocks) bits out of bits, right-aligned, the first bit sent being bit
  // clocks-1. Returns the bits read on DO, right-aligned, the first one read the highest.
  // Throws std::out_of_range for another clock count.
  uint16_t Shift(uint16_t bits, int clocks, const BridgePins& pins);
  void PinsChanged(const BridgePins& before, const BridgePins& after);

 private:
  std::vector<std::shared_ptr<MicrowireDevice>> devices_;
};

// The bus sees open-drain lines: an acknowledge from any addressed chip wins, and read
// bytes are the wired AND of what the addressed chips drive.
class I2cBus {
 public:
  void Attach(std::shared_ptr<I2cDevice> device);
  // Start (or repeated start) and address byte; true when a chip acknowledged it.
  bool Start(uint8_t address_byte);
  // Bytes go to the chips that acknowledged the latest address; with none, nobody
  // acknowledges and reads see the idle 0xFF.
  bool Write(uint8_t byte);
  uint8_t Read(bool master_acknowledges);
  // A stop reaches every chip; without an open transaction there is nothing to stop.
  void Stop();

 private:
  std::vector<std::shared_ptr<I2cDevice>> devices_;
  std::vector<I2cDevice*> addressed_;
  bool transaction_open_ = false;
};

}  // namespace orvex::sim
