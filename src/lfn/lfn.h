#pragma once

#include <cstdint>
#include <string_view>

#include "run/run_context.h"

namespace dravix {

// A segment:offset reference to a listing record of the long-name driver;
// 0 is null.
using ListingRef = std::uint32_t;
inline ListingRef make_listing_ref(std::uint16_t segment, std::uint16_t offset) {
  return (static_cast<std::uint32_t>(segment) << 16) | offset;
}
inline std::uint16_t listing_segment(ListingRef ref) { return static_cast<std::uint16_t>(ref >> 16); }
inline std::uint16_t listing_offset(ListingRef ref) { return static_cast<std::uint16_t>(ref & 0xFFFF); }

// Byte offsets of the fields of a listing record.
namespace listing_record {
constexpr std::uint16_t kAttributeWord = 0;
constexpr std::uint16_t kSkipWord = 2;
constexpr std::uint16_t kTimeWord = 4;
constexpr std::uint16_t kDateWord = 6;
constexpr std::uint16_t kShortNameText = 24;
constexpr std::uint16_t kLongNameFlag = 50;
constexpr std::uint16_t kLongNameText = 726;
}  // namespace listing_record

// Settles long_names_active once per run.
void check_long_name_service(RunContext& ctx);

// Opens a listing of the directory (empty: the current one); null when refused.
ListingRef lfn_open_listing(RunContext& ctx, std::string_view directory);
// 0 when the record now describes the next entry.
int lfn_next_entry(RunContext& ctx, ListingRef ref);
void lfn_close_listing(RunContext& ctx, ListingRef ref);

}  // namespace dravix
