/*
 * Checks how one line of the generic section becomes a setting: how numbers and texts are read,
 * which values are refused, and what is written to standard error. Most tests use the fixture's
 * ctx, either through read(), which takes whole file contents and so gives real line numbers, or
 * through apply_line(), which takes a single line without a header. Settings and error output pile
 * up in ctx over a test, so the order of the lines matters. Tables of refused values therefore
 * build a new disk and run for each case.
 */
#include <string>

#include "config/config.h"
#include "config_fixture.h"

namespace dravix {
namespace {

using testing::apply_line;
using testing::ConfigTest;
using testing::dos;

// " が長すぎます（最大 " and " byte）\n"
std::string too_long(std::string_view line, std::string_view key, unsigned limit) {
  // The text is in stored Shift-JIS bytes, since err() returns what was written without decoding
  // it. `line` is the number quoted in the message, which counts pieces of at most 255 bytes and
  // not lines of the file.
  return "C:\\DRAVIX.CFG (" + std::string(line) + "): " + std::string(key) +
         " \x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x69\x8d\xc5\x91\xe5 " + std::to_string(limit) +
         " byte\x81\x6a\r\n";
}

TEST(SetNumberKey, Values) {
  struct Case {
    std::string value;
    std::int16_t expected;
  };
  // The prefix picks the base: $ or 0x for hexadecimal, a leading 0 for octal. Reading stops at
  // the first character that is no digit of that base, so "1x" gives 1 and "08" gives 0. The low
  // 16 bits are kept as a signed number: 32768 is 0x8000 and becomes -32768, 65536 is 0x10000 and
  // becomes 0.
  const Case cases[] = {
      {"1", 1},        {"$1", 1},          {"0x1", 1},      {"01", 1},     {"$10", 16},
      {"0x10", 16},    {"0X10", 16},       {"010", 8},      {"65536", 0},  {"$10000", 0},
      {"-1", -1},      {"1x", 1},          {"yes", 0},      {"", 0},       {"+7", 7},
      {"08", 0},       {"$ff", 255},       {"$FFFF", -1},   {"0x", 0},     {"$", 0},
      {"32767", 32767}, {"32768", -32768}, {"-0x10", -16},  {"$0x10", 16}, {"\t 5", 5},
      // Beyond 32 bits the number is held at the end of the signed 32-bit
      // range: 0x7FFFFFFF keeps 0xFFFF (-1), -0x80000000 keeps 0.
      {"2147483647", -1}, {"2147483648", -1}, {"99999999999999999999999", -1},
      {"-2147483648", 0}, {"-2147483649", 0}, {"-99999999999999999999999", 0},
      {"$123456789abcdef", -1}, {"4294967297", -1},
  };
  for (const auto& c : cases) {
    // Starts at a value that no case expects, so a result of 0 shows that the setting was written
    // and not merely left alone.
    std::int16_t setting = 12345;
    EXPECT_TRUE(set_number_key("use_vfat", "use_vfat", setting, c.value));
    EXPECT_EQ(setting, c.expected) << c.value;
  }
  // A key in other letter case does not match: the call returns false and the setting keeps its
  // value.
  std::int16_t untouched = 3;
  EXPECT_FALSE(set_number_key("use_vfat", "USE_VFAT", untouched, "1"));
  EXPECT_EQ(untouched, 3);
}

TEST_F(ConfigTest, EveryKeyReachesItsSetting) {
  // Each number is given to one key only, so a value that lands in the wrong field fails the test.
  read("[dravix.generic]\r\n"
       "htm_to_html 1\r\n"
       "index.htm_to_index.html 2\r\n"
       "use_vfat 0\r\n"
       "all_upper_to_lower 3\r\n"
       "timefile.use 4\r\n"
       "timefile.update 5\r\n"
       "use.dravix.case 6\r\n"
       "use_cd_cdup 7\r\n"
       "long_dir_names 8\r\n"
       "make_remote_dirs 9\r\n"
       "file.transmap MAP.TXT\r\n"
       "timefile.file STAMP.___\r\n"
       "dot_names ^\\.env$\r\n"
       "startremotedir /www/site\r\n");
  const Settings& s = ctx.settings;
  EXPECT_EQ(s.htm_to_html, 1);
  EXPECT_EQ(s.index_htm_to_index_html, 2);
  EXPECT_EQ(s.use_vfat, 0);
  EXPECT_EQ(s.all_upper_to_lower, 3);
  EXPECT_EQ(s.timefile_use, 4);
  EXPECT_EQ(s.timefile_update, 5);
  EXPECT_EQ(s.use_case_section, 6);
  EXPECT_EQ(s.use_cd_cdup, 7);
  EXPECT_EQ(s.long_dir_names, 8);
  EXPECT_EQ(s.make_remote_dirs, 9);
  EXPECT_EQ(s.file_transmap, "MAP.TXT");
  EXPECT_EQ(s.timefile_file, "STAMP.___");
  EXPECT_EQ(s.dot_names, "^\\.env$");
  EXPECT_EQ(s.start_remote_dir, "/www/site");
  EXPECT_EQ(err(), "");
}

TEST_F(ConfigTest, KeyAlone) {
  // Values other than empty or 0 are set first, so that clearing a setting can be told from
  // leaving it. A key alone gives 0 for a number and empty text for a name, but startremotedir
  // keeps its former value, even when "" is written out.
  ctx.settings.htm_to_html = 1;
  static_cast<void>(ctx.settings.file_transmap.assign("OLD"));
  ctx.settings.start_remote_dir = "keep";
  apply_line(ctx, "htm_to_html");
  apply_line(ctx, "timefile.file");
  apply_line(ctx, "file.transmap");
  apply_line(ctx, "startremotedir");
  apply_line(ctx, "startremotedir \"\"");
  apply_line(ctx, "dot_names");
  EXPECT_EQ(ctx.settings.htm_to_html, 0);
  EXPECT_EQ(ctx.settings.dot_names, "");
  EXPECT_EQ(ctx.settings.timefile_file, "");
  EXPECT_EQ(ctx.settings.file_transmap, "");
  EXPECT_EQ(ctx.settings.start_remote_dir, "keep");
}

TEST_F(ConfigTest, CommentsAndQuotes) {
  // The semicolon needs a blank before it to leave the 1 readable: joined to the value, the
  // setting is 0 afterwards.
  apply_line(ctx, "timefile.use 1;x");
  EXPECT_EQ(ctx.settings.timefile_use, 0);
  apply_line(ctx, "timefile.use 1 ;x");
  EXPECT_EQ(ctx.settings.timefile_use, 1);
  // Inside quotes a semicolon is part of the text, and what follows the closing quote is dropped.
  // Single quotes work the same way, and the key itself may be quoted.
  apply_line(ctx, "startremotedir \"my site; 2\" ignored");
  EXPECT_EQ(ctx.settings.start_remote_dir, "my site; 2");
  apply_line(ctx, "startremotedir 'b c'");
  EXPECT_EQ(ctx.settings.start_remote_dir, "b c");
  apply_line(ctx, "\"htm_to_html\" \"1\"");
  EXPECT_EQ(ctx.settings.htm_to_html, 1);
}

TEST_F(ConfigTest, KeysAreCaseSensitiveAndUnknownKeysSilent) {
  apply_line(ctx, "HTM_TO_HTML 1");
  apply_line(ctx, "no_such_key 1");
  apply_line(ctx, "Startremotedir x");
  EXPECT_EQ(ctx.settings.htm_to_html, 0);
  EXPECT_EQ(ctx.settings.start_remote_dir, "");
  EXPECT_EQ(err(), "");
}

TEST_F(ConfigTest, TheLaterLineWins) {
  read("[dravix.generic]\r\nstartremotedir a\r\nuse_cd_cdup 1\r\nstartremotedir b\r\nuse_cd_cdup 0\r\n");
  EXPECT_EQ(ctx.settings.start_remote_dir, "b");
  EXPECT_EQ(ctx.settings.use_cd_cdup, 0);
}

TEST_F(ConfigTest, TextLimits) {
  const std::string t13 = "ABCDEFGH.IJKL";
  const std::string t14 = t13 + "M";
  read("[dravix.generic]\r\n"
       "timefile.file " + t13 + "\r\n"
       "timefile.file " + t14 + "\r\n"
       "file.transmap " + std::string(80, 'm') + "\r\n"
       "file.transmap " + std::string(81, 'n') + "\r\n"
       "startremotedir " + std::string(240, 'r') + "\r\n"
       "dot_names " + std::string(81, 'd') + "\r\n");
  EXPECT_EQ(ctx.settings.timefile_file, t13);
  EXPECT_EQ(ctx.settings.dot_names, kDefaultDotNames);
  EXPECT_EQ(ctx.settings.file_transmap, std::string(80, 'm'));
  EXPECT_EQ(ctx.settings.start_remote_dir, std::string(240, 'r'));
  // The dot_names line is the seventh of the file but is reported as 8. The startremotedir line
  // before it has 15 + 240 = 255 bytes, which fills one piece exactly, so its line end is counted
  // as a piece of its own.
  EXPECT_EQ(err(), too_long("3", "timefile.file", 13) + too_long("5", "file.transmap", 80) +
                       too_long("8", "dot_names", 80));
}

TEST_F(ConfigTest, SetTextKeyResults) {
  FixedText<kTimefileCapacity> dest;
  ASSERT_TRUE(dest.assign("OLD"));
  ConfigReader reader{ctx};
  // The result is 1 only when the text was stored. Both another key, even one that differs by a
  // single added letter, and a text over the limit give 0, and the destination keeps what it held.
  EXPECT_EQ(set_text_key(reader, "timefile.file", "timefile.filex", dest, "NEW", 13), 0);
  EXPECT_EQ(set_text_key(reader, "timefile.file", "timefile.file", dest, "NEW", 13), 1);
  EXPECT_EQ(dest, "NEW");
  EXPECT_EQ(set_text_key(reader, "timefile.file", "timefile.file", dest, "ABCDEFGH.IJKLM", 13), 0);
  EXPECT_EQ(dest, "NEW");
}

TEST_F(ConfigTest, UploadRecordKeys) {
  read("[dravix.generic]\r\n"
       "upload_record DRAVIX.REC\r\n"
       "delete_removed 2\r\n");
  EXPECT_EQ(ctx.settings.upload_record, "DRAVIX.REC");
  EXPECT_EQ(ctx.settings.delete_removed, 2);
  EXPECT_EQ(err(), "");
  EXPECT_FALSE(ctx.incomplete);

  // A long name is a name too; the key alone switches the record off.
  apply_line(ctx, "upload_record \"site record.txt\"");
  EXPECT_EQ(ctx.settings.upload_record, "site record.txt");
  apply_line(ctx, "upload_record");
  EXPECT_EQ(ctx.settings.upload_record, "");
  apply_line(ctx, "delete_removed");
  EXPECT_EQ(ctx.settings.delete_removed, 0);
  EXPECT_FALSE(ctx.incomplete);
}

TEST_F(ConfigTest, UploadRecordValuesRefused) {
  // A record elsewhere than in the top directory, or one whose name does not
  // fit, is not the record the run looks for: the former name stays, and the
  // run is not the one asked for.
  struct Case {
    std::string value;
    std::string message;
  };
  const std::string not_a_name =
      "C:\\DRAVIX.CFG (3): upload_record: a file name without a directory part is needed; the line is not used.\r\n";
  // A backslash, a slash and a drive colon each count as a directory part. The last case has a
  // plain name that is one byte over the limit and gets the length message instead.
  const Case cases[] = {
      {"..\\SITE.REC", not_a_name},
      {"DATA/SITE.REC", not_a_name},
      {"A:SITE.REC", not_a_name},
      {std::string(81, 'r'), too_long("3", "upload_record", 80)},
  };
  for (const auto& c : cases) {
    // A new run for each case, because `incomplete` and the error output would otherwise carry
    // over from the case before.
    SimulatedPlatform disk;
    RunContext run{disk};
    set_defaults(run.settings);
    ASSERT_TRUE(run.settings.config_file.assign("C:\\DRAVIX.CFG"));
    BytesLineSource source("[dravix.generic]\r\nupload_record OLD.REC\r\nupload_record " + c.value + "\r\n");
    read_config_lines(run, source);
    disk.standard_error().flush();
    EXPECT_EQ(run.settings.upload_record, "OLD.REC") << c.value;
    EXPECT_EQ(disk.stderr_bytes(), c.message) << c.value;
    EXPECT_TRUE(run.incomplete) << c.value;
  }
  // 80 bytes fit; a second byte 0x5C in a double-byte name is no separator.
  apply_line(ctx, "upload_record " + std::string(80, 'r'));
  EXPECT_EQ(ctx.settings.upload_record, std::string(80, 'r'));
  apply_line(ctx, "upload_record \x95\x5c.REC");  // 表.REC
  EXPECT_EQ(ctx.settings.upload_record, "\x95\x5c.REC");
  EXPECT_EQ(err(), "");
  EXPECT_FALSE(ctx.incomplete);
}

TEST_F(ConfigTest, DeleteRemovedIsANumber) {
  // No range is checked here, so -1 is stored as it stands. The cases share one ctx: "yes" comes
  // after a 2, which shows that text without digits writes 0.
  const std::pair<const char*, std::int16_t> cases[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"$2", 2}, {"yes", 0}, {"-1", -1}};
  for (const auto& [value, expected] : cases) {
    apply_line(ctx, std::string("delete_removed ") + value);
    EXPECT_EQ(ctx.settings.delete_removed, expected) << value;
  }
}


// How many uploads at once: 1 to 64; any other value ends the run, and the
// setting keeps what it held.
TEST_F(ConfigTest, UploadsAtOnceTakeOneToSixtyFour) {
  struct Case {
    std::string line;
    std::int16_t parallel;
    std::int16_t sftp_parts;
    bool refused;
  };
  const std::string refused = " is not a number of uploads at once (1 to 64).\r\n";
  // A refused line leaves both settings at their initial values, 8 and 1. $40 is hexadecimal for
  // 64, the highest value taken. "yes" and the key alone hold no number and are refused like 0.
  const Case cases[] = {
      {"parallel 1", 1, 1, false},     {"parallel 16", 16, 1, false}, {"parallel $40", 64, 1, false},
      {"sftp_parts 4", 8, 4, false},   {"parallel 0", 8, 1, true},    {"parallel 65", 8, 1, true},
      {"parallel -2", 8, 1, true},     {"parallel yes", 8, 1, true},  {"parallel", 8, 1, true},
      {"sftp_parts 0", 8, 1, true},    {"sftp_parts 65536", 8, 1, true},
  };
  for (const auto& c : cases) {
    SimulatedPlatform disk;
    RunContext run{disk};
    set_defaults(run.settings);
    ASSERT_TRUE(run.settings.config_file.assign("C:\\DRAVIX.CFG"));
    BytesLineSource source("[dravix.generic]\r\n" + c.line + "\r\n");
    // The reader is made here, and not inside read_config_lines, because the test has to look at
    // its `refused` flag afterwards.
    ConfigReader reader{run};
    read_generic_section(reader, source);
    disk.standard_error().flush();
    EXPECT_EQ(run.settings.parallel, c.parallel) << c.line;
    EXPECT_EQ(run.settings.sftp_parts, c.sftp_parts) << c.line;
    EXPECT_EQ(reader.refused, c.refused) << c.line;
    if (c.refused) {
      // The expected message is built from the line itself: "parallel 65" splits into the key
      // parallel and the value 65. For a key alone find() gives npos, so the key is the whole line
      // and the value is quoted as "".
      const std::string key = c.line.substr(0, c.line.find(' '));
      const std::string value = c.line.find(' ') == std::string::npos ? "" : c.line.substr(c.line.find(' ') + 1);
      EXPECT_EQ(disk.stderr_bytes(), "C:\\DRAVIX.CFG (2): " + key + ": \"" + value + "\"" + refused) << c.line;
    } else {
      EXPECT_EQ(disk.stderr_bytes(), "") << c.line;
    }
  }
}

}  // namespace
}  // namespace dravix
