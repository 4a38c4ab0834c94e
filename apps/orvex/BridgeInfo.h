#pragma once

// `orvex info`: connect to the bridge and describe it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvex::tool {

// A USB id as people type it: 1 to 4 hexadecimal digits, optionally after "$" or "0x".
std::optional<uint16_t> ParseUsbId(const std::string& text);

struct BridgeInfo {
  uint16_t vid = 0;
  uint16_t pid = 0;
  bool found = false;
  std::vector<std::string> identity;  // the bridge's identity strings, in index order
  std::string firmware_version;
};

// Connects through the process-wide USB backend, reads the identity, disconnects.
BridgeInfo ReadBridgeInfo(uint16_t vid, uint16_t pid);

// The report for a found bridge, or the one-line error for a missing one.
std::string FormatBridgeInfo(const BridgeInfo& info);

}  // namespace orvex::tool
