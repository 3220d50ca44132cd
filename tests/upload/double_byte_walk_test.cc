// Whole runs over names with double-byte characters whose second byte looks
// like a backslash (ソ 83 5C, 表 95 5C, 能 94 5C, 十 8F 5C, 予 97 5C, 申 90 5C,
// 貼 93 5C), like a capital letter (ア 83 41, ス 83 58) or like another
// special byte (ポ 83 7C, ゼ 83 5B, ゾ 83 5D, ミ 83 7E). DOS form.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_helpers.h"
#include "support/script_run.h"

namespace dravix {
namespace {

using testing::dos;
using testing::run_with;
using testing::write_script_with;

struct WalkCase {
  const char* what;
  std::vector<std::string> files;  // below C:\S, the current directory
  std::vector<std::string> args;
  std::string script;
};

TEST(DoubleByteWalk, SecondBytesAreNeverSeparatorsNorLetters) {
  const std::vector<WalkCase> cases = {
      {"表.HTM renamed, its 5C no separator",
       {"\x95\x5C.HTM"},
       {"-h"},
       "TYPE I\nSTOR \x95\x5C.HTML \x95\x5C.HTM\nQUIT\n"},
      {"ソース.TXT lowered: the 58 of ス stays",
       {"\x83\x5C\x81\x5B\x83\x58.TXT"},
       {"-l"},
       "TYPE I\nSTOR \x83\x5C\x81\x5B\x83\x58.txt \x83\x5C\x81\x5B\x83\x58.txt\nQUIT\n"},
      {"ソース\\ア.HTM lowered in a subdirectory",
       {"\x83\x5C\x81\x5B\x83\x58\\\x83\x41.HTM"},
       {"-R", "-l", "-h"},
       "TYPE I\nSTOR \x83\x5C\x81\x5B\x83\x58/\x83\x41.html \x83\x5C\x81\x5B\x83\x58\\\x83\x41.htm\nQUIT\n"},
      {"directory argument 表 gets its separator",
       {"\x95\x5C\\A.TXT"},
       {"\x95\x5C"},
       "TYPE I\nSTOR \x95\x5C/A.TXT \x95\x5C\\A.TXT\nQUIT\n"},
      {"directory argument 十 with its separator gets no second one",
       {"\x8F\x5C\\A.TXT"},
       {"\x8F\x5C\\"},
       "TYPE I\nSTOR \x8F\x5C/A.TXT \x8F\x5C\\A.TXT\nQUIT\n"},
      {"two levels 申\\貼",
       {"\x90\x5C\\\x93\x5C\\X.HTM"},
       {"-R", "-h"},
       "TYPE I\nSTOR \x90\x5C/\x93\x5C/X.HTML \x90\x5C\\\x93\x5C\\X.HTM\nQUIT\n"},
      {"cd mode into 能, upload 予.TXT",
       {"\x94\x5C\\\x97\x5C.TXT"},
       {"-R", "-c", "-F"},
       "binary\ncd \x94\x5C\nput \x94\x5C\\\x97\x5C.TXT \x97\x5C.TXT\ncdup\nbye\n"},
      {"cd mode lowered: ス in a directory name stays",
       {"\x83\x58X\\A.TXT"},
       {"-R", "-c", "-l"},
       "TYPE I\nCWD \x83\x58x\nSTOR a.txt \x83\x58x\\a.txt\nCWD ..\nQUIT\n"},
      {"index.htm in 表",
       {"\x95\x5C\\INDEX.HTM"},
       {"-R", "-I"},
       "TYPE I\nSTOR \x95\x5C/INDEX.HTML \x95\x5C\\INDEX.HTM\nQUIT\n"},
      {"ポゼゾミ.TXT passes as it is",
       {"\x83\x7C\x83\x5B\x83\x5D\x83\x7E.TXT"},
       {"-l"},
       "TYPE I\nSTOR \x83\x7C\x83\x5B\x83\x5D\x83\x7E.txt \x83\x7C\x83\x5B\x83\x5D\x83\x7E.txt\nQUIT\n"},
  };
  for (const auto& c : cases) {
    SimulatedPlatform p;
    for (const auto& file : c.files) p.add_file("C:\\S\\" + file);
    p.set_current("C:\\S");
    EXPECT_EQ(run_with(p, c.args), 0) << c.what;
    EXPECT_EQ(p.stdout_bytes(), dos(c.script)) << c.what;
  }
}

TEST(DoubleByteWalk, ExclusionsFoldOnlySingleByteLetters) {
  SimulatedPlatform p;
  for (const char* dir : {"C:\\S\\", "C:\\S\\SUB\\"}) {
    const std::string d(dir);
    p.add_file(d + "\x83\x41.TXT");  // ア.TXT: the output file
    p.add_file(d + "\x83\x61.TXT");  // ヂ.TXT: 61 would fold to 41
    p.add_file(d + "\x83\x58.___");  // ス.___: the base-time file
    p.add_file(d + "\x83\x78.___");  // ベ.___: 78 would fold to 58
    p.add_file(d + "__rmtd__");
  }
  p.set_current("C:\\S");
  const auto r = write_script_with(p, [](RunContext& ctx) {
    ctx.settings.recursive = 1;
    ASSERT_TRUE(ctx.settings.output_file.assign("\x83\x41.txt"));  // ア.txt
    ASSERT_TRUE(ctx.settings.timefile_file.assign("\x83\x58.___"));
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(p.contents("C:\\S\\\x83\x41.TXT"),
            dos("TYPE I\nSTOR \x83\x61.TXT \x83\x61.TXT\nSTOR \x83\x78.___ \x83\x78.___\n"
                "STOR SUB/\x83\x61.TXT SUB\\\x83\x61.TXT\nSTOR SUB/\x83\x78.___ SUB\\\x83\x78.___\nQUIT\n"));
}

}  // namespace
}  // namespace dravix
