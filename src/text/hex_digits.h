#pragma once

#include <array>
#include <cstdint>

namespace dravix::hex_digits {

// The hexadecimal digits in either case, indexed by their value: the escapes
// of names in messages are written in upper case, digests in lower case.
inline constexpr char kUpper[] = "0123456789ABCDEF";
inline constexpr char kLower[] = "0123456789abcdef";

// A byte's value as a lower-case hexadecimal digit, or 0xFF for every other
// byte (an upper-case one too).
inline constexpr std::array<std::uint8_t, 256> kLowerValues = [] {
  std::array<std::uint8_t, 256> values{};
  values.fill(0xFF);
  for (int i = 0; i < 16; ++i) values[static_cast<unsigned char>(kLower[i])] = static_cast<std::uint8_t>(i);
  return values;
}();

}  // namespace dravix::hex_digits
