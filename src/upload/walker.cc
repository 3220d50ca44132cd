#include "upload/walker.h"

#include <optional>
#include <string>

#include "upload/host_arguments.h"
#include "upload/listing.h"
#include "upload/remote_name.h"

namespace dravix {

namespace {

// "VFATBIOS でエラー."
constexpr std::string_view kListingRefused = "VFATBIOS \x82\xc5\x83G\x83\x89\x81[.";

// How a subdirectory is named: on the disk, with its long name, in a cd line,
// and on the host (a host form).
struct Step {
  std::string_view short_name;
  std::string_view long_name;
  std::string_view cd_name;
  std::optional<HostComponentView> entry;
  // With an upload record: the record's path of the subdirectory.
  std::string_view record_path;
};

// In a host form, the entry's host names as its listing holds them (valid
// while it is open).
std::optional<HostComponentView> host_entry_of(const Walk& walk, const ListedEntry& entry) {
  if (walk.host == nullptr) return std::nullopt;
  return entry.host;
}

// Leaves the walk's current level of the remote tree on every way out.
struct LeaveLevel {
  RemoteTree& tree;
  ~LeaveLevel() { tree.leave(); }
};

bool excluded(const Walk& walk, const Level& level, const ListedEntry& entry) {
  const NameExclusions& exclusions = walk.exclusions;
  return exclusions.excluded(entry.short_name.view(), level.output_here, level.top) ||
         (entry.has_long_name == 1 && exclusions.excluded(entry.long_name.view(), level.output_here, level.top));
}

void report(RunContext& ctx, std::string_view what, std::string_view path) {
  ctx.error(message_line(path, what));
  ctx.incomplete = true;
}

// Only a regular file holds a base time: an empty name would name the
// directory itself, and a directory, volume label or device of that name is
// no base-time file.
bool is_base_time_file(RunContext& ctx, std::string_view name) {
  return !name.empty() && ctx.platform.is_regular_file(name);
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
  if (ctx.platform.get_attributes(name)) {
    ok = ctx.platform.is_regular_file(name);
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

// A server that already holds a directory refuses the line that creates
// it; under the time filter a directory without a base-time file has never
// been uploaded, so only those are created.
bool holds_no_base_time(RunContext& ctx, std::string_view directory) {
  if (ctx.settings.timefile_use == 0 || ctx.settings.timefile_file.empty()) return true;
  std::string path(directory);
  path += '\\';
  path += ctx.settings.timefile_file.view();
  return !is_base_time_file(ctx, path);
}

// Whether the server cannot hold a directory yet. Where the upload record
// decides the listing it knows what the server holds; otherwise the
// base-time file says it (`has_base_time`).
bool is_new_directory(const Walk& walk, std::string_view record_path, bool has_base_time) {
  if (walk.observer->decides_listing()) return !walk.observer->holds_directory(record_path);
  return walk.ctx.settings.timefile_use == 0 || !has_base_time;
}

// Two files stored under one remote path: the later one overwrites the
// earlier on the server, so the upload cannot be what the site holds.
// `spelled` is the path as the script spells it, in which host names that
// share one Shift_JIS spelling stay apart.
void check_clash(Walk& walk, const Level& level, std::string_view short_name, std::string_view remote_path,
                 std::string_view spelled) {
  const auto earlier = walk.clashes.record(spelled, level.directory, short_name);
  if (!earlier) return;
  std::string text = *earlier + " and " + level.path.str();
  text += short_name;
  text += " are both uploaded as ";
  text += remote_path;
  text += "; the later one overwrites the earlier.";
  walk.ctx.error(warning_line(text));
  walk.ctx.incomplete = true;
}

// A file's names on the server: its remote name, its path below the start
// directory, and that path as the script spells it. Each is held where it
// was made (the namer, the remote tree, the listing) until the next file's.
struct FileNames {
  const RemoteName& made;
  std::string_view remote_path;
  std::optional<HostComponentView> host_entry;
  std::string_view spelled_path;
};

FileNames file_names(Walk& walk, std::string_view short_name, std::string_view long_name,
                     std::optional<HostComponentView> host_entry) {
  const RemoteName& made =
      walk.names.make_remote_name(walk.tree.remote_dir(), long_name.empty() ? short_name : long_name,
                                  walk.tree.remote_separators());
  // With full paths the remote name is the path; only cd mode joins one. A
  // path's last component is spelled as the name alone would be.
  const std::string_view remote_path = walk.tree.remote_path(made.remote);
  return FileNames{made, remote_path, host_entry, walk.tree.spelled(remote_path, host_entry)};
}

// A local path as the host spells it, in the program's text for a message.
std::string shown_host_path(const Walk& walk, std::optional<std::string_view> host_path, std::string_view dos_path) {
  if (!host_path || walk.host == nullptr) return std::string(dos_path);
  return walk.host->from_host_text(*host_path).value_or(std::string(*host_path));
}

// A line the client would cut (and run the rest as a command) or drop is
// never written: what it would upload or enter is passed over.
void report_long_line(Walk& walk, std::string_view shown, bool directory) {
  std::string text(shown);
  text += directory ? ": the script's lines for this directory" : ": the script's line for this file";
  text += " would be longer than the " + std::to_string(walk.writer.longest_line().value_or(0)) +
          " bytes the client reads whole; passed over";
  text += directory ? " with all it holds." : ".";
  walk.ctx.error(warning_line(text));
  walk.ctx.incomplete = true;
}

void handle_file(Walk& walk, Level& level, const ListedEntry& entry, std::int32_t base_time) {
  RunContext& ctx = walk.ctx;
  WalkObserver& observer = *walk.observer;
  const bool long_name = entry.has_long_name == 1;
  const std::string_view long_text = entry.long_text();
  const std::optional<HostComponentView> host_entry = host_entry_of(walk, entry);
  if (excluded(walk, level, entry)) {
    if (observer.hears_every_entry())
      observer.keep(file_names(walk, entry.short_name.view(), long_text, host_entry).spelled_path);
    return;
  }
  // The listing gave the file's size and time: what a record needs of every
  // file, and the time filter of its time.
  const std::optional<FileStatus>& status = entry.status;
  bool listed = true;
  if (ctx.settings.timefile_use != 0 && !observer.decides_listing()) {
    if (status && status->mtime <= base_time) {
      if (!observer.hears_every_entry()) return;
      listed = false;
    }
  }
  const FileNames names = file_names(walk, entry.short_name.view(), long_text, host_entry);
  const RemoteName& made = names.made;
  // A file named by its 8.3 name is named in its local path as in its
  // remote one, lowered alike.
  std::string& local = level.file_local;
  local.assign(level.local_dir.view());
  local += long_name ? entry.short_name.view() : std::string_view(made.name);
  const bool cd_mode = ctx.settings.use_cd_cdup != 0;
  const std::string_view spelled_path = names.spelled_path;
  std::string_view spelled = spelled_path;
  if (cd_mode) spelled = spelled.substr(spelled.rfind('/') + 1);
  const std::string_view name = std::string_view(local).substr(level.local_dir.size());
  const auto host_local = walk.tree.local_file(level.local_dir.view(), name, names.host_entry);
  LocalFile file{local, std::nullopt};
  if (host_local) file.host = *host_local;
  const std::string line = walk.writer.upload(file, spelled);
  // Below a directory whose lines are too long (reported once) every line
  // is. A file passed over is not sent: a record keeps what it held of it.
  if (!walk.long_lines_below.empty() || !walk.writer.fits(line)) {
    observer.keep(spelled_path);
    if (!listed) return;
    if (walk.long_lines_below.empty()) {
      report_long_line(walk, shown_host_path(walk, host_local, local), false);
    } else if (!walk.long_lines_reported) {
      report_long_line(walk, walk.long_lines_below, true);
      walk.long_lines_reported = true;
    }
    level.passed_over = true;
    return;
  }
  // A remote name the client would upload somewhere else under: passed over too.
  if (const auto why = walk.writer.unwritable_upload(spelled)) {
    observer.keep(spelled_path);
    if (!listed) return;
    const std::string shown = shown_host_path(walk, host_local, local);
    walk.ctx.error(warning_line(shown + ": " + std::string(*why) + "; passed over."));
    walk.ctx.incomplete = true;
    level.passed_over = true;
    return;
  }
  const auto stamp = status ? std::optional(FileStamp{status->size, status->mtime}) : std::nullopt;
  const WalkObserver::FileVerdict verdict = observer.file(spelled_path, stamp, entry.short_name.view());
  if (!listed || !verdict.listed) return;
  check_clash(walk, level, entry.short_name.view(), names.remote_path, spelled_path);
  // Most files need no move and make no room: no call for them.
  if (walk.pending_up != 0 || !walk.pending_down.empty()) enter_pending(walk);
  walk.tree.before_upload(made.directory);
  if (!verdict.make_room.empty()) write_removals(walk, verdict.make_room, level.record_dir);
  walk.out.write(line);
}

RunEnd walk_level(Walk& walk, std::string_view directory, std::string_view path, const Step* step, bool& entered);

// The name a subdirectory's cd line gives it.
std::string cd_name_of(const RunContext& ctx, std::string_view short_name, std::string_view long_name) {
  return apply_case_rules(ctx.settings, ctx.case_rules, ctx.settings.long_dir_names != 0 ? long_name : short_name);
}

RunEnd handle_directory(Walk& walk, Level& level, const ListedEntry& entry) {
  RunContext& ctx = walk.ctx;
  if (entry.short_name.view().starts_with('.') || (ctx.settings.recursive == 0 && !walk.observer->hears_every_entry()))
    return kGoOn;
  const FixedText<kShortNameCapacity> name = entry.short_name;
  const std::string long_name(entry.has_long_name == 1 ? entry.long_name.view() : name.view());
  // Held here: the subdirectory's walk names it after its own listing opened.
  std::optional<HostComponent> host_component;
  if (const auto listed = host_entry_of(walk, entry)) host_component = listed->owned();
  const std::optional<HostComponentView> host_entry =
      host_component ? std::optional(host_component->view()) : std::nullopt;
  std::string cd_name;
  if (ctx.settings.use_cd_cdup != 0) cd_name = cd_name_of(ctx, name.view(), long_name);
  WalkObserver& observer = *walk.observer;
  const auto record_path = [&] { return walk.tree.record_subdirectory(name.view(), long_name, cd_name, host_entry); };
  if (ctx.settings.recursive == 0) {
    observer.keep(record_path());
    return kGoOn;
  }
  FixedText<kLevelPathCapacity> sub_path = level.path;
  // The subdirectory's own level path needs room for its separator too.
  if (!sub_path.append(name.view()) || sub_path.size() + 1 > kLevelPathCapacity) {
    std::string full(level.path.view());
    full += name.view();
    report(ctx, "path too long, not entered.", full);
    observer.keep(record_path());
    return kGoOn;
  }
  // Full paths: a directory whose creation line would be too long is walked,
  // but each of its files' lines is longer still.
  const bool long_lines_here = walk.writer.longest_line() && walk.long_lines_below.empty() &&
                               ctx.settings.use_cd_cdup == 0 &&
                               !walk.writer.fits(walk.tree.directory_line(name.view(), long_name, {}, host_entry));
  const auto shown_directory = [&] {
    std::string local(level.local_dir.view());
    local += name.view();
    return shown_host_path(walk, walk.tree.local_file(level.local_dir.view(), name.view(), host_entry), local);
  };
  // A file the server holds where the directory goes is removed first.
  const std::string sub_record_path = observer.hears_every_entry() ? record_path() : std::string();
  bool deferred = false;  // its cd line waits for a line inside it
  if (ctx.settings.use_cd_cdup != 0) {
    // A cd into a missing directory fails, and the client would upload the
    // directory's files into its parent.
    const bool is_new = observer.decides_listing() ? !observer.holds_directory(sub_record_path)
                                                   : holds_no_base_time(ctx, name.view());
    const bool create = ctx.settings.make_remote_dirs != 0 && is_new;
    const bool cd = !cd_name.empty() && cd_name != ".";
    const std::string spelled_cd = cd ? std::string(walk.tree.spelled(cd_name, host_entry)) : std::string();
    const std::string cd_line = cd ? walk.writer.enter_directory(spelled_cd) : std::string();
    // cd mode writes both lines even for an empty directory: one too long
    // leaves the directory out.
    const bool fits = walk.writer.fits(cd_line) &&
                      (!create || walk.writer.fits(walk.tree.directory_line(name.view(), long_name, cd_name, host_entry)));
    if (!fits) {
      report_long_line(walk, shown_directory(), true);
      observer.keep(sub_record_path);
      return kGoOn;
    }
    const std::vector<Removal> make_room = observer.enter_directory(sub_record_path);
    // A new directory is made from where the server stands, by a longer
    // path, where the move there has not been written: a cd costs round
    // trips, a longer path none.
    std::string via;
    bool made_from_here = false;
    if (create && make_room.empty() && walk.writer.enters_only_to_write()) {
      via = pending_move(walk);
      made_from_here =
          via.empty() || walk.writer.fits(walk.tree.directory_line(name.view(), long_name, cd_name, host_entry, via));
      if (!made_from_here) via.clear();
    }
    if (!made_from_here && (create || !make_room.empty())) enter_pending(walk);
    write_removals(walk, make_room, level.record_dir);
    walk.tree.before_cd(cd_name, create, host_entry, via);
    if (cd && walk.writer.enters_only_to_write()) {
      walk.pending_down.push_back(spelled_cd);
      deferred = true;
    } else if (cd) {
      walk.out.write(cd_line);
    }
  } else {
    write_removals(walk, observer.enter_directory(sub_record_path), level.record_dir);
  }
  if (long_lines_here) {
    walk.long_lines_below = shown_directory();
    walk.long_lines_reported = false;
  }
  bool entered = false;
  const Step step{name.view(), long_name, cd_name, host_entry, sub_record_path};
  const RunEnd end = walk_level(walk, name.view(), sub_path.view(), &step, entered);
  if (long_lines_here) walk.long_lines_below.clear();
  if (end) return end;
  // A directory whose cd line still waits was never entered: nothing to
  // leave; one that was is left with the next cd line.
  if (deferred && !walk.pending_down.empty()) {
    walk.pending_down.pop_back();
  } else if (deferred) {
    ++walk.pending_up;
  } else if (ctx.settings.use_cd_cdup != 0) {
    walk.out.write(walk.writer.leave_directory());
  }
  // Listing on in the wrong directory would list wrong files and refresh the
  // wrong base-time files: the walk ends here.
  if (entered && !ctx.platform.change_directory("..")) {
    report(ctx, "cannot return to the parent directory.", sub_path.view());
    return kExitIncomplete;
  }
  return kGoOn;
}

RunEnd walk_level(Walk& walk, std::string_view directory, std::string_view path, const Step* step, bool& entered) {
  RunContext& ctx = walk.ctx;
  entered = false;
  ctx.error(dos_line("Searching directory [" + std::string(path) + "]..."));

  DirEntry entry;
  // With a record, the entries a listing never shows are still there.
  std::vector<ListedEntry> hidden;
  const HiddenEntryListener hear_hidden = [&hidden](const ListedEntry& listed) { hidden.push_back(listed); };
  if (walk.observer->hears_every_entry()) entry.hidden = &hear_hidden;
  if (open_listing(ctx, entry, directory) == 0) {
    ctx.error(kListingRefused);
    return kExitListingRefused;
  }
  if (!directory.empty() && !ctx.platform.change_directory(directory)) {
    close_listing(ctx, entry);
    // The driver may have tried to read it already; not entering it says it all.
    static_cast<void>(ctx.platform.listing_trouble());
    report(ctx, "cannot enter directory.", path);
    return kGoOn;
  }
  entered = true;

  Level level;
  static_cast<void>(level.path.assign(path));
  static_cast<void>(add_trailing_backslash(level.path));

  const std::int32_t refresh_time = ctx.platform.current_time() - 1;
  int more = first_entry(ctx, "*.*", entry);
  // A base time refreshed after a listing that missed files would keep them
  // off every later upload.
  bool whole = true;
  const bool top = step == nullptr;
  const bool missed_entries = report_listing_trouble(ctx, path, level.path.view(), &whole, [&](std::string_view name) {
    return walk.exclusions.excluded(name, false, top);
  });
  const std::string_view base_time_name = ctx.settings.timefile_file.view();
  const bool has_base_time = is_base_time_file(ctx, base_time_name);
  const std::int32_t base_time =
      ctx.settings.timefile_use != 0 && has_base_time ? ctx.platform.file_mtime(base_time_name).value_or(0) : 0;
  const bool is_new = is_new_directory(walk, step != nullptr ? step->record_path : std::string_view(), has_base_time);
  if (step != nullptr) {
    walk.tree.enter(level, step->short_name, step->long_name, step->cd_name, is_new, step->entry);
  } else {
    walk.tree.enter_top(level, path, is_new);
  }
  const LeaveLevel leave{walk.tree};
  static_cast<void>(level.local_dir.assign(apply_case_rules(ctx.settings, ctx.case_rules, level.path.view())));
  level.directory = walk.clashes.add_directory(level.path.view());
  level.output_here = walk.exclusions.output_lies_in(level.path.view(), walk.tree.long_dir());
  level.top = step == nullptr;
  if (walk.observer->hears_every_entry()) level.record_dir = walk.tree.record_directory();
  walk.observer->listed(level.record_dir, whole);
  while (more != 0) {
    if (entry.is_directory != 0) {
      if (const RunEnd end = handle_directory(walk, level, entry)) {
        close_listing(ctx, entry);
        return end;
      }
    } else {
      handle_file(walk, level, entry, base_time);
    }
    more = next_entry(ctx, entry);
  }
  // Spelled while the listing is open: the host names come from it.
  for (const ListedEntry& h : hidden) {
    const std::string_view short_name = h.short_name.view();
    const std::string_view long_name = h.long_text().empty() ? short_name : h.long_text();
    const std::optional<HostComponentView> host_entry = host_entry_of(walk, h);
    const std::string record_path =
        h.is_directory != 0
            ? walk.tree.record_subdirectory(short_name, long_name, cd_name_of(ctx, short_name, long_name), host_entry)
            : std::string(file_names(walk, short_name, h.long_text(), host_entry).spelled_path);
    walk.observer->keep(record_path);
  }
  close_listing(ctx, entry);
  // A file left out must be listed again by the next run.
  if (ctx.settings.timefile_update != 0 && !missed_entries && !level.passed_over)
    refresh_base_time(ctx, level.path.view(), refresh_time);
  return kGoOn;
}

}  // namespace

std::string pending_move(const Walk& walk) {
  std::string path;
  for (std::size_t i = 0; i < walk.pending_up; ++i) path += i == 0 ? ".." : "/..";
  for (const std::string& name : walk.pending_down) {
    if (!path.empty()) path += '/';
    path += name;
  }
  return path;
}

void enter_pending(Walk& walk) {
  if (walk.pending_up == 0 && walk.pending_down.empty()) return;
  // One cd line for the whole move (each costs its client round trips),
  // where the client reads it whole; else a line a step.
  const std::string path = pending_move(walk);
  const std::string line =
      walk.pending_up == 1 && walk.pending_down.empty() ? walk.writer.leave_directory() : walk.writer.enter_directory(path);
  if (walk.writer.fits(line)) {
    walk.out.write(line);
  } else {
    for (std::size_t i = 0; i < walk.pending_up; ++i) walk.out.write(walk.writer.leave_directory());
    for (const std::string& name : walk.pending_down) walk.out.write(walk.writer.enter_directory(name));
  }
  walk.pending_up = 0;
  walk.pending_down.clear();
}

void write_removals(Walk& walk, const std::vector<Removal>& removals, std::string_view current) {
  const bool cd_mode = walk.ctx.settings.use_cd_cdup != 0;
  for (const Removal& removal : removals) {
    const std::string_view path = cd_mode ? path_below(removal.path, current) : removal.path;
    walk.out.write(removal.kind == RecordKind::file ? walk.writer.remove_file(path)
                                                    : walk.writer.remove_directory(path));
  }
}

RunEnd walk_directory(Walk& walk, std::string_view directory, std::string_view path, bool& entered) {
  if (walk.host != nullptr) {
    // Spelled from where the walk begins, as its local paths are; the walk
    // then spells each entry from its own listing.
    FixedText<kLevelPathCapacity> top;
    static_cast<void>(top.assign(path));
    static_cast<void>(add_trailing_backslash(top));
    walk.tree.spell_top(path, apply_case_rules(walk.ctx.settings, walk.ctx.case_rules, top.view()));
  }
  return walk_level(walk, directory, path, nullptr, entered);
}

}  // namespace dravix
