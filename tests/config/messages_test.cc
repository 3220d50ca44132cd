#include "support/sjis_text.h"

#include <string>

#include "config/config.h"
#include "config_fixture.h"

namespace dravix {
namespace {

using testing::ConfigTest;


// Every Japanese message of the configuration reader, as the program writes
// it, decoded and compared with its text.
TEST_F(ConfigTest, JapaneseMessagesDecode) {
  read("[dravix.generic]\r\n"
       "timefile.file ABCDEFGH.IJKLM\r\n"
       "[dravix.case]\r\n" +
       std::string(81, 'x') + " 0\r\n"
       "ALONE\r\n");
  for (int i = 0; i < 53; ++i) {
    LineBuffer line = "R 0";
    ConfigReader reader{ctx};
    add_case_rule_line(reader, line);
  }
  static_cast<void>(ctx.settings.config_file.assign("C:\\MISSING.CFG"));
  read_config(ctx);
  EXPECT_TRUE(ctx.incomplete);

  EXPECT_EQ(testing::sjis_to_utf8(err()),
            "C:\\DRAVIX.CFG (2): timefile.file が長すぎます（最大 13 byte）\r\n"
            "C:\\DRAVIX.CFG: 4行: フィルタファイル名が長すぎます"
            "C:\\DRAVIX.CFG: 5: 1 か 0 が必要です"
            "[dravix.case] の設定が多すぎます。"
            "dravix: C:\\MISSING.CFG: ファイルが開けない\r\n");
}

}  // namespace
}  // namespace dravix
