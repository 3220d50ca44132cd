#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/fixed_text.h"

namespace dravix {

// A flag: 0 is off, any other value is on.
using Flag = std::int16_t;

// 1: the DOS client FTP.EXE; 2: a UNIX-like ftp client.
using ScriptDialect = std::int16_t;
constexpr ScriptDialect kDialectFtpExe = 1;
constexpr ScriptDialect kDialectUnix = 2;

// The form the script is written in. DOS form: what DOS and Windows clients
// read (CR LF, DOS local paths, arguments as they stand). The host forms, for
// clients on a POSIX host (LF, local paths in host names, arguments quoted as
// the client splits words): host for BSD-style ftp clients, sftp for
// OpenSSH's sftp -b, lftp for lftp. The sftp and lftp forms write their
// client's own commands whatever the dialect.
enum class ScriptForm { dos, host, sftp, lftp };

// The environment variable that names the form; it wins over the
// configuration file's script_form.
inline constexpr const char* kScriptFormVariable = "DRAVIX_SCRIPT";
// Each form's name, in the order of ScriptForm: what both take, and what an
// upload record keeps of the form it was written for.
inline constexpr std::array<std::string_view, 4> kScriptFormNames = {"dos", "host", "sftp", "lftp"};
static_assert(kScriptFormNames.size() == static_cast<std::size_t>(ScriptForm::lftp) + 1);

[[nodiscard]] constexpr std::string_view script_form_name(ScriptForm form) {
  return kScriptFormNames[static_cast<std::size_t>(form)];
}

// The form a name stands for; nothing for any other name.
std::optional<ScriptForm> script_form_named(std::string_view name);

// The names for a message that lists them: "dos, host, sftp or lftp".
std::string script_form_choices();

// The form a platform writes where one is asked for: where the platform has
// no host names of its own (Windows) the host form is the DOS form, and the
// sftp and lftp forms, never tried against a client there, are not written
// (nothing).
std::optional<ScriptForm> written_form(ScriptForm asked, bool has_host_names);

// Whether the form mirrors the site's tree on the server by default
// (long_dir_names and make_remote_dirs on): every host form does.
[[nodiscard]] constexpr bool mirrors_tree(ScriptForm form) { return form != ScriptForm::dos; }

constexpr std::size_t kNameCapacity = 80;
constexpr std::size_t kTimefileCapacity = 13;
constexpr std::size_t kStartRemoteDirCapacity = 256;
// A pattern, like a case rule's.
constexpr std::size_t kDotNamesCapacity = 80;

// The names beginning with '.' that a POSIX host uploads: the web server's
// own files, which the host would otherwise hide with every other dot-name.
inline constexpr std::string_view kDefaultDotNames = R"(^\.(htaccess|htpasswd|user\.ini|well-known)$)";

// The uploads at once of the lftp form where the configuration names none:
// what most shared hosts allow one user in connections, and past which a
// link of 50 ms gained little more when it was measured.
constexpr std::int16_t kDefaultParallel = 8;
constexpr std::int16_t kMostParallel = 64;

// Every setting of one run.
struct Settings {
  Flag htm_to_html = 0;
  Flag index_htm_to_index_html = 0;
  Flag use_vfat = 0;
  Flag all_upper_to_lower = 0;
  FixedText<kNameCapacity> search_dir;
  // The configuration's "file.transmap", accepted and kept; nothing reads it.
  FixedText<kNameCapacity> file_transmap;
  FixedText<kNameCapacity> output_file;
  FixedText<kTimefileCapacity> timefile_file;
  std::string start_remote_dir;  // owned; at most 256 bytes
  Flag recursive = 0;
  // The configuration's "use.dravix.case", accepted and kept; nothing reads
  // it: the case rules apply whether it is set or not.
  Flag use_case_section = 0;
  Flag japanese_help = 0;
  Flag timefile_update = 0;
  Flag timefile_use = 0;
  Flag use_cd_cdup = 0;
  // Directories on the server go by their long names.
  Flag long_dir_names = 0;
  // The script creates each directory on the server before its first use.
  Flag make_remote_dirs = 0;
  // Host names beginning with '.' that this pattern matches are not hidden;
  // empty: every one is.
  FixedText<kDotNamesCapacity> dot_names;
  // The upload record: a file of the walk's top directory that holds what the
  // server was sent. Empty: none.
  FixedText<kNameCapacity> upload_record;
  // With a usable upload record, the script removes from the server what the
  // record holds and the site no longer does: 0 never; 2 even when that is
  // more than half of the recorded files; any other value only when it is not.
  Flag delete_removed = 0;
  // -U: the script whose upload succeeded. The run writes no script: the
  // pending upload record made with that script becomes the record.
  FixedText<kNameCapacity> confirm_script;
  // How many uploads the lftp form has its client run at once (1: one
  // after the other, each line a command of its own).
  std::int16_t parallel = 0;
  // How many scripts the sftp form shares its uploads out to, each for a
  // connection of its own (1: one script does it all).
  std::int16_t sftp_parts = 0;
  ScriptDialect dialect = 0;
  FixedText<kNameCapacity> config_file;
};

// The initial values of a run. Leaves use_cd_cdup, use_case_section,
// japanese_help and file_transmap as they are (a new Settings holds them
// off and empty). A host-form script
// mirrors the site's tree on the server by default; a DOS-form one keeps the
// 8.3 directory names and leaves the server's directories alone.
void set_defaults(Settings& settings, ScriptForm form = ScriptForm::dos);

}  // namespace dravix
