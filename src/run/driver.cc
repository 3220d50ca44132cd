#include "run/driver.h"

#include <memory>
#include <string>

#include "config/config.h"
#include "core/dot_names.h"
#include "lfn/lfn.h"
#include "run/options.h"
#include "core/run_context.h"
#include "upload/remote_name.h"
#include "upload/path_spelling.h"
#include "upload/script_form.h"
#include "upload/script_writer.h"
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

}  // namespace

int write_script(RunContext& ctx) {
  Platform& platform = ctx.platform;
  compile_case_rules(ctx.case_rules);
  platform.set_shown_dot_names(shown_dot_names(ctx.settings.dot_names.view()));
  std::unique_ptr<TextStream> file;
  if (!ctx.settings.output_file.empty()) {
    file = platform.open_text(ctx.settings.output_file.view(), OpenMode::append);
    if (!file) {
      ctx.error(message_line(ctx.settings.output_file.view(), "cannot open."));
      return kExitIncomplete;
    }
  }
  TextStream& out = file ? *file : platform.script_output();

  select_search_drive(ctx);
  const auto writer = make_script_writer(ctx.script_form, ctx.settings.dialect);
  Walk walk(ctx, out, *writer);
  const std::string_view start_dir = ctx.settings.start_remote_dir;
  out.write(writer->opening(start_dir.empty() ? std::string() : walk.spelling.remote(start_dir)));
  bool entered = false;
  const std::string search_dir = ctx.settings.search_dir.str();
  if (const RunEnd end = walk_directory(walk, search_dir, search_dir, entered)) {
    finish_output(ctx, out, file != nullptr);
    return *end;
  }
  out.write(writer->closing());
  finish_output(ctx, out, file != nullptr);
  return ctx.incomplete ? kExitIncomplete : kExitOk;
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
                           "\"" + *name + "\" is not a script form (" + std::string(kScriptFormNames) + ")."));
    return kExitIllegal;
  }
  const auto written = written_form(*form, ctx.platform.has_host_names());
  if (!written) {
    ctx.error(message_line(kScriptFormVariable, "the " + *name + " form is not written on this system."));
    return kExitIllegal;
  }
  ctx.script_form = *written;
  return kGoOn;
}

// A host form's line ends, from now on, and the directory its host paths
// start from.
void start_script_form(RunContext& ctx) {
  if (ctx.script_form == ScriptForm::dos) return;
  ctx.platform.set_line_end(line_end_of(ctx.script_form));
  ctx.platform.start_host_spelling();
}

int run_stages(RunContext& ctx, const Arguments& args) {
  const std::string_view program = args.empty() ? std::string_view() : args.front();
  if (const RunEnd end = choose_script_form(ctx)) return *end;
  start_script_form(ctx);
  set_defaults(ctx.settings, ctx.script_form);
  if (const RunEnd end = parse_options(ctx, args)) return *end;
  locate_config(ctx, program);
  const ScriptForm asked = ctx.script_form;
  if (const RunEnd end = read_config(ctx)) return *end;
  if (ctx.script_form != asked) start_script_form(ctx);
  check_long_name_service(ctx);
  if (const RunEnd end = parse_options(ctx, args)) return *end;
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
