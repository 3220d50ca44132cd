/*
 * Writes the lines of an upload script in one of two command sets: "cd", "put" and "bye" for the
 * unix dialect, raw FTP verbs such as CWD, STOR and QUIT otherwise. The dialect chooses the verbs,
 * while the script form separately chooses how arguments are spelled and quoted, so the two
 * combine freely. Nothing is remembered between calls: the caller keeps the order, with the header
 * first, since it sets binary transfer and enters the start directory that later lines build on.
 */
#include "upload/dialect.h"

#include <string>

#include "upload/script_form.h"

namespace dravix {

namespace {

bool unix_dialect(const RunContext& ctx) { return ctx.settings.dialect == kDialectUnix; }

// A server-side argument as the script form writes it: in the host's
// spelling of the entries `local` names and quoted for the host form's
// clients, as it stands for DOS clients.
std::string argument_of(const RunContext& ctx, std::string_view argument, std::string_view local = {}) {
  if (ctx.script_form != ScriptForm::host) return std::string(argument);
  return host_argument(host_remote_path(ctx.platform, argument, local));
}

void write_line(const RunContext& ctx, TextStream& out, std::string_view verb, std::string_view argument,
                std::string_view local = {}) {
  std::string line(verb);
  line += argument_of(ctx, argument, local);
  line += '\n';
  out.write(line);
}

}  // namespace

void write_script_header(RunContext& ctx, TextStream& out) {
  out.write(unix_dialect(ctx) ? "binary\n" : "TYPE I\n");
  if (!ctx.settings.start_remote_dir.empty())
    write_line(ctx, out, unix_dialect(ctx) ? "cd " : "CWD ", ctx.settings.start_remote_dir);
}

void write_cd_line(RunContext& ctx, TextStream& out, const std::string_view* name, std::string_view local) {
  if (name == nullptr) {
    out.write(unix_dialect(ctx) ? "cdup\n" : "CWD ..\n");
    return;
  }
  // No directory is entered in this case, so a caller that still wrote the leaving line for it
  // would climb one level too far.
  if (name->empty() || *name == ".") return;
  write_line(ctx, out, unix_dialect(ctx) ? "cd " : "CWD ", *name, local);
}

void write_mkdir_line(RunContext& ctx, TextStream& out, std::string_view directory, std::string_view local) {
  write_line(ctx, out, unix_dialect(ctx) ? "mkdir " : "MKD ", directory, local);
}

void write_file_line(RunContext& ctx, TextStream& out, std::string_view remote_name,
                     std::string_view local_directory, std::string_view local_name) {
  // Joined without a separator, so the directory must bring its own: "A\" and "B.TXT" give
  // "A\B.TXT".
  std::string local(local_directory);
  local += local_name;
  std::string local_arg;
  if (ctx.script_form == ScriptForm::host) {
    // A path the host cannot spell still goes out in the host's text.
    auto spelled = ctx.platform.host_spelling(local);
    if (!spelled) spelled = ctx.platform.host_text(slashed(local));
    local_arg = host_argument(host_local_path(spelled, local));
  } else {
    local_arg = dos_local_path(ctx.platform.openable_path(local), local);
  }
  // The full local path goes along, not the bare name, so that the host form can look up the
  // spelling of the entry itself.
  const std::string remote_arg = argument_of(ctx, remote_name, local);
  std::string line;
  if (unix_dialect(ctx)) {
    // The argument order differs by dialect: "put" takes the local path first, STOR the remote
    // name first.
    line = "put " + local_arg + ' ' + remote_arg + '\n';
  } else {
    line = "STOR " + remote_arg + ' ' + local_arg + '\n';
  }
  out.write(line);
}

void write_script_footer(RunContext& ctx, TextStream& out) {
  out.write(unix_dialect(ctx) ? "bye\n" : "QUIT\n");
}

}  // namespace dravix
