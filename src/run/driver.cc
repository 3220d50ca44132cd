#include "run/driver.h"

#include <memory>
#include <string>

#include "config/config.h"
#include "core/dot_names.h"
#include "lfn/lfn.h"
#include "platform/string_device.h"
#include "run/options.h"
#include "core/run_context.h"
#include "upload/remote_name.h"
#include "upload/remote_tree.h"
#include "upload/script_writer.h"
#include "upload/start_directory.h"
#include "upload/upload_record.h"
#include "upload/walker.h"

namespace dravix {

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A drive letter at the front of search_dir selects that drive; a bare drive
// ("C:", "C:\", "c:x") means the current directory of that drive.
void select_search_drive(RunContext& ctx) {
  auto& dir = ctx.settings.search_dir;
  if (dir.size() < 2 || !is_ascii_letter(dir[0]) || dir[1] != ':') return;
  const char letter = static_cast<char>(dir[0] & ~0x20);
  static_cast<void>(ctx.platform.select_drive(letter - 'A'));
  if (dir.size() <= 3) dir.clear();
}

std::string output_name(const RunContext& ctx) {
  return ctx.settings.output_file.empty() ? std::string("standard output") : ctx.settings.output_file.str();
}

// Flushes what the walk wrote and reports a stream that lost any of it. A
// file that lost some is cut back to where the run began: the next run's
// script would be appended to the fragment of a line.
bool finish_output(RunContext& ctx, TextStream& out, bool is_file) {
  bool ok = out.flush();
  if (is_file) {
    if (!ok) static_cast<void>(out.cut_back());
    ok = out.close() && ok;
  }
  if (!ok) {
    ctx.error(message_line(output_name(ctx), "write error."));
    ctx.incomplete = true;
  }
  return ok;
}

// The scripts of parts beside the output file: NAME.1 to NAME.N, then
// NAME.rm; written whole, each run anew.
std::string part_name(std::string_view output, std::size_t part, std::size_t parts) {
  std::string name(output);
  name += part > parts ? ".rm" : "." + std::to_string(part);
  return name;
}

// sftp parts go to files beside the output file, and name every path from
// the start directory.
RunEnd check_parts(RunContext& ctx) {
  if (ctx.script_form != ScriptForm::sftp || ctx.settings.sftp_parts <= 1) return kGoOn;
  if (ctx.settings.output_file.empty()) {
    ctx.error(message_line("sftp_parts", "the scripts of parts are written beside an output file: name one with -O."));
    return kExitIllegal;
  }
  if (ctx.settings.use_cd_cdup != 0) {
    ctx.error(message_line("sftp_parts", "the scripts of parts name full paths: not in cd mode (-c, use_cd_cdup)."));
    return kExitIllegal;
  }
  return kGoOn;
}

}  // namespace

int write_script(RunContext& ctx) {
  Platform& platform = ctx.platform;
  compile_case_rules(ctx.case_rules);
  if (const RunEnd end = check_parts(ctx)) return *end;
  std::unique_ptr<TextStream> file;
  if (!ctx.settings.output_file.empty()) {
    file = platform.open_text(ctx.settings.output_file.view(), OpenMode::append);
    if (!file) {
      ctx.error(message_line(ctx.settings.output_file.view(), "cannot open."));
      return kExitIncomplete;
    }
  }
  TextStream& out = file ? *file : platform.script_output();
  // Opened where the output file is, before the walk moves away.
  std::vector<std::unique_ptr<TextStream>> parts;
  if (ctx.script_form == ScriptForm::sftp && ctx.settings.sftp_parts > 1) {
    const auto count = static_cast<std::size_t>(ctx.settings.sftp_parts);
    const std::string_view output = ctx.settings.output_file.view();
    for (std::size_t part = 1; part <= count + 1; ++part) {
      const std::string name = part_name(output, part, count);
      parts.push_back(platform.open_text(name, OpenMode::write));
      if (!parts.back()) {
        ctx.error(message_line(name, "cannot open."));
        return kExitIncomplete;
      }
    }
    // Parts of an earlier run with more of them would be run beside these.
    for (std::size_t part = count + 1; part <= static_cast<std::size_t>(kMostParallel); ++part)
      static_cast<void>(platform.remove_file(std::string(output) + "." + std::to_string(part)));
  } else if (ctx.script_form == ScriptForm::sftp && !ctx.settings.output_file.empty()) {
    // One script holds it all. Parts an earlier run left beside it (its
    // NAME.rm says there are some) would be run again by the parts' runner,
    // removals of an earlier week among them: they go.
    const std::string output = ctx.settings.output_file.str();
    if (platform.remove_file(output + ".rm"))
      for (std::size_t part = 1; part <= static_cast<std::size_t>(kMostParallel); ++part)
        static_cast<void>(platform.remove_file(output + "." + std::to_string(part)));
  }

  const std::string argument = ctx.settings.search_dir.str();
  select_search_drive(ctx);
  const auto writer = make_script_writer(ctx.script_form, ctx.settings.dialect, ctx.settings.parallel,
                                         ctx.settings.sftp_parts);
  // A script arranged once it is whole is written into memory first.
  std::string held;
  std::unique_ptr<TextStream> held_stream;
  if (writer->arranges())
    held_stream = std::make_unique<TextStream>(std::make_unique<StringDevice>(&held, std::nullopt), out.line_end());
  TextStream& script = held_stream ? *held_stream : out;
  // The first script goes to the output; any others to the parts' files.
  bool parts_written = true;
  const auto arrange = [&] {
    if (!held_stream) return;
    static_cast<void>(held_stream->flush());
    const std::vector<std::string> scripts = writer->arranged(held);
    for (std::size_t i = 0; i < scripts.size(); ++i) {
      if (i == 0) {
        out.write(scripts[i]);
        continue;
      }
      if (i > parts.size()) break;
      TextStream& part = *parts[i - 1];
      part.write(scripts[i]);
      if (!part.close()) {
        ctx.error(message_line(part_name(ctx.settings.output_file.view(), i, parts.size() - 1), "write error."));
        ctx.incomplete = true;
        parts_written = false;
      }
    }
  };
  Walk walk(ctx, script, *writer);
  const std::string_view start_dir = ctx.settings.start_remote_dir;
  std::string start = std::string(start_dir);
  if (walk.host != nullptr && !start.empty()) start = respelled_path(*walk.host, start, {});
  const std::unique_ptr<RunRecord> record = RunRecord::open(ctx, walk.host, argument, start);
  if (record) walk.observer = &record->plan();
  // What the script's bytes are, for the pending record to name them.
  if (record) record->hear_script(out);
  const auto untap = [&] {
    if (record) record->stop_hearing();
  };
  script.write(writer->opening(start));
  bool entered = false;
  const std::string search_dir = ctx.settings.search_dir.str();
  const RunEnd walked = walk_directory(walk, search_dir, search_dir, entered);
  if (record) record->report_damage();
  if (const RunEnd end = walked) {
    arrange();
    finish_output(ctx, out, file != nullptr);
    untap();
    return *end;
  }
  if (record) record->write_removals(walk);
  script.write(writer->closing());
  arrange();
  // A script that is not whole leaves the record as it was; so does a walk
  // that never entered its top directory, which saw nothing.
  const bool whole = finish_output(ctx, out, file != nullptr);
  untap();
  if (whole && parts_written && record && entered) record->write_pending();
  return ctx.incomplete ? kExitIncomplete : kExitOk;
}

