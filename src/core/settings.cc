#include "core/settings.h"

namespace dravix {

void set_defaults(Settings& settings, ScriptForm form) {
  settings.htm_to_html = 0;
  settings.index_htm_to_index_html = 0;
  settings.use_vfat = 1;
  settings.all_upper_to_lower = 0;
  settings.recursive = 0;
  settings.timefile_use = 0;
  settings.timefile_update = 0;
  settings.dialect = kDialectFtpExe;
  const Flag mirror = form == ScriptForm::host ? 1 : 0;
  settings.long_dir_names = mirror;
  settings.make_remote_dirs = mirror;
  static_cast<void>(settings.timefile_file.assign("BASETIME.___"));
  static_cast<void>(settings.dot_names.assign(kDefaultDotNames));
  settings.search_dir.clear();
  settings.config_file.clear();
  settings.output_file.clear();
  settings.upload_record.clear();
  settings.delete_removed = 0;
  settings.start_remote_dir = std::string();
}

}  // namespace dravix
