#pragma once

// Simple chips for tests of the bridge and of drivers: they record what reached them and
// answer from a script, so a test can check the bytes and pin levels a driver produced.

#include <cstdint>
#include <deque>
#include <vector>

#include "sim/ChipBuses.h"

namespace orvex::sim {

// Records every byte exchanged with the pins at that moment, and every pin change. While
// selected it answers from its queue of replies, then with the byte it receives (a MOSI to
// MISO loopback) when echoing, or 0xFF; while not selected it leaves MISO alone.
class RecordingSpiChip final : public SpiDevice {
 public:
  struct Exchanged {
    uint8_t mosi = 0;
    uint8_t miso = 0;
    BridgePins pins;
  };

  explicit RecordingSpiChip(SelectWiring wiring = SelectWiring::Always);

  void QueueReplies(const std::vector<uint8_t>& replies);
  void SetEcho(bool echo) { echo_ = echo; }

  const std::vector<Exchanged>& Exchanges() const { return exchanges_; }
  // The bytes received while selected.
  std::vector<uint8_t> ReceivedWhileSelected() const;
  // The pin states after each change, in order.
  const std::vector<BridgePins>& PinHistory() const { return pin_history_; }

  uint8_t Exchange(uint8_t mosi, const BridgePins& pins) override;
  void PinsChanged(const BridgePins& before, const BridgePins& after) override;

 private:
  SelectWiring wiring_;
  std::deque<uint8_t> replies_;
  bool echo_ = false;
  std::vector<Exchanged> exchanges_;
  std::vector<BridgePins> pin_history_;
};

// A bank of byte registers at one 8-bit address: the first byte written sets the register
// pointer, later written bytes are stored at it and reads come from it, the pointer moving
// on (and wrapping) after each byte. It can be told to refuse its address, as a chip busy
// with an internal write does, or to refuse written bytes from a given one on.
class I2cRegisterChip final : public I2cDevice {
 public:
  struct Event {
    enum class Kind : uint8_t { Start, Write, Read, Stop };
    Kind kind = Kind::Start;
    uint8_t byte = 0;           // the address byte, the written byte or the read byte
    bool acknowledged = false;  // by the chip (start, write) or by the master (read)
    bool repeated = false;      // starts only

    bool operator==(const Event&) const = default;
  };

  // address_byte: the 8-bit write address; register_count: 1 to 256 registers.
  explicit I2cRegisterChip(uint8_t address_byte, int register_count = 256);

  std::vector<uint8_t>& Registers() { return registers_; }
  const std::vector<Event>& Events() const { return events_; }

  void SetBusy(bool busy) { busy_ = busy; }
  // Written bytes get a NACK from the index-th after a start on (0: the pointer byte).
  void RefuseWritesFrom(int index) { refuse_writes_from_ = index; }

  bool Start(uint8_t address_byte, bool repeated) override;
  bool Write(uint8_t byte) override;
  uint8_t Read(bool master_acknowledges) override;
  void Stop() override;

 private:
  enum class Mode : uint8_t { Idle, Writing, Reading };

  void AdvancePointer();

  uint8_t address_byte_;
  std::vector<uint8_t> registers_;
  size_t pointer_ = 0;
  Mode mode_ = Mode::Idle;
  bool addressed_since_stop_ = false;
  int bytes_written_ = 0;  // since the latest start
  bool busy_ = false;
  int refuse_writes_from_ = -1;
  std::vector<Event> events_;
};

// A clocked chip that records the DI bits it sees while selected and drives a programmed
// DO pattern, one bit per clock; with the pattern used up it leaves DO alone.
class ScriptedMicrowireChip final : public MicrowireDevice {
 public:
  explicit ScriptedMicrowireChip(SelectWiring wiring = SelectWiring::LineAHigh);

  // count bits of pattern (at most 32), the highest of them driven first.
  void QueueDataOut(uint32_t pattern, int count);

  const std::vector<bool>& DataInBits() const { return data_in_; }
  // The pin states after each change, in order.
  const std::vector<BridgePins>& PinHistory() const { return pin_history_; }

  bool Clock(bool data_in, const BridgePins& pins) override;
  void PinsChanged(const BridgePins& before, const BridgePins& after) override;

 private:
  SelectWiring wiring_;
  std::deque<bool> data_out_;
  std::vector<bool> data_in_;
  std::vector<BridgePins> pin_history_;
};

}  // namespace orvex::sim