int confirm_upload(RunContext& ctx) {
  if (ctx.settings.upload_record.empty()) {
    ctx.error(message_line("-U", "no upload_record is set: there is no upload record to confirm."));
    return kExitIncomplete;
  }
  select_search_drive(ctx);
  return confirm_pending_record(ctx);
}

namespace {

// DRAVIX_SCRIPT chooses the script form (dos, the default, host, sftp or
// lftp); when it is set, the configuration file's script_form is not used.
RunEnd choose_script_form(RunContext& ctx) {
  const auto name = ctx.platform.environment(kScriptFormVariable);
  if (!name) return kGoOn;
  const auto form = script_form_named(*name);
  if (!form) {
    ctx.error(message_line(kScriptFormVariable,
                           "\"" + *name + "\" is not a script form (" + script_form_choices() + ")."));
    return kExitIllegal;
  }
  const auto written = written_form(*form, has_host_names(ctx.platform));
  if (!written) {
    ctx.error(message_line(kScriptFormVariable, "the " + *name + " form is not written on this system."));
    return kExitIllegal;
  }
  ctx.script_form = *written;
  return kGoOn;
}

// lftp keeps the path of its current directory as text and sends every cd
// joined to it: after cd ~x it asks for ~x/sub, which a server refuses, and
// the script stops at the first subdirectory. Such a run is refused before
// anything is written.
RunEnd check_start_directory(RunContext& ctx) {
  const std::string_view start_dir = ctx.settings.start_remote_dir;
  // Uploads at once write every path from the start directory: no cd line
  // follows the start directory's own.
  if (ctx.script_form != ScriptForm::lftp || ctx.settings.use_cd_cdup == 0 || ctx.settings.parallel > 1 ||
      !start_dir.starts_with('~') || below_login_directory(start_dir))
    return kGoOn;
  ctx.error(message_line("startremotedir " + std::string(start_dir),
                         "lftp cannot enter the subdirectories of another user's home directory in cd mode; "
                         "give its absolute path, or upload with full paths."));
  return kExitIllegal;
}

// What the run needs of the platform for its form: the line ends, which
// dot-names are shown.
void start_run(RunContext& ctx) {
  ctx.platform.start_run({line_end_of(ctx.script_form), shown_dot_names(ctx.settings)});
}

int run_stages(RunContext& ctx, const Arguments& args) {
  const std::string_view program = args.empty() ? std::string_view() : args.front();
  if (const RunEnd end = choose_script_form(ctx)) return *end;
  set_defaults(ctx.settings, ctx.script_form);
  start_run(ctx);
  if (const RunEnd end = parse_options(ctx, args)) return *end;
  locate_config(ctx, program);
  const ScriptForm asked = ctx.script_form;
  if (const RunEnd end = read_config(ctx)) return *end;
  if (ctx.script_form != asked) start_run(ctx);
  check_long_name_service(ctx);
  if (const RunEnd end = parse_options(ctx, args)) return *end;
  if (!ctx.settings.confirm_script.empty()) return confirm_upload(ctx);
  if (const RunEnd end = check_start_directory(ctx)) return *end;
  return write_script(ctx);
}

}  // namespace

int run(int argc, const char* const* argv, Platform& platform) {
  RunContext ctx(platform);
  int status = kExitIllegal;
  if (const auto texts = platform.command_line(argc, argv)) {
    const Arguments args(texts->begin(), texts->end());
    status = run_stages(ctx, args);
  }
  platform.standard_output().flush();
  platform.standard_error().flush();
  return status;
}

}  // namespace dravix
