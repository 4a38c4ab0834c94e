// Feeds the virtual bridge arbitrary control transfers, with a chip on each of its buses:
// whatever a host sends, the firmware answers within the buffer it was given.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "sim/TestChips.h"
#include "sim/VirtualBridge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvex::sim;
  VirtualBridge bridge;
  bridge.SetLogging(false);
  bridge.Spi().Attach(std::make_shared<RecordingSpiChip>(SelectWiring::ChipSelect));
  bridge.I2c().Attach(std::make_shared<I2cRegisterChip>(0xA0));
  bridge.Microwire().Attach(std::make_shared<ScriptedMicrowireChip>());

  constexpr size_t kSetupSize = sizeof(orvex::usb_ctrl_setup);
  while (size >= kSetupSize) {
    orvex::usb_ctrl_setup setup;
    std::memcpy(&setup, data, kSetupSize);
    data += kSetupSize;
    size -= kSetupSize;
    // Keep the data stages small so the fuzzer spends its time on requests, not memset.
    setup.wLength &= 0x01FF;
    std::vector<uint8_t> stage(setup.wLength);
    const size_t given = std::min<size_t>(stage.size(), size);
    if (given > 0) std::memcpy(stage.data(), data, given);
    data += given;
    size -= given;
    const int result = bridge.HandleControl(setup, stage.empty() ? nullptr : stage.data());
    if (result > static_cast<int>(setup.wLength)) __builtin_trap();
  }
  return 0;
}
