#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "lfn/lfn.h"
#include "platform/platform.h"
#include "core/run_context.h"

namespace dravix {

constexpr std::size_t kShortNameCapacity = 13;
constexpr std::size_t kLongNameCapacity = 256;

// An entry a listing holds and never shows (hidden or system attributes, a
// dot-name the host hides): its 8.3 name, its long name (empty: none) and
// whether it is a directory.
using HiddenEntryListener =
    std::function<void(std::string_view short_name, std::string_view long_name, bool is_directory)>;

// One open listing and its current entry. The caller owns it, one per
// directory level of the walk.
struct DirEntry {
  std::int16_t has_long_name = 0;
  std::int16_t is_directory = 0;
  FixedText<kShortNameCapacity> short_name;
  FixedText<kLongNameCapacity> long_name;  // stale while has_long_name is 0
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  SearchState search_state;      // the DOS search, without long names
  ListingRef listing_record = 0;  // the long-name driver's record, with them
  // Hears of the hidden entries the listing passes (none: the listing is as
  // it always is). A record of the upload must not take them as gone.
  const HiddenEntryListener* hidden = nullptr;
};

int open_listing(RunContext& ctx, DirEntry& entry, std::string_view directory);
int first_entry(RunContext& ctx, std::string_view pattern, DirEntry& entry);
int next_entry(RunContext& ctx, DirEntry& entry);
void close_listing(RunContext& ctx, DirEntry& entry);

// Reports what kept the listing just read from showing every entry: `path`
// names its directory as the walk does, `level_path` is the front of its
// entries' paths. Any of it leaves the script incomplete. True when entries
// that could have been listed are missing; `whole`, when given, is set to
// whether every entry was listed (none missing, none passed over).
bool report_listing_trouble(RunContext& ctx, std::string_view path, std::string_view level_path,
                            bool* whole = nullptr);

}  // namespace dravix
