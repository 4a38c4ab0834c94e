#include "sim/TestChips.h"

#include <stdexcept>

namespace orvex::sim {

namespace {
constexpr uint8_t kNotDriven = 0xFF;
constexpr uint8_t kReadBit = 0x01;
constexpr int kMaxRegisters = 256;
constexpr int kMaxPatternBits = 32;
}  // namespace

RecordingSpiChip::RecordingSpiChip(SelectWiring wiring) : wiring_(wiring) {}

void RecordingSpiChip::QueueReplies(const std::vector<uint8_t>& replies) {
  replies_.insert(replies_.end(), replies.begin(), replies.end());
}

std::vector<uint8_t> RecordingSpiChip::ReceivedWhileSelected() const {
  std::vector<uint8_t> received;
  for (const Exchanged& exchanged : exchanges_)
    if (IsSelected(wiring_, exchanged.pins)) received.push_back(exchanged.mosi);
  return received;
}

uint8_t RecordingSpiChip::Exchange(uint8_t mosi, const BridgePins& pins) {
  uint8_t miso = kNotDriven;
  if (IsSelected(wiring_, pins)) {
    if (!replies_.empty()) {
      miso = replies_.front();
      replies_.pop_front();
    } else if (echo_) {
      miso = mosi;
    }
  }
  exchanges_.push_back({mosi, miso, pins});
  return miso;
}

void RecordingSpiChip::PinsChanged(const BridgePins&, const BridgePins& after) {
  pin_history_.push_back(after);
}

I2cRegisterChip::I2cRegisterChip(uint8_t address_byte, int register_count)
    : address_byte_(static_cast<uint8_t>(address_byte & ~kReadBit)) {
  if (register_count < 1 || register_count > kMaxRegisters)
    throw std::invalid_argument("an I2C register chip has 1 to 256 registers");
  registers_.assign(static_cast<size_t>(register_count), 0);
}

bool I2cRegisterChip::Start(uint8_t address_byte, bool repeated) {
  bytes_written_ = 0;
  mode_ = Mode::Idle;
  if ((address_byte & ~kReadBit) != address_byte_) return false;
  addressed_since_stop_ = true;
  const bool acknowledged = !busy_;
  if (acknowledged) mode_ = (address_byte & kReadBit) != 0 ? Mode::Reading : Mode::Writing;
  events_.push_back({Event::Kind::Start, address_byte, acknowledged, repeated});
  return acknowledged;
}

bool I2cRegisterChip::Write(uint8_t byte) {
  const bool refused = refuse_writes_from_ >= 0 && bytes_written_ >= refuse_writes_from_;
  const bool acknowledged = mode_ == Mode::Writing && !refused;
  if (acknowledged) {
    // The registers are never empty and the pointer always stays below their count.
    if (bytes_written_ == 0) {
      pointer_ = byte % registers_.size();
    } else {
      registers_.at(pointer_) = byte;
      AdvancePointer();
    }
    ++bytes_written_;
  }
  events_.push_back({Event::Kind::Write, byte, acknowledged, false});
  return acknowledged;
}

uint8_t I2cRegisterChip::Read(bool master_acknowledges) {
  if (mode_ != Mode::Reading) return kNotDriven;
  const uint8_t byte = registers_.at(pointer_);
  AdvancePointer();
  events_.push_back({Event::Kind::Read, byte, master_acknowledges, false});
  return byte;
}

void I2cRegisterChip::Stop() {
  mode_ = Mode::Idle;
  if (!addressed_since_stop_) return;
  addressed_since_stop_ = false;
  events_.push_back({Event::Kind::Stop, 0, false, false});
}

void I2cRegisterChip::AdvancePointer() {
  pointer_ = (pointer_ + 1) % registers_.size();
}

ScriptedMicrowireChip::ScriptedMicrowireChip(SelectWiring wiring) : wiring_(wiring) {}

void ScriptedMicrowireChip::QueueDataOut(uint32_t pattern, int count) {
  if (count < 0 || count > kMaxPatternBits)
    throw std::out_of_range("a DO pattern holds at most 32 bits");
  for (int bit = count - 1; bit >= 0; --bit) data_out_.push_back(((pattern >> bit) & 1U) != 0);
}

bool ScriptedMicrowireChip::Clock(bool data_in, const BridgePins& pins) {
  if (!IsSelected(wiring_, pins)) return true;
  data_in_.push_back(data_in);
  if (data_out_.empty()) return true;
  const bool data_out = data_out_.front();
  data_out_.pop_front();
  return data_out;
}

void ScriptedMicrowireChip::PinsChanged(const BridgePins&, const BridgePins& after) {
  pin_history_.push_back(after);
}

}  // namespace orvex::sim
