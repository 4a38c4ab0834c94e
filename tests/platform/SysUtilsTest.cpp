#include "platform/SysUtils.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

TEST(TryStrToInt, FollowsTheHostIntegerSyntax) {
  const std::pair<const char*, std::optional<int32_t>> cases[] = {
      {"1234", 1234},
      {"$16C0", 0x16C0},
      {"$16c0", 0x16C0},
      {"0x05dc", 0x05DC},
      {"0X05DC", 0x05DC},
      {"  42", 42},
      {"+7", 7},
      {"-1", -1},
      {"-$10", -16},
      {"$10000", 0x10000},
      {"$FFFFFFFF", -1},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"$100000000", std::nullopt},
      {"16c0", std::nullopt},
      {"zz", std::nullopt},
      {"", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"-", std::nullopt},
      {"12 ", std::nullopt},
      {"1 2", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(TryStrToInt(text), expected) << text;
}

TEST(SysUtils, UpperCaseAndTrimTouchOnlyAscii) {
  EXPECT_EQ(UpperCase("$16c0gx\xB3"), "$16C0GX\xB3");
  EXPECT_EQ(Trim("\t \x01 a b \r\n"), "a b");
  EXPECT_EQ(Trim("  "), "");
  EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0") << "bytes above 127 are text, not blanks";
}

}  // namespace
}  // namespace orvex
