#include "upload/listing.h"

namespace dravix {

namespace {

// Ordinary files and subdirectories: read-only, directory and archive bits.
constexpr std::uint8_t kListingMask = 0x31;

int take_found(DirEntry& entry, const FoundEntry& found) {
  entry.short_name.assign_truncated(found.name.view(), kShortNameCapacity);
  entry.time = found.time;
  entry.date = found.date;
  entry.has_long_name = 0;
  entry.is_directory = (found.attribute & attr::kDirectory) ? 1 : 0;
  return 1;
}

}  // namespace

int open_listing(RunContext&, DirEntry&, std::string_view) { return 1; }

int first_entry(RunContext& ctx, std::string_view pattern, DirEntry& entry) {
  FoundEntry found;
  if (!ctx.platform.find_first(pattern, kListingMask, entry.search_state, found)) return 0;
  return take_found(entry, found);
}

int next_entry(RunContext& ctx, DirEntry& entry) {
  FoundEntry found;
  if (!ctx.platform.find_next(entry.search_state, found)) return 0;
  return take_found(entry, found);
}

void close_listing(RunContext&, DirEntry&) {}

}  // namespace dravix
