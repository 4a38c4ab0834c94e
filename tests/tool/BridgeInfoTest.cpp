#include "BridgeInfo.h"

#include <gtest/gtest.h>

#include "SimulatedBridge.h"

namespace orvex::tool {
namespace {

TEST(ParseUsbId, AcceptsHexWithOrWithoutPrefix) {
  const std::pair<const char*, std::optional<uint16_t>> cases[] = {
      {"16c0", 0x16C0}, {"$16C0", 0x16C0}, {"0x05dc", 0x05DC}, {"1", 0x0001},
      {"FFFF", 0xFFFF}, {"10000", std::nullopt}, {"", std::nullopt}, {"$", std::nullopt},
      {"zz", std::nullopt}, {"-1", std::nullopt}, {"16c0 ", std::nullopt}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseUsbId(text), expected) << text;
}

TEST(BridgeInfo, DescribesTheSimulatedBridge) {
  SimulatedBridge simulated;
  const BridgeInfo info = ReadBridgeInfo(0x16C0, 0x05DC);
  ASSERT_TRUE(info.found);
  EXPECT_EQ(info.firmware_version, "4.2");
  EXPECT_EQ(FormatBridgeInfo(info),
            "Bridge 16C0:05DC\n"
            "  Orvex Labs\n"
            "  Orvex USB Bridge\n"
            "  OVX-0042\n"
            "Firmware version: 4.2\n");
  EXPECT_EQ(simulated.Bus().OpenHandleCount(), 0) << "the tool leaves nothing open";
}

TEST(BridgeInfo, MissingBridgeIsOneLineNamingTheIds) {
  SimulatedBridge simulated;
  const BridgeInfo info = ReadBridgeInfo(0x1209, 0x0001);
  EXPECT_FALSE(info.found);
  EXPECT_EQ(FormatBridgeInfo(info),
            "no bridge found with vendor id 0x1209 and product id 0x0001\n");
}

}  // namespace
}  // namespace orvex::tool
