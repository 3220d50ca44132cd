/*
 * Checks how a command line becomes settings, output text and an end code, first through
 * parse_options alone and then through whole runs on a simulated disk. Both table tests walk rows
 * of arguments and expected results, each row on a new platform, so that no captured text or file
 * carries over. The parser's effect on the settings is compared as one line of text built by
 * changed_settings. Version text holds a build time, so a marker in the row selects a pattern
 * check in place of an exact one.
 */
#include <gtest/gtest.h>

#include "support/sjis_text.h"

#include <regex>
#include <string>
#include <vector>

#include "run/options.h"
#include "support/run_helpers.h"

namespace dravix {
namespace {

using testing::dos;
using testing::run_with;

// Goes to standard output when a letter is illegal, while the line naming that letter goes to
// standard error. dos() gives the text its CR LF line ends.
const std::string kShortUsage = dos(
    "dravix ver.0.05 (C) the dravix developers\n"
    "usage: dravix [-vhfDChIRlFO] [directory_name]\n"
    "option -h for details.\n");

const std::string kEnglishHelp = dos(
    "dravix ver.0.05 (C) the dravix developers\n"
    "usage: dravix [-vhfDChIRlFO] [directory_name]\n"
    "options: \n"
    "-?        this help\n"
    "-v        version\n"
    "-d        next parameter will be directory name\n"
    "-C (file) set config filename\n"
    "-O (file) set output filename\n"
    "-h        .htm to .html\n"
    "-I        index.htm to index.html\n"
    "-R        recursive(?)\n"
    "-l        to lowercase\n"
    "-F        use unix like ftp command\n"
    "-t        use file of base time\n"
    "-T        update file of base time\n"
    "-c        use cd and cdup command to do'nt include\n"
    "          directory name for remote filename\n");

// The Japanese help as the user reads it; the program writes it in Shift_JIS.
const std::string kJapaneseHelpUtf8 = dos(
    "dravix ver.0.05 (C) the dravix developers\n"
    "usage: dravix [-vhfDChIRlFO] [directory_name]\n"
    "options: \n"
    "-?        このヘルプを表示\n"
    "-v        バージョン表示\n"
    "-d (dir)  検索対象ディレクトリ名指定\n"
    "-C (file) 設定ファイル名指定\n"
    "-O (file) 出力先ファイル名指定\n"
    "-h        拡張子 .htm を .html へ\n"
    "-I        index.htm を index.html へ\n"
    "-R        ディレクトリ再帰検索\n"
    "-l        全部小文字化\n"
    "-F        UNIX の ftp ライクな文法\n"
    "-f        TAMSU 氏作 FTP.EXE 用文法\n"
    "-t        時間起点ファイルを使用する\n"
    "-T        時間起点ファイルを更新する\n"
    "-c        リモートファイル名にディレクトリ名を含めず\n"
    "          cd, cdup コマンドを使用\n");

// Stands for the version text in the table; its form is checked by pattern.
const std::string kVersion = "<version>";

// The compile date and time differ from build to build, so only their form can be tested. The day
// is two columns wide and padded with a space, as __DATE__ has it: "Jan  5" fits and "Jan 05" does
// not. regex_match needs the whole output to fit, so extra text before or after it fails too.
bool is_version_text(const std::string& bytes) {
  static const std::regex form(
      "dravix [^\r\n]+\r\n"
      "version:  0\\.05\r\n"
      "compiled: (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) ( [1-9]|[12][0-9]|3[01]) "
      "[0-9]{4} ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]\r\n");
  return std::regex_match(bytes, form);
}


// The settings that differ from the defaults, in record order, as one line.
std::string changed_settings(const Settings& s) {
  // The defaults come from set_defaults and not from numbers written here, so a changed default
  // needs no change in this function.
  Settings d;
  set_defaults(d);
  std::string out;
  auto add = [&out](const std::string& item) { out += (out.empty() ? "" : " ") + item; };
  // A switch put back to its default leaves no trace: "-F" alone gives "dialect=2", "-F" and then
  // "-f" gives an empty line.
  auto flag = [&](const char* name, Flag value, Flag initial) {
    if (value != initial) add(std::string(name) + "=" + std::to_string(value));
  };
  // Text settings count as changed when they are not empty, so a name assigned and then emptied,
  // as by the arguments "a" and "", looks untouched.
  auto text = [&](const char* name, std::string_view value) {
    if (!value.empty()) add(std::string(name) + "=" + std::string(value));
  };
  // The order of these calls is part of the expected strings, since the whole line is compared. A
  // setting without a call here is invisible to the tables.
  flag("htm_to_html", s.htm_to_html, d.htm_to_html);
  flag("index_htm_to_index_html", s.index_htm_to_index_html, d.index_htm_to_index_html);
  flag("all_upper_to_lower", s.all_upper_to_lower, d.all_upper_to_lower);
  text("search_dir", s.search_dir.view());
  text("output_file", s.output_file.view());
  flag("recursive", s.recursive, d.recursive);
  flag("japanese_help", s.japanese_help, d.japanese_help);
  flag("timefile_update", s.timefile_update, d.timefile_update);
  flag("timefile_use", s.timefile_use, d.timefile_use);
  flag("use_cd_cdup", s.use_cd_cdup, d.use_cd_cdup);
  flag("dialect", s.dialect, d.dialect);
  text("config_file", s.config_file.view());
  return out;
}

// One command line and what it should cause. The settings are checked even when parsing ends
// early, because letters before the ending one have already taken effect: "-h", "-?", "-x" leaves
// htm_to_html=1 and does not get as far as the -x.
struct ParseCase {
  std::vector<std::string> args;  // after the program path
  std::string settings;           // as changed_settings shows them
  RunEnd end;
  std::string out;                // standard output
  std::string err;                // standard error
};

const std::string k80(80, 'A');
const std::string k81(81, 'A');
const std::string kTooLongQuote = std::string(32, 'A') + "...";

// The rows copy the strings defined above, so those must stay ahead of the table: such objects in
// one source file are initialised in the order of their definitions, and a string used before its
// turn is not yet built.
const std::vector<ParseCase> kParseCases = {
    {{}, "", kGoOn, "", ""},
    {{"WEB"}, "search_dir=WEB", kGoOn, "", ""},
    {{"a", "b"}, "search_dir=b", kGoOn, "", ""},
    {{"-d", "a", "b"}, "search_dir=b", kGoOn, "", ""},
    {{"a", ""}, "", kGoOn, "", ""},
    // A pending letter takes the next argument whole, dash and all.
    {{"-d", "-R"}, "search_dir=-R", kGoOn, "", ""},
    {{"-O", "-x"}, "output_file=-x", kGoOn, "", ""},
    {{"-C", "-?"}, "config_file=-?", kGoOn, "", ""},
    {{"-dR", "x"}, "search_dir=x recursive=1", kGoOn, "", ""},
    {{"-C", "DRAVIX.CFG"}, "config_file=DRAVIX.CFG", kGoOn, "", ""},
    {{"-O", "OUT.TXT", "WEB"}, "search_dir=WEB output_file=OUT.TXT", kGoOn, "", ""},
    // A later letter overrides a pending one.
    {{"-CO", "name"}, "output_file=name", kGoOn, "", ""},
    {{"-Od", "name"}, "search_dir=name", kGoOn, "", ""},
    {{"-C", "-O", "x"}, "search_dir=x config_file=-O", kGoOn, "", ""},
    // A pending letter at the end is dropped.
    {{"-C"}, "", kGoOn, "", ""},
    {{"WEB", "-O"}, "search_dir=WEB", kGoOn, "", ""},
    {{"-d"}, "", kGoOn, "", ""},
    {{"-"}, "", kGoOn, "", ""},
    {{"-", "x"}, "search_dir=x", kGoOn, "", ""},
    {{"-hIlRjTtc"},
     "htm_to_html=1 index_htm_to_index_html=1 all_upper_to_lower=1 recursive=1 japanese_help=1 "
     "timefile_update=1 timefile_use=1 use_cd_cdup=1",
     kGoOn, "", ""},
    {{"-F"}, "dialect=2", kGoOn, "", ""},
    {{"-F", "-f"}, "", kGoOn, "", ""},
    {{"-f", "-F"}, "dialect=2", kGoOn, "", ""},
    {{"-fF"}, "dialect=2", kGoOn, "", ""},
    // Help, version, illegal letters.
    {{"-?"}, "", kExitHelp, kEnglishHelp, ""},
    {{"-?", "-j"}, "", kExitHelp, kEnglishHelp, ""},
    {{"-h", "-?", "-x"}, "htm_to_html=1", kExitHelp, kEnglishHelp, ""},
    {{"-v"}, "", kExitHelp, kVersion, ""},
    {{"-V", "-?"}, "", kExitHelp, kVersion, ""},
    {{"-hv"}, "htm_to_html=1", kExitHelp, kVersion, ""},
    {{"-D"}, "", kExitIllegal, kShortUsage, dos("Illegal option: -D\n")},
    {{"-r"}, "", kExitIllegal, kShortUsage, dos("Illegal option: -r\n")},
    {{"-H"}, "", kExitIllegal, kShortUsage, dos("Illegal option: -H\n")},
    {{"-x?"}, "", kExitIllegal, kShortUsage, dos("Illegal option: -x\n")},
    {{"-Rx", "WEB"}, "recursive=1", kExitIllegal, kShortUsage, dos("Illegal option: -x\n")},
    {{"--"}, "", kExitIllegal, kShortUsage, dos("Illegal option: --\n")},
    // The names hold 80 bytes; a longer argument is refused, never cut.
    {{k80}, "search_dir=" + k80, kGoOn, "", ""},
    {{"-O", k80}, "output_file=" + k80, kGoOn, "", ""},
    {{k81}, "", kExitIllegal, "",
     dos("dravix: directory argument longer than 80 bytes: " + kTooLongQuote + "\n")},
    {{"-d", k81}, "", kExitIllegal, "", dos("dravix: -d: argument longer than 80 bytes: " + kTooLongQuote + "\n")},
    {{"-O", k81}, "", kExitIllegal, "", dos("dravix: -O: argument longer than 80 bytes: " + kTooLongQuote + "\n")},
    {{"-C", k81, "-?"}, "", kExitIllegal, "",
     dos("dravix: -C: argument longer than 80 bytes: " + kTooLongQuote + "\n")},
    {{"WEB", k81}, "search_dir=WEB", kExitIllegal, "",
     dos("dravix: directory argument longer than 80 bytes: " + kTooLongQuote + "\n")},
};

// Labels a row in failure messages. Arguments over 12 bytes are cut so that the 80-byte ones do
// not flood the output, and the brackets make an empty argument visible as [].
std::string show(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) out += "[" + (a.size() > 12 ? a.substr(0, 12) + "..." : a) + "]";
  return out;
}

TEST(ParseOptions, Table) {
  for (const auto& c : kParseCases) {
    SCOPED_TRACE(show(c.args));
    SimulatedPlatform p;
    RunContext ctx(p);
    set_defaults(ctx.settings);
    // The parser expects the program path first; the rows leave it out.
    Arguments args{"C:\\DRAVIX.EXE"};
    for (const auto& a : c.args) args.emplace_back(a);
    EXPECT_EQ(parse_options(ctx, args), c.end);
    EXPECT_EQ(changed_settings(ctx.settings), c.settings);
    if (c.out == kVersion) {
      EXPECT_TRUE(is_version_text(p.stdout_bytes())) << p.stdout_bytes();
    } else {
      EXPECT_EQ(p.stdout_bytes(), c.out);
    }
    EXPECT_EQ(p.stderr_bytes(), c.err);
  }
}

// -j has to be met before -? to matter, which is why the table's "-?", "-j" row gets English. The
// rows put the two letters in separate arguments, in one argument and among other switches, since
// the setting carries over from one argument to the next.
TEST(ParseOptions, JapaneseHelpWhenAskedForFirst) {
  const std::vector<std::vector<std::string>> cases = {{"-j", "-?"}, {"-j?"}, {"-Rj", "-F?"}};
  for (const auto& argv : cases) {
    SCOPED_TRACE(show(argv));
    SimulatedPlatform p;
    RunContext ctx(p);
    set_defaults(ctx.settings);
    Arguments args{"C:\\DRAVIX.EXE"};
    for (const auto& a : argv) args.emplace_back(a);
    EXPECT_EQ(parse_options(ctx, args), kExitHelp);
    EXPECT_EQ(testing::sjis_to_utf8(p.stdout_bytes()), kJapaneseHelpUtf8);
    EXPECT_EQ(p.stderr_bytes(), "");
  }
}

TEST(ParseOptions, JapaneseHelpBytes) {
  // Spot check of the stored bytes themselves: "表" ends in 0x5C, the byte a
  // careless escape or path conversion would break.
  SimulatedPlatform p;
  RunContext ctx(p);
  set_defaults(ctx.settings);
  EXPECT_EQ(parse_options(ctx, {"C:\\DRAVIX.EXE", "-j?"}), kExitHelp);
  EXPECT_NE(p.stdout_bytes().find("-?        \x82\xb1\x82\xcc\x83\x77\x83\x8b\x83\x76\x82\xf0\x95\x5c\x8e\xa6\r\n"),
            std::string::npos);
}

TEST(ParseOptions, PendingLetterEndsWithTheCall) {
  SimulatedPlatform p;
  RunContext ctx(p);
  set_defaults(ctx.settings);
  // This -O has no argument to take. Were it remembered in the context, the x of the next call
  // would become output_file and not search_dir.
  EXPECT_EQ(parse_options(ctx, {"C:\\DRAVIX.EXE", "-O"}), kGoOn);
  EXPECT_EQ(parse_options(ctx, {"C:\\DRAVIX.EXE", "x"}), kGoOn);
  EXPECT_EQ(changed_settings(ctx.settings), "search_dir=x");
}

// The same arguments are parsed twice with settings changed in between. Only letters that are
// present write anything: -t puts timefile_use back from 3 to 1 and WEB replaces ELSEWHERE, but
// htm_to_html stays 2 because no argument touches it.
TEST(ParseOptions, SecondPassOverridesTheFileButSwitchesNothingOff) {
  SimulatedPlatform p;
  RunContext ctx(p);
  set_defaults(ctx.settings);
  const Arguments args{"C:\\DRAVIX.EXE", "-t", "-O", "OUT.TXT", "WEB"};
  ASSERT_EQ(parse_options(ctx, args), kGoOn);
  // What a configuration file could have set in between.
  ctx.settings.timefile_use = 3;
  ctx.settings.htm_to_html = 2;
  ASSERT_TRUE(ctx.settings.search_dir.assign("ELSEWHERE"));
  ASSERT_EQ(parse_options(ctx, args), kGoOn);
  EXPECT_EQ(changed_settings(ctx.settings), "htm_to_html=2 search_dir=WEB output_file=OUT.TXT timefile_use=1");
}

TEST(ParseOptions, RefusedArgumentQuotesWholeCharactersAndNoControlBytes) {
  // 31 bytes of 'A', then a double-byte character that would cross the
  // 32-byte quote, and control bytes later that never reach the message.
  const std::string arg = std::string(31, 'A') + "\x83\x41" + std::string(50, 'B') + "\x1b[2J";
  SimulatedPlatform p;
  RunContext ctx(p);
  set_defaults(ctx.settings);
  EXPECT_EQ(parse_options(ctx, {"C:\\DRAVIX.EXE", "-O", arg}), kExitIllegal);
  // Byte 32 is the lead byte 83 of the pair, so the quote stops one byte short, at 31. The
  // argument is 31 + 2 + 50 + 4 = 87 bytes long, past the limit of 80.
  EXPECT_EQ(p.stderr_bytes(), dos("dravix: -O: argument longer than 80 bytes: " + std::string(31, 'A') + "...\n"));

  // Here the control byte falls inside the quote and is replaced by a question mark, which counts
  // as one of the 32 bytes: four for ?[2J and 28 for the Cs.
  const std::string ctl = "\x1b[2J" + std::string(90, 'C');
  SimulatedPlatform q;
  RunContext ctx2(q);
  set_defaults(ctx2.settings);
  EXPECT_EQ(parse_options(ctx2, {"C:\\DRAVIX.EXE", ctl}), kExitIllegal);
  EXPECT_EQ(q.stderr_bytes(),
            dos("dravix: directory argument longer than 80 bytes: ?[2J" + std::string(28, 'C') + "...\n"));
  // A refused name is not stored, not even its first 80 bytes.
  EXPECT_TRUE(ctx2.settings.search_dir.empty());
}

// Whole runs: what the options make of the script, and that an early end
// leaves its text on standard output and touches nothing else.
struct RunCase {
  std::vector<std::string> args;
  int status;
  std::string out;       // standard output
  std::string err;       // standard error
  std::string out_file;  // contents of OUT.TXT afterwards; "-" for none
};

// A whole run walks the empty current directory.
const std::string kWalked = dos("Searching directory []...\n");

// There are no files to upload, so a script is just its opening and closing lines, enough to show
// the dialect and where the script went. Progress goes to standard error and so does not mix with
// a script on standard output. In the rows that end early OUT.TXT must not exist, even where -O
// came first: the file is not created while arguments are still being read.
const std::vector<RunCase> kRunCases = {
    {{}, 0, dos("TYPE I\nQUIT\n"), kWalked, "-"},
    {{"-F"}, 0, dos("binary\nbye\n"), kWalked, "-"},
    {{"-F", "-f"}, 0, dos("TYPE I\nQUIT\n"), kWalked, "-"},
    {{"-f", "-F"}, 0, dos("binary\nbye\n"), kWalked, "-"},
    {{"-O", "OUT.TXT"}, 0, "", kWalked, dos("TYPE I\nQUIT\n")},
    {{"-FO", "OUT.TXT"}, 0, "", kWalked, dos("binary\nbye\n")},
    {{"-O", "OUT.TXT", "-O"}, 0, "", kWalked, dos("TYPE I\nQUIT\n")},
    {{"-?"}, kExitHelp, kEnglishHelp, "", "-"},
    {{"-O", "OUT.TXT", "-?"}, kExitHelp, kEnglishHelp, "", "-"},
    {{"-O", "OUT.TXT", "-C", "DRAVIX.CFG", "-v"}, kExitHelp, kVersion, "", "-"},
    {{"-O", "OUT.TXT", "-D"}, kExitIllegal, kShortUsage, dos("Illegal option: -D\n"), "-"},
    {{"-O", "OUT.TXT", k81}, kExitIllegal, "",
     dos("dravix: directory argument longer than 80 bytes: " + kTooLongQuote + "\n"), "-"},
};

TEST(OptionsRun, Table) {
  for (const auto& c : kRunCases) {
    SCOPED_TRACE(show(c.args));
    SimulatedPlatform p;
    EXPECT_EQ(run_with(p, c.args), c.status);
    if (c.out == kVersion) {
      EXPECT_TRUE(is_version_text(p.stdout_bytes())) << p.stdout_bytes();
    } else {
      EXPECT_EQ(p.stdout_bytes(), c.out);
    }
    EXPECT_EQ(p.stderr_bytes(), c.err);
    // "-" stands for a missing file, so that an empty OUT.TXT, which gives "", is still told apart
    // from none.
    EXPECT_EQ(p.contents("C:\\OUT.TXT").value_or("-"), c.out_file);
  }
}

// Both runs share one disk. Each adds its own opening and closing lines behind what is there, so
// one file can end up with scripts in two dialects.
TEST(OptionsRun, OutputFileIsAppendedTo) {
  SimulatedPlatform p;
  p.add_file("C:\\OUT.TXT", "old\r\n");
  EXPECT_EQ(run_with(p, {"-O", "OUT.TXT"}), 0);
  EXPECT_EQ(run_with(p, {"-F", "-O", "OUT.TXT"}), 0);
  EXPECT_EQ(p.contents("C:\\OUT.TXT"), dos("old\nTYPE I\nQUIT\nbinary\nbye\n"));
  EXPECT_EQ(p.stdout_bytes(), "");
}

TEST(OptionsRun, EarlyEndLeavesAnExistingOutputFileAlone) {
  SimulatedPlatform p;
  p.add_file("C:\\OUT.TXT", "old\r\n");
  EXPECT_EQ(run_with(p, {"-O", "OUT.TXT", "-j?"}), kExitHelp);
  EXPECT_EQ(p.contents("C:\\OUT.TXT"), "old\r\n");
  EXPECT_EQ(testing::sjis_to_utf8(p.stdout_bytes()), kJapaneseHelpUtf8);
}

}  // namespace
}  // namespace dravix
