// What the walk tells its observer: every directory listed and entered,
// every file taken and every entry it leaves out, in walk order, by its
// remote path below the start directory as the script spells it; and the
// removals the observer asks for, written where it asks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lfn/lfn.h"
#include "support/simulated_lfn_driver.h"
#include "support/simulated_platform.h"
#include "upload/script_writer.h"
#include "upload/walk_observer.h"
#include "upload/walker.h"

namespace dravix {
namespace {

// Hears everything and writes it down; makes room where `room_for` names a
// path it is told of.
class Recorder final : public WalkObserver {
 public:
  std::vector<std::string> heard;
  std::string room_for;

  [[nodiscard]] bool hears_every_entry() const override { return true; }
  [[nodiscard]] bool decides_listing() const override { return false; }
  [[nodiscard]] bool holds_directory(std::string_view) const override { return false; }
  void listed(std::string_view directory, bool whole) override {
    heard.push_back("listed " + std::string(directory) + (whole ? "" : " (not whole)"));
  }
  std::vector<Removal> enter_directory(std::string_view directory) override {
    heard.push_back("enter " + std::string(directory));
    return room(directory);
  }
  FileVerdict file(std::string_view path, std::optional<FileStamp> stamp, std::string_view local) override {
    heard.push_back("file " + std::string(path) + " <- " + std::string(local) + " " +
                    (stamp ? std::to_string(stamp->size) : std::string("?")));
    return {true, room(path)};
  }
  void keep(std::string_view path) override { heard.push_back("keep " + std::string(path)); }

 private:
  std::vector<Removal> room(std::string_view path) {
    if (path != room_for) return {};
    held_ = std::string(path) + ".old";
    return {{RecordKind::file, held_}};
  }
  std::string held_;
};

struct Heard {
  std::vector<std::string> heard;
  std::string script;
};

// A host-form walk of S.
Heard walk_with(SimulatedPlatform& p, bool cd_mode, std::string room_for) {
  const ScriptForm form = ScriptForm::host;
  p.set_current("C:\\");
  const std::size_t before = p.stdout_bytes().size();
  RunContext ctx(p);
  set_defaults(ctx.settings, form);
  ctx.settings.use_vfat = 1;
  check_long_name_service(ctx);
  ctx.script_form = form;
  ctx.settings.recursive = 1;
  ctx.settings.use_cd_cdup = cd_mode ? 1 : 0;
  ctx.settings.long_dir_names = 1;
  const auto writer = make_script_writer(form, kDialectUnix);
  Walk walk(ctx, p.standard_output(), *writer);
  Recorder recorder;
  recorder.room_for = std::move(room_for);
  walk.observer = &recorder;
  bool entered = false;
  static_cast<void>(walk_directory(walk, "S", "S", entered));
  p.standard_output().flush();
  return {recorder.heard, p.stdout_bytes().substr(before)};
}

TEST(WalkObserver, HearsEveryEntryInWalkOrderAsTheScriptSpellsIt) {
  SimulatedPlatform p;
  p.add_file("C:\\S\\INDEX.HTM", "home");
  p.add_file("C:\\S\\SECRET.HTM", "s").attribute |= attr::kHidden;
  p.add_directory("C:\\S\\ABOUTU~1", "About Us");
  p.add_file("C:\\S\\ABOUTU~1\\MYPAGE~1.HTM", "mine", 0, "My Page.htm");
  p.set_host_names(true);
  testing::install_lfn_driver(p);
  struct Case {
    bool cd_mode;
    std::string room_for;
    std::vector<std::string> heard;
    std::string script;
  } cases[] = {
      {false, "",
       {"listed S", "file S/INDEX.HTM <- INDEX.HTM 4", "enter S/About Us", "listed S/About Us",
        "file S/About Us/My Page.htm <- MYPAGE~1.HTM 4", "keep S/SECRET.HTM"},
       "mkdir S\r\nput S/INDEX.HTM S/INDEX.HTM\r\nmkdir \"S/About Us\"\r\n"
       "put \"S/About Us/My Page.htm\" \"S/About Us/My Page.htm\"\r\n"},
      // cd mode: paths are made of the cd names, below the start directory;
      // the room made for a file is written from the directory the script is in.
      {true, "About Us/My Page.htm",
       {"listed ", "file INDEX.HTM <- INDEX.HTM 4", "enter About Us", "listed About Us",
        "file About Us/My Page.htm <- MYPAGE~1.HTM 4", "keep SECRET.HTM"},
       "put S/INDEX.HTM INDEX.HTM\r\nmkdir \"About Us\"\r\ncd \"About Us\"\r\ndelete \"My Page.htm.old\"\r\n"
       "put \"S/About Us/My Page.htm\" \"My Page.htm\"\r\ncdup\r\n"},
      // Room made for a directory goes before the line that makes it.
      {false, "S/About Us",
       {"listed S", "file S/INDEX.HTM <- INDEX.HTM 4", "enter S/About Us", "listed S/About Us",
        "file S/About Us/My Page.htm <- MYPAGE~1.HTM 4", "keep S/SECRET.HTM"},
       "mkdir S\r\nput S/INDEX.HTM S/INDEX.HTM\r\ndelete \"S/About Us.old\"\r\nmkdir \"S/About Us\"\r\n"
       "put \"S/About Us/My Page.htm\" \"S/About Us/My Page.htm\"\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room_for);
    const Heard h = walk_with(p, c.cd_mode, c.room_for);
    EXPECT_EQ(h.heard, c.heard) << c.cd_mode;
    EXPECT_EQ(h.script, c.script) << c.cd_mode;
  }
}

}  // namespace
}  // namespace dravix
