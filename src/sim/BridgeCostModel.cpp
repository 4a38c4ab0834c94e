#include "sim/BridgeCostModel.h"

#include <stdexcept>

namespace orvex::sim {

namespace {
constexpr double kMicrosecondsPerSecond = 1'000'000.0;
constexpr double kHertzPerKilohertz = 1'000.0;
}  // namespace

BridgeCostModel::BridgeCostModel(const BridgeCostParameters& parameters)
    : parameters_(parameters) {}

double BridgeCostModel::TransferUs(int data_stage_bytes) const {
  return parameters_.transfer_overhead_us + parameters_.data_stage_byte_us * data_stage_bytes;
}

double BridgeCostModel::SpiBytesUs(int bytes, TSPI_SCK clock) const {
  const int divider = SpiClockDivider(clock);
  if (divider == 0) return SoftwareClocksUs(bytes * kSpiClocksPerByte);
  const double clock_hz = parameters_.bridge_clock_hz / divider;
  return bytes * kSpiClocksPerByte * kMicrosecondsPerSecond / clock_hz;
}

double BridgeCostModel::SoftwareClocksUs(int clocks) const {
  return clocks * kMicrosecondsPerSecond / parameters_.software_spi_hz;
}

double BridgeCostModel::I2cBytesUs(int bytes, int bit_rate_khz) const {
  if (bit_rate_khz <= 0) throw std::invalid_argument("an I2C bit rate must be positive");
  return bytes * kI2cClocksPerByte * kMicrosecondsPerSecond / (bit_rate_khz * kHertzPerKilohertz);
}

}  // namespace orvex::sim
