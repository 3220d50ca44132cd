#include <string>

#include "config/config.h"
#include "config_fixture.h"

namespace dravix {
namespace {

using testing::dos;
using testing::run_with;

// The disk of a whole run: the program in C:\TOOLS, an empty site as the
// current directory, and the configuration file wherever the test puts it.
class ConfigRunTest : public ::testing::Test {
 protected:
  ConfigRunTest() {
    p.set_program("C:\\TOOLS\\DRAVIX.EXE");
    p.add_directory("C:\\WEB");
    p.set_current("C:\\WEB");
  }
  // What the walk of the empty site adds after the configuration's messages.
  static inline const std::string kWalked = "Searching directory []...\r\n";
  std::string err() {
    p.standard_error().flush();
    return p.stderr_bytes();
  }
  SimulatedPlatform p;
};

TEST_F(ConfigRunTest, StartRemoteDirBesideTheProgramReachesTheHeader) {
  p.add_file("C:\\TOOLS\\DRAVIX.CFG", "; site settings\r\n[dravix.generic]\r\nstartremotedir www ; the site\r\n");
  EXPECT_EQ(run_with(p, {}), 0);
  EXPECT_EQ(p.stdout_bytes(), dos("TYPE I\nCWD www\nQUIT\n"));
  EXPECT_EQ(err(), kWalked);
}

TEST_F(ConfigRunTest, TheEnvironmentNamesTheFile) {
  p.add_file("C:\\TOOLS\\DRAVIX.CFG", "[dravix.generic]\r\nstartremotedir tools\r\n");
  p.add_file("C:\\ETC\\SITE.CFG", "[dravix.generic]\r\nstartremotedir \"public html\"\r\n");
  p.set_environment("DRAVIX", "C:\\ETC\\SITE.CFG");
  EXPECT_EQ(run_with(p, {}), 0);
  EXPECT_EQ(p.stdout_bytes(), dos("TYPE I\nCWD public html\nQUIT\n"));
}

TEST_F(ConfigRunTest, MessagesOfTheFileGoToStandardErrorAndTheRunGoesOn) {
  p.add_file("C:\\WEB\\DRAVIX.CFG", "[dravix.generic]\r\ntimefile.file ABCDEFGH.IJKLM\r\nstartremotedir x\r\n");
  EXPECT_EQ(run_with(p, {}), 0);
  // The file in the walked directory is uploaded like any other.
  EXPECT_EQ(p.stdout_bytes(), dos("TYPE I\nCWD x\nSTOR DRAVIX.CFG DRAVIX.CFG\nQUIT\n"));
  EXPECT_EQ(err(),
            "DRAVIX.CFG (2): timefile.file \x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x69\x8d\xc5\x91\xe5"
            " 13 byte\x81\x6a\r\n" + kWalked);
}

// A file that was found but cannot be read: the script is still written, but
// the run ends with status 2, since it was built without its configuration.
TEST_F(ConfigRunTest, AnUnreadableFileEndsWithStatus2) {
  p.add_file("C:\\TOOLS\\DRAVIX.CFG", "[dravix.generic]\r\nstartremotedir www\r\n");
  p.fail_open("C:\\TOOLS\\DRAVIX.CFG");
  EXPECT_EQ(run_with(p, {}), kExitIncomplete);
  EXPECT_EQ(p.stdout_bytes(), dos("TYPE I\nQUIT\n"));
  // "ファイルが開けない"
  EXPECT_EQ(err(), "dravix: C:\\TOOLS\\DRAVIX.CFG: \x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8a\x4a\x82\xaf\x82\xc8\x82\xa2\r\n" + kWalked);
}

TEST_F(ConfigRunTest, NoFileAnywhereIsNoMessage) {
  EXPECT_EQ(run_with(p, {}), 0);
  EXPECT_EQ(p.stdout_bytes(), dos("TYPE I\nQUIT\n"));
  EXPECT_EQ(err(), kWalked);
}

}  // namespace
}  // namespace dravix
