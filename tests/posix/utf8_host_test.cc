// The POSIX host under a UTF-8 locale: Japanese names, arguments, messages
// and configuration files cross the host boundary converted; under the C
// locale the bytes pass as they are. Every run sets LC_ALL itself.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/posix/cp932.h"
#include "support/binary_run.h"
#include "support/run_helpers.h"
#include "support/sjis_text.h"

namespace dravix {
namespace {

using testing::dos;
using testing::run_binary;
using testing::TempTree;

const std::string kUtf8 = "C.UTF-8";
const std::string kC = "C";

testing::BinaryRun run_in(const TempTree& tree, const std::string& locale, const std::vector<std::string>& args,
                          std::map<std::string, std::string> env = {}) {
  env["LC_ALL"] = locale;
  return run_binary(tree.root() / "site", args, env);
}

// The Shift_JIS form of UTF-8 text the test writes.
std::string sjis(const std::string& utf8) { return cp932::from_utf8(utf8).value_or("<no form>"); }

// Names with each Shift_JIS second byte that is also ASCII: 0x5C (ソ 表 能 十
// 予 申 貼), letters (ア ス), 0x7C (ポ), 0x5B (ゼ), 0x5D (ゾ), 0x7E (ミ); the
// look-alikes 〜 (U+301C) and ～ (U+FF5E), one Shift_JIS code, in two
// directories; a directory whose 8.3 alias cuts its long name.
void japanese_site(const TempTree& tree) {
  for (const char* name : {"あ.HTM", "ソフト.HTM", "ア.HTM", "ス.HTM", "表.htm", "能.htm", "十.htm", "予.htm", "申.htm",
                           "貼.htm", "ポ.htm", "ゼ.htm", "ゾ.htm", "ミ.htm"})
    tree.file(std::string("site/") + name, name);
  tree.file("site/d1/〜メモ.htm", "wave dash");
  tree.file("site/d2/～メモ.htm", "fullwidth tilde");
  tree.file("site/ソフトウェア/中身.htm", "inside");
  tree.file("rule.cfg", "[dravix.case]\n\\.HTM$ 0\n");
}

// Byte order of the UTF-8 host names.
const char* const kHostFormUtf8 =
    "binary\n"
    "mkdir d1\n"
    "put d1/〜メモ.htm d1/〜メモ.htm\n"
    "mkdir d2\n"
    "put d2/～メモ.htm d2/～メモ.htm\n"
    "put あ.HTM あ.htm\n"
    "put ア.HTM ア.htm\n"
    "put ス.HTM ス.htm\n"
    "put ゼ.htm ゼ.htm\n"
    "put ソフト.HTM ソフト.htm\n"
    "mkdir ソフトウェア\n"
    "put ソフトウェア/中身.htm ソフトウェア/中身.htm\n"
    "put ゾ.htm ゾ.htm\n"
    "put ポ.htm ポ.htm\n"
    "put ミ.htm ミ.htm\n"
    "put 予.htm 予.htm\n"
    "put 十.htm 十.htm\n"
    "put 申.htm 申.htm\n"
    "put 能.htm 能.htm\n"
    "put 表.htm 表.htm\n"
    "put 貼.htm 貼.htm\n"
    "bye\n";

TEST(Utf8Host, HostFormKeepsTheHostsSpellingOfEveryName) {
  TempTree tree;
  japanese_site(tree);
  const auto r = run_in(tree, kUtf8, {"-R", "-F", "-C", "../rule.cfg"}, {{"DRAVIX_SCRIPT", "host"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kHostFormUtf8);
  EXPECT_EQ(r.err,
            "Searching directory []...\nSearching directory [D1]...\nSearching directory [D2]...\n"
            "Searching directory [ソフト~1]...\n");
}

TEST(Utf8Host, DosFormStaysShiftJisWithWholeCharacters) {
  TempTree tree;
  japanese_site(tree);
  const auto r = run_in(tree, kUtf8, {"-R", "-F", "-C", "../rule.cfg"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The DOS form names directories by their 8.3 names; the alias of
  // ソフトウェア ends on a whole character.
  EXPECT_EQ(r.out, dos(sjis("binary\n"
                            "put D1\\～メモ.HTM D1/～メモ.htm\n"
                            "put D2\\～メモ.HTM D2/～メモ.htm\n"
                            "put あ.htm あ.htm\n"
                            "put ア.htm ア.htm\n"
                            "put ス.htm ス.htm\n"
                            "put ゼ.HTM ゼ.htm\n"
                            "put ソフト.htm ソフト.htm\n"
                            "put ソフト~1\\中身.HTM ソフト~1/中身.htm\n"
                            "put ゾ.HTM ゾ.htm\n"
                            "put ポ.HTM ポ.htm\n"
                            "put ミ.HTM ミ.htm\n"
                            "put 予.HTM 予.htm\n"
                            "put 十.HTM 十.htm\n"
                            "put 申.HTM 申.htm\n"
                            "put 能.HTM 能.htm\n"
                            "put 表.HTM 表.htm\n"
                            "put 貼.HTM 貼.htm\n"
                            "bye\n")));
  // Messages on a UTF-8 stream are UTF-8.
  EXPECT_EQ(r.err, dos("Searching directory []...\nSearching directory [D1]...\nSearching directory [D2]...\n"
                       "Searching directory [ソフト~1]...\n"));
}

TEST(Utf8Host, CLocaleHandsTheBytesOnUnconverted) {
  TempTree tree;
  japanese_site(tree);
  const auto r = run_in(tree, kC, {"-R", "-F", "-C", "../rule.cfg"}, {{"DRAVIX_SCRIPT", "host"}});
  EXPECT_EQ(r.status, 0) << r.err;
  // The UTF-8 bytes are read as Shift_JIS: the last byte of あ (E3 81 82) is
  // a lead byte that takes the dot, so the rule sees no ".HTM"; ア (E3 82 A2)
  // ends on a half-width katakana byte and is lowered.
  for (const char* line : {"put あ.HTM あ.HTM\n", "put ア.HTM ア.htm\n", "put ソフト.HTM ソフト.htm\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  // The 8.3 alias of ソフトウェア ends inside a UTF-8 character.
  EXPECT_NE(r.err.find("Searching directory [\xE3\x82\xBD\xE3\x83~1]...\n"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace dravix
