/*
 * Follows the search for the configuration file through its places in order: a name already in the
 * settings, the variable DRAVIX, a file named after the program in the program's directory, and
 * DRAVIX.CFG in the current directory. locate_config leaves its choice in ctx.settings.config_file
 * and returns 1, or returns 0 with the field empty. A name found by one search would be taken as
 * given by the next, so tests that search again clear the field first.
 */
#include <string>

#include "config/config.h"
#include "config_fixture.h"

namespace dravix {
namespace {

using testing::dos;

class LocateTest : public ::testing::Test {
 protected:
  // The program and the current directory are kept apart, so the path found tells which place it
  // came from.
  LocateTest() {
    set_defaults(ctx.settings);
    p.set_program("C:\\TOOLS\\DRAVIX.EXE");
    p.add_directory("C:\\WEB");
    p.set_current("C:\\WEB");
  }
  // Runs one search and returns the path; the result of locate_config stays in found for the test
  // to check.
  std::string located() {
    found = locate_config(ctx, "dravix");
    return ctx.settings.config_file.str();
  }
  std::string err() {
    p.standard_error().flush();
    return p.stderr_bytes();
  }

  SimulatedPlatform p;
  // p has to be declared before ctx, because members are built in that order and ctx is made from
  // p.
  RunContext ctx{p};
  // Neither result of a search, so a check made before any search fails.
  int found = -1;
};

// A name already set is accepted even though no such file exists, and it wins over the file beside
// the program.
TEST_F(LocateTest, OptionIsTakenWithoutATest) {
  static_cast<void>(ctx.settings.config_file.assign("C:\\NONE.CFG"));
  p.add_file("C:\\TOOLS\\DRAVIX.CFG");
  EXPECT_EQ(located(), "C:\\NONE.CFG");
  EXPECT_EQ(found, 1);
}

TEST_F(LocateTest, TheOrderOfThePlaces) {
  p.add_file("C:\\ETC\\MINE.CFG");
  p.add_file("C:\\TOOLS\\DRAVIX.CFG");
  p.add_file("C:\\WEB\\DRAVIX.CFG");
  p.set_environment("DRAVIX", "C:\\ETC\\MINE.CFG");
  EXPECT_EQ(located(), "C:\\ETC\\MINE.CFG");

  // A variable that names a missing file is no error; the search goes on to the next place without
  // a message.
  p.set_environment("DRAVIX", "C:\\ETC\\MISSING.CFG");
  ctx.settings.config_file.clear();
  EXPECT_EQ(located(), "C:\\TOOLS\\DRAVIX.CFG");

  // Attribute 0 makes a file count as absent, which removes this place without deleting the entry.
  p.find("C:\\TOOLS\\DRAVIX.CFG")->attribute = 0;
  ctx.settings.config_file.clear();
  EXPECT_EQ(located(), "DRAVIX.CFG");
  EXPECT_EQ(found, 1);

  // A directory of the right name is no configuration file, even with the archive bit set.
  p.find("C:\\WEB\\DRAVIX.CFG")->attribute = attr::kDirectory | attr::kArchive;
  ctx.settings.config_file.clear();
  EXPECT_EQ(located(), "");
  EXPECT_EQ(found, 0);
  EXPECT_EQ(err(), "");
}

TEST_F(LocateTest, AnEmptyVariableIsPassedOverAndQorcfgIsNotRead) {
  p.add_file("C:\\ETC\\MINE.CFG");
  p.set_environment("QORCFG", "C:\\ETC\\MINE.CFG");
  EXPECT_EQ(located(), "");
  // The search before this one found nothing, so the field is still empty and needs no clearing.
  p.set_environment("DRAVIX", "");
  EXPECT_EQ(located(), "");
  EXPECT_EQ(found, 0);
}

TEST_F(LocateTest, APathLongerThanTheFieldIsPassedOverWithAWarning) {
  const std::string dir = "C:\\" + std::string(70, 'D');
  const std::string path81 = dir + "\\ABCDEF.CFG";  // 3 + 70 + 11 = 84 bytes
  // The file does exist, so its length alone is the reason it is passed over.
  p.add_file(path81);
  p.add_file("C:\\WEB\\DRAVIX.CFG");
  p.set_environment("DRAVIX", path81);
  EXPECT_EQ(located(), "DRAVIX.CFG");
  EXPECT_EQ(err(), dos("dravix: DRAVIX: the path is longer than 80 bytes and is not used.\n"));

  // 3 + 69 + 8 = 80 bytes, the longest path the field takes.
  const std::string path80 = "C:\\" + std::string(69, 'E') + "\\ABC.CFG";  // 80 bytes
  ASSERT_EQ(path80.size(), 80u);
  p.add_file(path80);
  p.set_environment("DRAVIX", path80);
  ctx.settings.config_file.clear();
  EXPECT_EQ(located(), path80);
}

TEST_F(LocateTest, AnotherProgramNameLooksForItsOwnFileThenDravixCfg) {
  p.set_program("C:\\TOOLS\\OTHER.EXE");
  p.add_file("C:\\TOOLS\\DRAVIX.CFG");
  p.add_file("C:\\TOOLS\\OTHER.CFG");
  p.add_file("C:\\WEB\\DRAVIX.CFG");
  EXPECT_EQ(located(), "C:\\TOOLS\\OTHER.CFG");
  p.find("C:\\TOOLS\\OTHER.CFG")->attribute = 0;
  ctx.settings.config_file.clear();
  // Once OTHER.CFG is gone, the DRAVIX.CFG beside the program is not considered, only the one in
  // the current directory.
  EXPECT_EQ(located(), "DRAVIX.CFG");
}

TEST_F(LocateTest, AttributeTest) {
  struct Case {
    std::uint8_t attribute;
    int exists;
  };
  // A file exists when its attribute is not 0 and has neither the directory nor the volume bit.
  const Case cases[] = {
      {attr::kArchive, 1},
      {attr::kReadOnly, 1},
      {attr::kHidden, 1},
      {attr::kSystem, 1},
      {attr::kReadOnly | attr::kHidden, 1},
      {0, 0},
      {attr::kVolume, 0},
      {attr::kDirectory, 0},
      {attr::kDirectory | attr::kVolume, 0},
      {attr::kDirectory | attr::kArchive, 0},
      {attr::kVolume | attr::kArchive | attr::kReadOnly, 0},
  };
  for (const auto& c : cases) {
    p.add_file("C:\\WEB\\DRAVIX.CFG").attribute = c.attribute;
    EXPECT_EQ(config_file_exists(ctx, "DRAVIX.CFG"), c.exists) << int(c.attribute);
    ctx.settings.config_file.clear();
    EXPECT_EQ(located(), c.exists ? "DRAVIX.CFG" : "") << int(c.attribute);
  }
  EXPECT_EQ(config_file_exists(ctx, "C:\\NOWHERE.CFG"), 0);
  p.fail_get_attributes("C:\\WEB\\DRAVIX.CFG");
  // The loop left a volume attribute behind. Setting a plain one makes the failed query the only
  // cause of the 0.
  p.find("C:\\WEB\\DRAVIX.CFG")->attribute = attr::kArchive;
  EXPECT_EQ(config_file_exists(ctx, "C:\\WEB\\DRAVIX.CFG"), 0);
}

TEST_F(LocateTest, AProgramPathTooLongForTheFieldIsPassedOver) {
  // 3 + 76 + 11 = 90 bytes, over the limit of 80. Unlike a long path in the variable, this one
  // brings no warning.
  p.set_program("C:\\" + std::string(76, 'P') + "\\DRAVIX.EXE");
  p.add_file("C:\\WEB\\DRAVIX.CFG");
  EXPECT_EQ(located(), "DRAVIX.CFG");
  EXPECT_EQ(err(), "");
}

}  // namespace
}  // namespace dravix
