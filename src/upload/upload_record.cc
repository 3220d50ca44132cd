#include "upload/upload_record.h"

#include "text/message.h"
#include "upload/walker.h"

namespace dravix {

namespace {

// The record's path from the current directory as the run begins, which
// messages show too.
std::string record_path(const RunContext& ctx) {
  FixedText<kLevelPathCapacity> top;
  static_cast<void>(top.assign(ctx.settings.search_dir.view()));
  static_cast<void>(add_trailing_backslash(top));
  // A host's names need not be Shift_JIS: where the directory argument ends
  // in a byte that reads as a lead byte (the last of ā, of 画像 under C),
  // the backslash would be read as its second byte, and a '/' parts the two
  // names instead, as it does after any byte there.
  std::string path = top.str();
  if (ctx.platform.host() != nullptr && path.ends_with('\\') && !ends_in_backslash(path)) path.back() = '/';
  return path + ctx.settings.upload_record.str();
}

// The bytes of the file `path`, whole.
bool read_whole(Platform& platform, std::string_view path, std::string& text) {
  std::unique_ptr<TextStream> in = platform.open_text(path, OpenMode::read);
  if (!in) return false;
  while (in->read_raw(text, std::size_t{1} << 20) != 0) {
  }
  in->close();
  return true;
}

}  // namespace

std::unique_ptr<RunRecord> RunRecord::open(RunContext& ctx, HostSpelling* host, std::string_view argument,
                                           std::string_view start) {
  if (ctx.settings.upload_record.empty()) return nullptr;
  std::unique_ptr<RunRecord> use(new RunRecord(ctx));
  use->path_ = record_path(ctx);
  use->shown_ = use->path_;
  use->target_ = {std::string(script_form_name(ctx.script_form)), std::string(start),
                  record_directory_argument(argument, host)};
  use->read_ = read_upload_record(ctx.platform, use->path_, use->shown_, use->target_);
  if (use->read_.outcome == RecordRead::Outcome::refused) {
    ctx.error(use->read_.warning);
    ctx.incomplete = true;
  }
  const bool usable = use->read_.outcome == RecordRead::Outcome::usable;
  use->plan_ = std::make_unique<RecordPlan>(usable ? &use->read_.table : nullptr, ctx.settings.timefile_use != 0,
                                            ctx.settings.delete_removed);
  if (ctx.settings.use_cd_cdup == 0 && !ctx.settings.search_dir.empty()) use->plan_->set_paths_after_separator();
  if (ctx.script_form == ScriptForm::dos) use->plan_->set_leading_tilde_is_home();
  // The walk stands in each file's directory: its 8.3 name opens it.
  use->plan_->set_now(ctx.platform.current_time());
  use->plan_->read_digests_with([&platform = ctx.platform](std::string_view local) { return file_digest(platform, local); });
  return use;
}

void RunRecord::hear_script(TextStream& out) {
  heard_ = &out;
  out.set_tap([this](std::string_view bytes) { mark_.add(bytes); });
}

void RunRecord::stop_hearing() {
  if (heard_ != nullptr) heard_->set_tap({});
  heard_ = nullptr;
}

void RunRecord::report_damage() {
  if (!plan_->damaged()) return;
  ctx_.error(plan_->damage_warning(shown_));
  ctx_.incomplete = true;
}

void RunRecord::write_removals(Walk& walk) {
  // Written from the start directory. A line the client would cut (and run
  // the rest as a command) or drop is never written.
  const std::vector<Removal> removals = plan_->finish([&walk](const Removal& removal) {
    return walk.writer.fits(removal.kind == RecordKind::file ? walk.writer.remove_file(removal.path)
                                                             : walk.writer.remove_directory(removal.path));
  });
  for (const Removal& removal : plan_->unwritable()) {
    std::string text = shown_;
    text += ": ";
    // Record paths are spelled as the script spells them: the host's bytes
    // in a host form.
    text += walk.host != nullptr ? walk.host->from_host_text(removal.path).value_or(std::string(removal.path))
                                 : std::string(removal.path);
    text += ": the script's line to remove it from the server would be longer than the " +
            std::to_string(walk.writer.longest_line().value_or(0)) +
            " bytes the client reads whole; not removed, and the record keeps it.";
    ctx_.error(warning_line(text));
    ctx_.incomplete = true;
  }
  if (!removals.empty()) enter_pending(walk);
  dravix::write_removals(walk, removals, {});
  if (plan_->guard_held()) {
    ctx_.error(plan_->guard_warning(shown_));
    ctx_.incomplete = true;
  }
}

void RunRecord::write_pending() {
  std::string problem;
  const std::string_view name = ctx_.settings.upload_record.view();
  // Where nothing changed, the pending record says that the record stays:
  // it is not written again in full every run.
  const RecordBytes* same =
      read_.outcome == RecordRead::Outcome::usable && plan_->unchanged() ? &read_.file : nullptr;
  if (write_upload_record(ctx_.platform, record_pending_path(name), target_, plan_->new_record(), problem, &mark_,
                          record_temporary_path(name), plan_->now(), same))
    return;
  ctx_.error(warning_line(shown_ + ": the upload record is not written (" + problem + ")."));
  ctx_.incomplete = true;
}

int confirm_pending_record(RunContext& ctx) {
  const std::string script = ctx.settings.confirm_script.str();
  const std::string path = record_path(ctx);
  const std::string pending = record_pending_path(path);
  // The pending record says what it is for, as the run that made the script
  // was told (its DRAVIX_SCRIPT, start directory and directory argument).
  RecordTarget target;
  const auto refuse = [&](const std::string& why) {
    ctx.error(warning_line(path + ": " + why + "; the upload record stays as it was."));
    return kExitIncomplete;
  };
  ScriptMark made_with;
  const RecordRead read = read_upload_record(ctx.platform, pending, pending, target, &made_with, &target);
  if (read.outcome == RecordRead::Outcome::missing) return refuse("no pending upload record (" + pending + ")");
  if (read.outcome == RecordRead::Outcome::refused) {
    ctx.error(read.warning);
    return refuse("the pending upload record cannot be used");
  }
  // The script's last bytes are those the run that made the pending record
  // wrote (a file written with -O holds earlier scripts before them).
  std::string text;
  if (!read_whole(ctx.platform, script, text)) return refuse(script + " cannot be read");
  ScriptMark found;
  if (text.size() >= made_with.bytes) found.add(std::string_view(text).substr(text.size() - made_with.bytes));
  if (!(found == made_with))
    return refuse("the pending upload record was made with another script than " + script);
  if (read.same) {
    // The record stays as it is: it must be the one the script was made
    // against still.
    std::string held;
    if (!ctx.platform.is_regular_file(path) || !read_whole(ctx.platform, path, held) ||
        !(record_bytes_of(held) == *read.same))
      return refuse("the upload record changed after the script was made");
  } else {
    std::string problem;
    if (!write_upload_record(ctx.platform, path, target, entries_of(read.table), problem, nullptr, {},
                             read.table.made()))
      return refuse("the upload record is not written (" + problem + ")");
  }
  // Confirmed once: a second confirmation finds nothing pending.
  if (!ctx.platform.remove_file(pending)) {
    ctx.error(warning_line(pending + ": cannot be removed."));
    return kExitIncomplete;
  }
  return kExitOk;
}

}  // namespace dravix
