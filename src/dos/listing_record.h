#pragma once

#include <cstddef>
#include <cstdint>

namespace dravix::listing_record {

// The record of one entry that the long-name driver fills in real memory and
// the program's binding reads. Every byte that is not a field is zero.
constexpr std::uint16_t kAttributeWord = 0;
constexpr std::uint16_t kSkipWord = 2;
constexpr std::uint16_t kTimeWord = 4;
constexpr std::uint16_t kDateWord = 6;
constexpr std::uint16_t kShortNameText = 24;  // NUL-terminated
constexpr std::uint16_t kLongNameFlag = 50;
constexpr std::uint16_t kLongNameText = 726;  // NUL-terminated
// Room of the short name up to the next field; of a long name no more than
// this many bytes are ever used.
constexpr std::size_t kShortNameRoom = kLongNameFlag - kShortNameText;
constexpr std::size_t kLongNameUsed = 256;

}  // namespace dravix::listing_record
