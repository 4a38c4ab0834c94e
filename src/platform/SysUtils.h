#pragma once

// Text helpers with the framework's rules, where those rules differ from the standard
// library's (integer syntax, what counts as blank).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

// The host's integer syntax: optional leading blanks, an optional sign, then decimal digits
// or hexadecimal digits after "$" or "0x". Hexadecimal values fill 32 bits (so "$FFFFFFFF"
// is -1); a decimal value outside the 32-bit range, an empty number or any other character
// is no integer.
std::optional<int32_t> TryStrToInt(std::string_view text);

// ASCII letters only, as the framework's UpperCase.
std::string UpperCase(std::string text);

// Removes characters up to and including the space (controls and blanks) at both ends.
std::string Trim(std::string_view text);

}  // namespace orvex
