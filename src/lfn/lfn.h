#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/fixed_text.h"
#include "dos/listing_driver_calls.h"
#include "dos/listing_record.h"
#include "dos/real_memory.h"
#include "core/run_context.h"

namespace dravix {

// A segment:offset reference to a listing record of the long-name driver;
// 0 is null.
using ListingRef = std::uint32_t;
inline ListingRef make_listing_ref(std::uint16_t segment, std::uint16_t offset) {
  return (static_cast<std::uint32_t>(segment) << 16) | offset;
}
inline std::uint16_t listing_segment(ListingRef ref) { return static_cast<std::uint16_t>(ref >> 16); }
inline std::uint16_t listing_offset(ListingRef ref) { return static_cast<std::uint16_t>(ref & 0xFFFF); }

// The fields of a listing record that the program reads, as they stand after
// the last successful function 16. Names are cut to the bytes that count.
struct ListingRecord {
  std::uint16_t attribute_word = 0;
  std::uint16_t skip_word = 0;
  std::uint16_t time_word = 0;
  std::uint16_t date_word = 0;
  FixedText<listing_record::kShortNameRoom> short_name_text;
  std::uint16_t long_name_flag = 0;
  FixedText<listing_record::kLongNameUsed> long_name_text;
};

// The same fields read in place: the names are views into real memory,
// valid until the next call on the listing, or into the spill where a
// record wraps around the end of memory.
struct ListingRecordView {
  std::uint16_t attribute_word = 0;
  std::uint16_t skip_word = 0;
  std::uint16_t time_word = 0;
  std::uint16_t date_word = 0;
  std::string_view short_name_text;
  std::uint16_t long_name_flag = 0;
  std::string_view long_name_text;
  std::string short_spill;
  std::string long_spill;
};

// Sets AX and BX for the function and issues interrupt 2Fh; the other input
// registers are the caller's, the results are left in `regs`.
void lfn_call(RunContext& ctx, Registers& regs, std::uint16_t function);

// Settles long_names_active once per run.
void check_long_name_service(RunContext& ctx);

// Opens a listing of the directory (empty: the current one); null when refused.
ListingRef lfn_open_listing(RunContext& ctx, std::string_view directory);
// 0 when the record now describes the next entry.
int lfn_next_entry(RunContext& ctx, ListingRef ref);
void lfn_close_listing(RunContext& ctx, ListingRef ref);
// Reads the record behind a reference from real-mode memory.
ListingRecord lfn_read_record(RunContext& ctx, ListingRef ref);
// The same, in place: what a walk reads of every entry.
void lfn_view_record(RunContext& ctx, ListingRef ref, ListingRecordView& view);

}  // namespace dravix
