#pragma once

// Estimated wire time of the bridge's transfers on a low-speed USB link, so benchmarks
// run on the virtual bridge can report how long the same work takes on hardware.

#include "usb/BridgeRequests.h"

namespace orvex::sim {

struct BridgeCostParameters {
  // Setup, status and the host's frame scheduling of one control transfer.
  double transfer_overhead_us = 1000.0;
  // Each data-stage byte: the ceiling of about 60 KB/s of long low-speed control transfers.
  double data_stage_byte_us = 16.0;
  // The bridge's CPU clock, which its hardware SPI divides.
  double bridge_clock_hz = 12'000'000.0;
  // Bit rate of the firmware's software SPI, which also shifts Microwire.
  double software_spi_hz = 100'000.0;
};

class BridgeCostModel {
 public:
  static constexpr int kSpiClocksPerByte = 8;
  // Eight data bits and the acknowledge.
  static constexpr int kI2cClocksPerByte = 9;

  explicit BridgeCostModel(const BridgeCostParameters& parameters = {});

  const BridgeCostParameters& Parameters() const { return parameters_; }
  void SetParameters(const BridgeCostParameters& parameters) { parameters_ = parameters; }

  // The USB side of one transfer that moved data_stage_bytes in its data stage.
  double TransferUs(int data_stage_bytes) const;
  // SPI byte exchanges at the clock chosen with SPI_CONNECT.
  double SpiBytesUs(int bytes, TSPI_SCK clock) const;
  // Clocks of the software shifter (software SPI and Microwire).
  double SoftwareClocksUs(int clocks) const;
  // I2C bytes, address bytes included, at the bit rate set with I2C_INIT. Throws
  // std::invalid_argument for a bit rate that is not positive.
  double I2cBytesUs(int bytes, int bit_rate_khz) const;

 private:
  BridgeCostParameters parameters_;
};

}  // namespace orvex::sim
