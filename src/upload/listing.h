#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "lfn/lfn.h"
#include "platform/platform.h"
#include "core/run_context.h"

namespace dravix {

constexpr std::size_t kShortNameCapacity = 13;
constexpr std::size_t kLongNameCapacity = 256;

// One entry as a listing gives it: the fields of the DOS search or of the
// long-name driver's record, and beside them what the platform's listing held
// of the entry (its status; its host names, valid while the listing is open).
struct ListedEntry {
  std::int16_t has_long_name = 0;
  std::int16_t is_directory = 0;
  FixedText<kShortNameCapacity> short_name;
  FixedText<kLongNameCapacity> long_name;  // stale while has_long_name is 0
  std::uint8_t attribute = 0;
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  // Nothing where the status could not be read.
  std::optional<FileStatus> status;
  // Where entries have host names of their own (has_host_names).
  std::optional<HostComponentView> host;

  [[nodiscard]] std::string_view long_text() const {
    return has_long_name == 1 ? long_name.view() : std::string_view();
  }
};

// An entry a listing holds and never shows (hidden or system attributes, a
// dot-name the host hides).
using HiddenEntryListener = std::function<void(const ListedEntry& entry)>;

// One open listing and its current entry. The caller owns it, one per
// directory level of the walk.
struct DirEntry : ListedEntry {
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
// whether every entry was listed (none missing, none passed over). An entry
// that went meanwhile and that `never_listed` says the walk keeps out anyway
// (another run's temporary record) is no trouble.
bool report_listing_trouble(RunContext& ctx, std::string_view path, std::string_view level_path,
                            bool* whole = nullptr,
                            const std::function<bool(std::string_view)>& never_listed = {});

}  // namespace dravix
