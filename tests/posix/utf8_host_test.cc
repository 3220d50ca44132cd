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

// A configuration file in UTF-8 or in Shift_JIS reads the same under a UTF-8
// locale: its Japanese pattern matches the UTF-8 name, its start directory
// reaches the script, and its line numbers are the file's.
TEST(Utf8Host, ConfigurationFileInEitherEncoding) {
  const std::string config =
      "[dravix.generic]\nstartremotedir 公開\n[dravix.case]\n; 中身だけ小文字に\n中身 0\nない\n";
  for (const bool utf8_file : {true, false}) {
    SCOPED_TRACE(utf8_file ? "UTF-8 file" : "Shift_JIS file");
    TempTree tree;
    tree.file("site/中身.TXT");
    tree.file("site/外.TXT");
    tree.file("j.cfg", utf8_file ? config : sjis(config));
    const auto r = run_in(tree, kUtf8, {"-F", "-C", "../j.cfg"}, {{"DRAVIX_SCRIPT", "host"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "binary\ncd 公開\nput 中身.TXT 中身.txt\nput 外.TXT 外.TXT\nbye\n");
    // That message has no line end of its own.
    EXPECT_EQ(r.err, "../j.cfg: 6: 1 か 0 が必要ですSearching directory []...\n");
  }
}

// The directory argument, -d, -O, -C and DRAVIX arrive in Shift_JIS.
TEST(Utf8Host, ArgumentsAndEnvironmentAreConverted) {
  TempTree tree;
  tree.file("site/ソフト/表.htm");
  tree.file("設定.cfg", "[dravix.generic]\nstartremotedir 公開\n");
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
  };
  const std::vector<Case> cases = {
      {{"-F", "-C", "../設定.cfg", "ソフト"}, {}},
      {{"-F", "-d", "ソフト"}, {{"DRAVIX", "../設定.cfg"}}},
  };
  for (const auto& c : cases) {
    auto env = c.env;
    env["DRAVIX_SCRIPT"] = "host";
    const auto r = run_in(tree, kUtf8, c.args, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "binary\ncd 公開\nmkdir ソフト\nput ソフト/表.htm ソフト/表.htm\nbye\n");
    EXPECT_EQ(r.err, "Searching directory [ソフト]...\n");
  }
  // -O names a host file with a Japanese name; a DOS-form script in it is
  // Shift_JIS.
  const auto r = run_in(tree, kUtf8, {"-F", "-O", "../出力.ftp", "ソフト"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(tree.read("出力.ftp"), dos(sjis("binary\nput ソフト\\表.HTM ソフト/表.htm\nbye\n")));
}

// The Japanese help and a Japanese message are UTF-8 on a UTF-8 terminal and
// Shift_JIS under the C locale.
TEST(Utf8Host, JapaneseTextFollowsTheLocale) {
  TempTree tree;
  tree.dir("site");
  const auto utf8 = run_in(tree, kUtf8, {"-j", "-?"});
  const auto c = run_in(tree, kC, {"-j", "-?"});
  EXPECT_NE(utf8.out.find("-?        このヘルプを表示\r\n"), std::string::npos) << utf8.out;
  EXPECT_EQ(utf8.out, testing::sjis_to_utf8(c.out));
  EXPECT_NE(c.out, utf8.out);
  const auto missing = run_in(tree, kUtf8, {"-C", "ない.cfg"});
  EXPECT_EQ(missing.err, "dravix: ない.cfg: ファイルが開けない\r\nSearching directory []...\r\n");
  const auto missing_c = run_in(tree, kC, {"-C", "ない.cfg"});
  EXPECT_EQ(missing_c.err, "dravix: ない.cfg: " + sjis("ファイルが開けない") + "\r\nSearching directory []...\r\n");
}

// A name without a code page 932 form keeps its host bytes: uploaded under
// its own name in the host form, its bytes seen as Shift_JIS in the DOS form.
TEST(Utf8Host, NameWithoutCodePage932FormKeepsItsBytes) {
  TempTree tree;
  tree.file("site/café.html");
  tree.file("site/\xF0\x9F\x98\x80.htm");  // an emoji
  const auto host = run_in(tree, kUtf8, {"-F", "-h"}, {{"DRAVIX_SCRIPT", "host"}});
  EXPECT_EQ(host.status, 0) << host.err;
  EXPECT_EQ(host.out, "binary\nput café.html café.html\nput \xF0\x9F\x98\x80.htm \xF0\x9F\x98\x80.html\nbye\n");
  const auto dos_form = run_in(tree, kUtf8, {"-F", "-h"});
  EXPECT_EQ(dos_form.status, 0) << dos_form.err;
  EXPECT_NE(dos_form.out.find(" caf\xC3\xA9.html\r\n"), std::string::npos) << dos_form.out;
}

// 〜 and ～ in one directory share one Shift_JIS name: the DOS form uploads
// both under it and says so; the host form keeps them apart.
TEST(Utf8Host, LookAlikesInOneDirectory) {
  TempTree tree;
  tree.file("site/〜/a.txt", "1");
  tree.file("site/～/b.txt", "2");
  tree.file("site/〜.txt", "3");
  tree.file("site/～.txt", "4");
  const auto host = run_in(tree, kUtf8, {"-R", "-F"}, {{"DRAVIX_SCRIPT", "host"}});
  EXPECT_EQ(host.status, 0) << host.err;
  EXPECT_EQ(host.out,
            "binary\nmkdir 〜\nput 〜/a.txt 〜/a.txt\nput 〜.txt 〜.txt\n"
            "mkdir ～\nput ～/b.txt ～/b.txt\nput ～.txt ～.txt\nbye\n");
  const auto dos_form = run_in(tree, kUtf8, {"-R", "-F"});
  EXPECT_EQ(dos_form.status, 2);
  EXPECT_NE(dos_form.err.find("are both uploaded as ～.txt"), std::string::npos) << dos_form.err;
}

// Without the long-name driver the remote names are 8.3 aliases; an alias
// keeps the host's spelling of the characters it takes from the name.
TEST(Utf8Host, AliasesKeepTheHostsSpelling) {
  TempTree tree;
  tree.file("site/〜メモ.htm");
  tree.file("site/～メモ.htm");
  tree.file("site/ソフトウェア/説明 書.htm");
  const auto r = run_in(tree, kUtf8, {"-R", "-F"}, {{"DRAVIX_SCRIPT", "host"}, {"DRAVIX_VFATBIOS", "off"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "binary\nput 〜メモ.htm 〜メモ.HTM\nmkdir ソフト~1\n"
            "put \"ソフトウェア/説明 書.htm\" ソフト~1/説明書~1.HTM\nput ～メモ.htm ～メモ~1.HTM\nbye\n");
}

}  // namespace
}  // namespace dravix
