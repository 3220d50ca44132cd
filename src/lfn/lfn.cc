#include "lfn/lfn.h"

#include <string>

namespace dravix {

namespace {

// "この VFATBIOS のバージョンには対応していません."
constexpr std::string_view kUnsupportedVersion =
    "\x82\xb1\x82\xcc"
    " VFATBIOS "
    "\x82\xcc\x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93\x82\xc9\x82\xcd"
    "\x91\xce\x89\x9e\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1"
    ".";

// Only segment-aligned references are ours; anything else would make the
// driver work on memory that is not a record.
bool usable(ListingRef ref) { return ref != 0 && listing_offset(ref) == 0; }

// Functions with a carry result go in with the carry set, so a call that
// nobody answers reads as refused instead of as a success with AX unchanged.
Registers carry_preset() {
  Registers regs;
  regs.set_carry(true);
  return regs;
}

}  // namespace

void lfn_call(RunContext& ctx, Registers& regs, std::uint16_t function) {
  regs.ax = kLfnMultiplexId;
  regs.bx = function;
  ctx.platform.multiplex_interrupt(regs);
}

void check_long_name_service(RunContext& ctx) {
  if (!ctx.settings.use_vfat) return;
  ctx.long_names_active = 0;

  Registers regs;
  lfn_call(ctx, regs, lfn_function::kInstallCheck);
  if (regs.bx != kLfnResident) return;

  const unsigned major = regs.al();
  const unsigned minor = regs.ah();
  if (major == 0 && minor >= 10) {
    ctx.long_names_active = 1;
    return;
  }
  ctx.error(driver_version_message(major, minor, kUnsupportedVersion));
}

ListingRef lfn_open_listing(RunContext& ctx, std::string_view directory) {
  // The driver reads up to the first NUL: a path with one inside, or one
  // that leaves no room for the terminator, would name another directory.
  if (directory.find('\0') != std::string_view::npos) return 0;
  if (directory.size() + 1 > RealMemory::kTransferSize) return 0;
  ctx.platform.real_memory().store_string(RealMemory::kTransferSegment, 0, directory);

  Registers regs = carry_preset();
  regs.ds = RealMemory::kTransferSegment;
  regs.si = 0;
  lfn_call(ctx, regs, lfn_function::kOpenListing);
  if (regs.carry()) return 0;
  return make_listing_ref(regs.ax, 0);
}

int lfn_next_entry(RunContext& ctx, ListingRef ref) {
  if (!usable(ref)) return 1;
  Registers regs = carry_preset();
  regs.cx = listing_segment(ref);
  lfn_call(ctx, regs, lfn_function::kNextEntry);
  return regs.carry() ? 1 : 0;
}

void lfn_close_listing(RunContext& ctx, ListingRef ref) {
  if (!usable(ref)) return;
  Registers regs;
  regs.cx = listing_segment(ref);
  lfn_call(ctx, regs, lfn_function::kCloseListing);
}

void lfn_view_record(RunContext& ctx, ListingRef ref, ListingRecordView& view) {
  namespace f = listing_record;
  const RealMemory& memory = ctx.platform.real_memory();
  const std::uint16_t segment = listing_segment(ref);
  const std::uint32_t base = listing_offset(ref);
  view.attribute_word = memory.word(segment, base + f::kAttributeWord);
  view.skip_word = memory.word(segment, base + f::kSkipWord);
  view.time_word = memory.word(segment, base + f::kTimeWord);
  view.date_word = memory.word(segment, base + f::kDateWord);
  view.short_name_text = memory.string_at(segment, base + f::kShortNameText, f::kShortNameRoom, view.short_spill);
  view.long_name_flag = memory.word(segment, base + f::kLongNameFlag);
  view.long_name_text = memory.string_at(segment, base + f::kLongNameText, f::kLongNameUsed, view.long_spill);
}

ListingRecord lfn_read_record(RunContext& ctx, ListingRef ref) {
  ListingRecordView view;
  lfn_view_record(ctx, ref, view);
  ListingRecord record;
  record.attribute_word = view.attribute_word;
  record.skip_word = view.skip_word;
  record.time_word = view.time_word;
  record.date_word = view.date_word;
  record.short_name_text.assign_truncated(view.short_name_text);
  record.long_name_flag = view.long_name_flag;
  record.long_name_text.assign_truncated(view.long_name_text);
  return record;
}

}  // namespace dravix
