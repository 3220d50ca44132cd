// What the walk tells of each upload and each directory it creates or uses:
// remote paths below the start directory, spelled exactly as the script
// writes them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lfn/lfn.h"
#include "support/simulated_lfn_driver.h"
#include "support/simulated_platform.h"
#include "upload/script_writer.h"
#include "upload/walker.h"

namespace dravix {
namespace {

// Flattens one walk of S into lines such as "made S" or "file S/INDEX.HTM <- S\INDEX.HTM", in the
// order the walk reports them.
std::vector<std::string> told(SimulatedPlatform& p, bool cd_mode, bool make_dirs, ScriptForm form) {
  // Needed on every call: the platform is shared between cases and a walk may leave S as the
  // current directory, from where the name S would no longer be found.
  p.set_current("C:\\");
  RunContext ctx(p);
  // Comes before the single settings, which would otherwise be overwritten by the defaults.
  set_defaults(ctx.settings, form);
  ctx.settings.use_vfat = 1;
  check_long_name_service(ctx);
  ctx.script_form = form;
  ctx.settings.recursive = 1;
  ctx.settings.use_cd_cdup = cd_mode ? 1 : 0;
  ctx.settings.long_dir_names = 1;
  ctx.settings.make_remote_dirs = make_dirs ? 1 : 0;
  const auto writer = make_script_writer(form, kDialectUnix);
  Walk walk(ctx, p.standard_output(), *writer);
  std::vector<std::string> out;
  walk.written = [&out](const Written& w) {
    std::string line = w.kind == Written::Kind::file ? "file " : (w.created ? "made " : "used ");
    line += w.remote_path;
    // Directories are expected without a local path, so the arrow appears on file lines only.
    if (!w.local.empty()) line += " <- " + std::string(w.local);
    out.push_back(line);
  };
  bool entered = false;
  // The result is dropped on purpose; only the reported lines are compared.
  static_cast<void>(walk_directory(walk, "S", "S", entered));
  return out;
}

// With make_dirs a directory is told as made and then as used, both before its files; without it,
// only as used. In cd mode the start directory S is not told at all and drops out of the remote
// paths, while the local ones keep it. Remote directories carry the long name, About Us, and local
// paths the short one.
TEST(Written, EveryUploadAndDirectoryAsTheScriptSpellsIt) {
  SimulatedPlatform p;
  p.add_file("C:\\S\\INDEX.HTM");
  p.add_directory("C:\\S\\ABOUTU~1", "About Us");
  p.add_file("C:\\S\\ABOUTU~1\\TEAM.HTM");
  p.add_file("C:\\S\\ABOUTU~1\\MYPAGE~1.HTM", {}, 0, "My Page.htm");
  p.set_host_names(true);
  testing::install_lfn_driver(p);
  struct Case {
    bool cd_mode, make_dirs;
    ScriptForm form;
    std::vector<std::string> told;
  } cases[] = {
      {false, true, ScriptForm::dos,
       {"made S", "used S", "file S/INDEX.HTM <- S\\INDEX.HTM", "made S/About Us", "used S/About Us",
        "file S/About Us/TEAM.HTM <- S\\ABOUTU~1\\TEAM.HTM", "file S/About Us/My Page.htm <- S\\ABOUTU~1\\MYPAGE~1.HTM"}},
      {false, false, ScriptForm::host,
       {"used S", "file S/INDEX.HTM <- S\\INDEX.HTM", "used S/About Us", "file S/About Us/TEAM.HTM <- S\\ABOUTU~1\\TEAM.HTM",
        "file S/About Us/My Page.htm <- S\\ABOUTU~1\\MYPAGE~1.HTM"}},
      // cd mode: paths are made of the cd names, below the start directory.
      {true, true, ScriptForm::host,
       {"file INDEX.HTM <- S\\INDEX.HTM", "made About Us", "used About Us", "file About Us/TEAM.HTM <- S\\ABOUTU~1\\TEAM.HTM",
        "file About Us/My Page.htm <- S\\ABOUTU~1\\MYPAGE~1.HTM"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(told(p, c.cd_mode, c.make_dirs, c.form), c.told) << c.cd_mode << c.make_dirs;
  }
}

}  // namespace
}  // namespace dravix
