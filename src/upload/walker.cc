#include "upload/walker.h"

#include <string>

#include "upload/dialect.h"
#include "upload/listing.h"
#include "upload/names.h"
#include "upload/remote_name.h"

namespace dravix {

namespace {

// "VFATBIOS でエラー."
constexpr std::string_view kListingRefused = "VFATBIOS \x82\xc5\x83G\x83\x89\x81[.";

bool excluded_by_name(const RunContext& ctx, std::string_view name) {
  return equals_ignoring_case(name, ctx.settings.output_file.view()) || equals_ignoring_case(name, ctx.settings.timefile_file.view()) ||
         equals_ignoring_case(name, "__RMTD__");
}

void report(RunContext& ctx, std::string_view what, std::string_view path) {
  ctx.error(message_line(path, what));
  ctx.incomplete = true;
}

constexpr std::uint16_t kNotAFile = attr::kDirectory | attr::kVolume;

// Only a file holds a base time: an empty name would name the directory
// itself, and a directory or volume label of that name is no base-time file.
bool is_base_time_file(RunContext& ctx, std::string_view name) {
  if (name.empty()) return false;
  const auto attribute = ctx.platform.get_attributes(name);
  return attribute && (*attribute & kNotAFile) == 0;
}

bool create_empty(RunContext& ctx, std::string_view name) {
  auto created = ctx.platform.open_text(name, OpenMode::write);
  return created && created->close();
}

// The refresh keeps what the base-time file holds and moves only its time, to
// one second before the directory was listed: a file saved while the run went
// on is then still newer than the base time of the next run. A refresh that
// fails is reported, since the next run would list from a stale base time.
void refresh_base_time(RunContext& ctx, std::string_view level_path, std::int32_t refresh_time) {
  const std::string_view name = ctx.settings.timefile_file.view();
  if (name.empty()) return;
  bool ok = false;
  if (const auto attribute = ctx.platform.get_attributes(name)) {
    ok = (*attribute & kNotAFile) == 0;
  } else if (!ctx.platform.file_mtime(name)) {
    // Something that is there but shows no attributes is left alone.
    ok = create_empty(ctx, name);
  }
  if (ok && ctx.platform.set_file_mtime(name, refresh_time)) return;
  std::string path(level_path);
  path += name;
  ctx.error(warning_line(path + ": cannot refresh the base time."));
  ctx.incomplete = true;
}

void handle_file(Walk& walk, const FixedText<kLevelPathCapacity>& level_path, DirEntry& entry,
                 std::int32_t base_time) {
  RunContext& ctx = walk.ctx;
  if (excluded_by_name(ctx, entry.short_name.view())) return;
  if (ctx.settings.timefile_use != 0) {
    const auto mtime = ctx.platform.file_mtime(entry.short_name.view());
    if (mtime && *mtime <= base_time) return;
  }
  FixedText<kLevelPathCapacity> working = level_path;
  std::string remote;
  if (entry.has_long_name == 1) {
    FixedText<kLongNameCapacity> name = entry.long_name;
    remote = walk.names.make_remote_name({working.data(), working.size()}, {name.data(), name.size()});
  } else {
    remote = walk.names.make_remote_name({working.data(), working.size()},
                                         {entry.short_name.data(), entry.short_name.size()});
  }
  write_file_line(ctx, walk.out, remote, working.view(), entry.short_name.view());
}

RunEnd handle_directory(Walk& walk, const FixedText<kLevelPathCapacity>& level_path, const DirEntry& entry) {
  RunContext& ctx = walk.ctx;
  if (ctx.settings.recursive == 0 || entry.short_name.view().starts_with('.')) return kGoOn;
  const FixedText<kShortNameCapacity> name = entry.short_name;
  FixedText<kLevelPathCapacity> sub_path = level_path;
  // The subdirectory's own level path needs room for its separator too.
  if (!sub_path.append(name.view()) || sub_path.size() + 1 > kLevelPathCapacity) {
    std::string full(level_path.view());
    full += name.view();
    report(ctx, "path too long, not entered.", full);
    return kGoOn;
  }
  if (ctx.settings.use_cd_cdup != 0) {
    FixedText<kShortNameCapacity> remote_dir = name;
    apply_case_rules(ctx.settings, ctx.case_rules, {remote_dir.data(), remote_dir.size()});
    const std::string_view shown = remote_dir.view();
    write_cd_line(ctx, walk.out, &shown);
  }
  bool entered = false;
  if (const RunEnd end = walk_directory(walk, name.view(), sub_path.view(), entered)) return end;
  if (ctx.settings.use_cd_cdup != 0) write_cd_line(ctx, walk.out, nullptr);
  // Listing on in the wrong directory would list wrong files and refresh the
  // wrong base-time files: the walk ends here.
  if (entered && !ctx.platform.change_directory("..")) {
    report(ctx, "cannot return to the parent directory.", sub_path.view());
    return kExitIncomplete;
  }
  return kGoOn;
}

}  // namespace

RunEnd walk_directory(Walk& walk, std::string_view directory, std::string_view path, bool& entered) {
  RunContext& ctx = walk.ctx;
  entered = false;
  std::string progress = "Searching directory [";
  progress += path;
  progress += "]...\n";
  ctx.error(progress);

  DirEntry entry;
  if (open_listing(ctx, entry, directory) == 0) {
    ctx.error(kListingRefused);
    return kExitListingRefused;
  }
  if (!directory.empty() && !ctx.platform.change_directory(directory)) {
    close_listing(ctx, entry);
    report(ctx, "cannot enter directory.", path);
    return kGoOn;
  }
  entered = true;

  FixedText<kLevelPathCapacity> level_path;
  static_cast<void>(level_path.assign(path));
  static_cast<void>(add_trailing_backslash(level_path));

  const std::int32_t refresh_time = ctx.platform.current_time() - 1;
  int more = first_entry(ctx, "*.*", entry);
  const std::string_view base_time_name = ctx.settings.timefile_file.view();
  const std::int32_t base_time =
      ctx.settings.timefile_use != 0 && is_base_time_file(ctx, base_time_name)
          ? ctx.platform.file_mtime(base_time_name).value_or(0)
          : 0;
  while (more != 0) {
    if (entry.is_directory != 0) {
      if (const RunEnd end = handle_directory(walk, level_path, entry)) {
        close_listing(ctx, entry);
        return end;
      }
    } else {
      handle_file(walk, level_path, entry, base_time);
    }
    more = next_entry(ctx, entry);
  }
  close_listing(ctx, entry);
  if (ctx.settings.timefile_update != 0) refresh_base_time(ctx, level_path.view(), refresh_time);
  return kGoOn;
}

}  // namespace dravix
