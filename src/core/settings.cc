/*
 * Turns form names into ScriptForm values, narrows an asked form to one the platform writes, and
 * resets Settings to defaults that depend on the form.
 */
#include "core/settings.h"

namespace dravix {

std::optional<ScriptForm> script_form_named(std::string_view name) {
  for (std::size_t i = 0; i < kScriptFormNames.size(); ++i) {
    // The index becomes the enum value, so the table must keep ScriptForm's order; matching is
    // exact, and "DOS" finds nothing.
    if (kScriptFormNames[i] == name) return static_cast<ScriptForm>(i);
  }
  return std::nullopt;
}

std::string script_form_choices() {
  std::string out;
  for (std::size_t i = 0; i < kScriptFormNames.size(); ++i) {
    // With four names, indexes 1 and 2 get a comma and index 3 gets " or ".
    if (i > 0) out += i + 1 == kScriptFormNames.size() ? " or " : ", ";
    out += kScriptFormNames[i];
  }
  return out;
}

std::optional<ScriptForm> written_form(ScriptForm asked, bool has_host_names) {
  if (has_host_names) return asked;
  if (asked == ScriptForm::sftp || asked == ScriptForm::lftp) return std::nullopt;
  return ScriptForm::dos;
}

void set_defaults(Settings& settings, ScriptForm form) {
  settings.htm_to_html = 0;
  settings.index_htm_to_index_html = 0;
  settings.use_vfat = 1;
  settings.all_upper_to_lower = 0;
  settings.recursive = 0;
  settings.timefile_use = 0;
  settings.timefile_update = 0;
  settings.dialect = kDialectFtpExe;
  const Flag mirror = mirrors_tree(form) ? 1 : 0;
  settings.long_dir_names = mirror;
  settings.make_remote_dirs = mirror;
  // The results can be dropped: 12 bytes fit the capacity of 13, and the 44-byte pattern fits 80.
  static_cast<void>(settings.timefile_file.assign("BASETIME.___"));
  static_cast<void>(settings.dot_names.assign(kDefaultDotNames));
  settings.search_dir.clear();
  // Call this before locate_config, whose path would be lost here.
  settings.config_file.clear();
  settings.output_file.clear();
  settings.upload_record.clear();
  settings.delete_removed = 0;
  settings.parallel = kDefaultParallel;
  settings.sftp_parts = 1;
  settings.start_remote_dir = std::string();
}

}  // namespace dravix
