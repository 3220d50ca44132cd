// The web server's own files beginning with '.' on a POSIX host: uploaded as
// the dot_names pattern says, every other dot-name passed over silently.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/binary_run.h"
#include "support/run_helpers.h"

namespace dravix {
namespace {

using testing::dos;
using testing::run_binary;
using testing::TempTree;

// Lays out dot-names of both kinds, files and directories, beside one plain file that every
// configuration must list. The configurations sit next to site, not in it, so they never appear in
// a script. default.cfg has the section but no dot_names line, which leaves the built-in pattern
// in force.
void make_site(const TempTree& tree) {
  tree.file("site/.htaccess", "deny");
  tree.file("site/.well-known/security.txt", "contact");
  tree.file("site/.git/config", "repo");
  tree.file("site/.env", "secret");
  tree.file("site/.DS_Store", "finder");
  tree.file("site/index.html", "home");
  tree.file("env.cfg", "[dravix.generic]\ndot_names \"^\\.(env|git)$\"\n");
  tree.file("none.cfg", "[dravix.generic]\ndot_names \"\"\n");
  tree.file("default.cfg", "[dravix.generic]\n");
}

// Crosses the patterns with the two script forms. The DOS form has 8.3 local names and \r\n;
// DRAVIX_SCRIPT=host gives host names, plain \n and a mkdir before the files of each directory. In
// the DOS form a file keeps its long name remotely, but a directory does not:
// .well-known/security.txt goes to site/WELL-K~1/security.txt.
TEST(DotNames, WhichAreUploadedInBothScriptForms) {
  TempTree tree;
  make_site(tree);
  const std::map<std::string, std::string> host = {{"DRAVIX_SCRIPT", "host"}};
  struct Case {
    const char* config;
    std::map<std::string, std::string> env;
    // Added after the common arguments. With -c the remote paths become relative: .well-known is
    // made, entered and left again with cdup, and site itself is not created.
    std::vector<std::string> args;
    std::string script;
    std::string progress;
  } cases[] = {
      {"default.cfg", {}, {},
       dos("binary\n"
           "put site\\HTACCE~1 site/.htaccess\n"
           "put site\\WELL-K~1\\SECURITY.TXT site/WELL-K~1/security.txt\n"
           "put site\\INDEX~1.HTM site/index.html\n"
           "bye\n"),
       dos("Searching directory [site]...\nSearching directory [site\\WELL-K~1]...\n")},
      {"default.cfg", host, {},
       "binary\n"
       "mkdir site\n"
       "put site/.htaccess site/.htaccess\n"
       "mkdir site/.well-known\n"
       "put site/.well-known/security.txt site/.well-known/security.txt\n"
       "put site/index.html site/index.html\n"
       "bye\n",
       "Searching directory [site]...\nSearching directory [site\\WELL-K~1]...\n"},
      {"default.cfg", host, {"-c"},
       "binary\n"
       "put site/.htaccess .htaccess\n"
       "mkdir .well-known\n"
       "cd .well-known\n"
       "put site/.well-known/security.txt security.txt\n"
       "cdup\n"
       "put site/index.html index.html\n"
       "bye\n",
       "Searching directory [site]...\nSearching directory [site\\WELL-K~1]...\n"},
      {"env.cfg", {}, {},
       dos("binary\n"
           "put site\\ENV~1 site/.env\n"
           "put site\\GIT~1\\CONFIG site/GIT~1/config\n"
           "put site\\INDEX~1.HTM site/index.html\n"
           "bye\n"),
       dos("Searching directory [site]...\nSearching directory [site\\GIT~1]...\n")},
      {"env.cfg", host, {},
       "binary\n"
       "mkdir site\n"
       "put site/.env site/.env\n"
       "mkdir site/.git\n"
       "put site/.git/config site/.git/config\n"
       "put site/index.html site/index.html\n"
       "bye\n",
       "Searching directory [site]...\nSearching directory [site\\GIT~1]...\n"},
      {"none.cfg", {}, {}, dos("binary\nput site\\INDEX~1.HTM site/index.html\nbye\n"),
       dos("Searching directory [site]...\n")},
      {"none.cfg", host, {}, "binary\nmkdir site\nput site/index.html site/index.html\nbye\n",
       "Searching directory [site]...\n"},
  };
  for (const auto& c : cases) {
    // The run starts in the tree's root, where the configuration names resolve.
    std::vector<std::string> args = {"-R", "-F", "-C", c.config, "-d", "site"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = run_binary(tree.root(), args, c.env);
    const std::string what = std::string(c.config) + (c.env.empty() ? " dos" : " host") + (c.args.empty() ? "" : " -c");
    EXPECT_EQ(r.status, 0) << what << r.err;
    // The whole script is compared, so a single line for .DS_Store, which neither the default nor
    // the env.cfg pattern matches, would fail the case.
    EXPECT_EQ(r.out, c.script) << what;
    // Passed over silently: no message beyond the progress lines.
    EXPECT_EQ(r.err, c.progress) << what;
  }
}

// Runs inside site without -C, so none of the configurations in the parent directory is named. The
// walk starts at the current directory, hence no mkdir site and no site/ prefix in the paths.
TEST(DotNames, TheDefaultHoldsWithoutAConfigurationFile) {
  TempTree tree;
  make_site(tree);
  const auto r = run_binary(tree.root() / "site", {"-R", "-F"}, {{"DRAVIX_SCRIPT", "host"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "binary\n"
            "put .htaccess .htaccess\n"
            "mkdir .well-known\n"
            "put .well-known/security.txt .well-known/security.txt\n"
            "put index.html index.html\n"
            "bye\n");
}

}  // namespace
}  // namespace dravix
