// Names lftp would read otherwise, through whole runs of the lftp form: a
// path that begins like a URL is written from the current directory, so
// that it names the file on either side and never the local disk or another
// site; a remote name that put would take for a directory (it ends in %2F)
// is passed over with a warning naming it, and the run ends with status 2.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_helpers.h"
#include "support/simulated_lfn_driver.h"

namespace dravix {
namespace {

using testing::install_lfn_driver;
using testing::run_with;

struct LftpRun {
  std::vector<std::string> args;
  std::string script;
  int parallel = 1;  // uploads at once
};

TEST(LftpNames, UrlsAndEscapesArriveAsNamesOrArePassedOver) {
  const std::vector<LftpRun> runs = {
      {{"-R"},
       "set cmd:fail-exit yes\n"
       "put \"a%41b\" -o \"a%41b\"\n"
       "put \"./http:\" -o \"./http:\"\n"
       "mkdir -f \"./file:\"\n"
       "put \"./file:/f\" -o \"./file:/f\"\n"
       "bye\n"},
      {{"-R", "-c"},
       "set cmd:fail-exit yes\n"
       "put \"a%41b\" -o \"a%41b\"\n"
       "put \"./http:\" -o \"./http:\"\n"
       "mkdir -f \"./file:\"\n"
       "cd \"./file:\"\n"
       "put \"./file:/f\" -o \"f\"\n"
       "cd ..\n"
       "bye\n"},
      {{"-R", "-c"},
       "set cmd:fail-exit yes\n"
       "mkdir -f \"./file:\"\n"
       "set xfer:parallel 8\n"
       "put \"a%41b\" -o \"a%41b\" \"./http:\" -o \"./http:\" \"./file:/f\" -o \"./file:/f\"\n"
       "bye\n",
       8},
  };
  for (const LftpRun& run : runs) {
    SCOPED_TRACE(run.args.size());
    SimulatedPlatform p;
    p.set_host_names(true);
    p.set_environment("DRAVIX_SCRIPT", "lftp");
    p.add_directory("C:\\S", "s");
    p.add_file("C:\\S\\X_2F", "x", 0, "x%2F");
    p.add_file("C:\\S\\A_41B", "a", 0, "a%41b");
    p.add_file("C:\\S\\HTTP_", "h", 0, "http:");
    p.add_directory("C:\\S\\FILE_", "file:");
    p.add_file("C:\\S\\FILE_\\F", "f", 0, "f");
    p.add_file("C:\\RUN.CFG", "[dravix.generic]\r\nparallel " + std::to_string(run.parallel) + "\r\n");
    p.set_current("C:\\S");
    install_lfn_driver(p);
    std::vector<std::string> args = run.args;
    args.insert(args.end(), {"-C", "C:\\RUN.CFG"});
    EXPECT_EQ(run_with(p, args), 2);
    EXPECT_EQ(p.stdout_bytes(), run.script);
    EXPECT_NE(p.stderr_bytes().find("x%2F: lftp takes a remote name that ends in %2F for a directory; passed over.\n"),
              std::string::npos)
        << p.stderr_bytes();
  }
}

}  // namespace
}  // namespace dravix
