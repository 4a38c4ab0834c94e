#include "BridgeInfo.h"

#include <fmt/format.h>

#include "platform/SysUtils.h"
#include "usb/GxLibUSB.h"

namespace orvex::tool {

std::optional<uint16_t> ParseUsbId(const std::string& text) {
  std::string digits = text;
  if (digits.starts_with("$"))
    digits.erase(0, 1);
  else if (digits.starts_with("0x") || digits.starts_with("0X"))
    digits.erase(0, 2);
  if (digits.empty() || digits.size() > 4 ||
      digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return std::nullopt;
  return static_cast<uint16_t>(std::stoul(digits, nullptr, 16));
}

BridgeInfo ReadBridgeInfo(uint16_t vid, uint16_t pid) {
  BridgeInfo info;
  info.vid = vid;
  info.pid = pid;
  TGxLibUSB link(nullptr);
  link.ConnectUSB(fmt::format("{:04X}", vid), fmt::format("{:04X}", pid));
  info.found = link.Connected();
  if (info.found) {
    info.identity = link.InfStrings().Items();
    info.firmware_version = link.DeviceVersion();
  }
  link.Close();
  return info;
}

std::string FormatBridgeInfo(const BridgeInfo& info) {
  if (!info.found)
    return fmt::format("no bridge found with vendor id 0x{:04X} and product id 0x{:04X}\n",
                       info.vid, info.pid);
  std::string text = fmt::format("Bridge {:04X}:{:04X}\n", info.vid, info.pid);
  for (const std::string& line : info.identity) text += fmt::format("  {}\n", Trim(line));
  text += fmt::format("Firmware version: {}\n", info.firmware_version);
  return text;
}

}  // namespace orvex::tool
