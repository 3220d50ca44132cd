#include "upload/listing.h"

#include <string>

namespace dravix {

namespace {

constexpr std::uint8_t kHiddenBits = attr::kHidden | attr::kSystem;

bool is_dot_entry(std::string_view name) { return name == "." || name == ".."; }

void take_found(ListedEntry& entry, const FoundEntry& found) {
  entry.short_name.assign_truncated(found.name.view(), kShortNameCapacity);
  entry.attribute = found.attribute;
  entry.time = found.time;
  entry.date = found.date;
  entry.has_long_name = 0;
  entry.is_directory = (found.attribute & attr::kDirectory) ? 1 : 0;
  entry.status = found.beside.status;
  entry.host = found.beside.host;
}

// The driver's record as an entry; what the platform's listing held beside
// it comes with it.
void take_record(RunContext& ctx, ListedEntry& entry, const ListingRecordView& record, ListingRef ref) {
  static_cast<void>(entry.short_name.assign(record.short_name_text.substr(0, kShortNameCapacity)));
  if (record.long_name_flag != 0) {
    static_cast<void>(entry.long_name.assign(record.long_name_text.substr(0, kLongNameCapacity)));
    entry.has_long_name = 1;
  } else {
    entry.has_long_name = 0;
  }
  entry.attribute = static_cast<std::uint8_t>(record.attribute_word);
  entry.time = record.time_word;
  entry.date = record.date_word;
  entry.is_directory = (record.attribute_word & attr::kDirectory) ? 1 : 0;
  ListedBeside beside = ctx.platform.listed_beside(listing_segment(ref));
  entry.status = beside.status;
  entry.host = beside.host;
}

// Moves the driver's listing past entries it marks as not to be listed and
// copies the entry it stops at. A failed call leaves the record as it was,
// so nothing is copied then. The record is read in place; its names hold no
// NUL, so each is copied once, cut to its room.
int take_next_long(RunContext& ctx, DirEntry& entry) {
  ListingRecordView record;
  do {
    if (lfn_next_entry(ctx, entry.listing_record) != 0) return 0;
    lfn_view_record(ctx, entry.listing_record, record);
    if (record.skip_word != 0 && entry.hidden != nullptr && (record.attribute_word & kHiddenBits) != 0 &&
        !is_dot_entry(record.short_name_text)) {
      ListedEntry hidden;
      take_record(ctx, hidden, record, entry.listing_record);
      (*entry.hidden)(hidden);
    }
  } while (record.skip_word != 0);
  take_record(ctx, entry, record, entry.listing_record);
  return 1;
}

}  // namespace

int open_listing(RunContext& ctx, DirEntry& entry, std::string_view directory) {
  if (!ctx.long_names_active) return 1;
  entry.listing_record = lfn_open_listing(ctx, directory);
  return entry.listing_record != 0 ? 1 : 0;
}

// With a listener of hidden entries the search shows them too, and they go
// to the listener.
int take_shown(RunContext& ctx, DirEntry& entry, FoundEntry& found, bool found_one) {
  while (found_one && entry.hidden != nullptr && (found.attribute & kHiddenBits) != 0) {
    if (!is_dot_entry(found.name.view())) {
      ListedEntry hidden;
      take_found(hidden, found);
      (*entry.hidden)(hidden);
    }
    found_one = ctx.platform.find_next(entry.search_state, found);
  }
  if (!found_one) return 0;
  take_found(entry, found);
  return 1;
}

int first_entry(RunContext& ctx, std::string_view pattern, DirEntry& entry) {
  if (ctx.long_names_active) return take_next_long(ctx, entry);
  FoundEntry found;
  const std::uint8_t mask = entry.hidden != nullptr ? attr::kListingMask | kHiddenBits : attr::kListingMask;
  return take_shown(ctx, entry, found, ctx.platform.find_first(pattern, mask, entry.search_state, found));
}

int next_entry(RunContext& ctx, DirEntry& entry) {
  if (ctx.long_names_active) return take_next_long(ctx, entry);
  FoundEntry found;
  return take_shown(ctx, entry, found, ctx.platform.find_next(entry.search_state, found));
}

void close_listing(RunContext& ctx, DirEntry& entry) {
  if (!ctx.long_names_active) return;
  lfn_close_listing(ctx, entry.listing_record);
  // The driver may hand the same segment to the next listing; a second close
  // of this entry must not release that one.
  entry.listing_record = 0;
}

bool report_listing_trouble(RunContext& ctx, std::string_view path, std::string_view level_path, bool* whole,
                            const std::function<bool(std::string_view)>& never_listed) {
  ListingTrouble trouble = ctx.platform.listing_trouble();
  if (never_listed) std::erase_if(trouble.vanished, [&](const std::string& name) { return never_listed(name); });
  if (trouble.unreadable) ctx.error(message_line(path, "cannot list directory."));
  if (trouble.cut_short) ctx.error(message_line(path, "listing cut short by a read error."));
  for (const auto& name : trouble.vanished)
    ctx.error(warning_line(std::string(level_path) + name + " vanished before its status was read; passed over."));
  if (trouble.missed_entries() || trouble.passed_over) ctx.incomplete = true;
  if (whole != nullptr) *whole = !trouble.missed_entries() && !trouble.passed_over;
  return trouble.missed_entries();
}

}  // namespace dravix
