#include <gtest/gtest.h>

#include "support/binary_run.h"
#include "support/run_helpers.h"

namespace dravix {
namespace {

using testing::dos;
using testing::run_binary;
using testing::TempTree;

// The \r\n are spelled out here, so line ends are checked without relying on dos().
TEST(Binary, EmptyDirectoryGivesTheFrame) {
  TempTree tree;
  const auto r = run_binary(tree.root(), {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "TYPE I\r\nQUIT\r\n");
  EXPECT_EQ(r.err, "Searching directory []...\r\n");
}

// NODIR is not in the tree, so the open fails before the walk: no progress line appears, and the
// script does not fall back to standard output.
TEST(Binary, OutputThatCannotBeOpenedGivesStatusTwo) {
  TempTree tree;
  const auto r = run_binary(tree.root(), {"-O", "NODIR\\OUT.TXT"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "dravix: NODIR\\OUT.TXT: cannot open.\r\n");
}

// On Linux /dev/full opens normally and then refuses writes for lack of space, so this failure
// comes after the open, yet gives the same status 2.
TEST(Binary, FullDiskIsAWriteError) {
  TempTree tree;
  const auto r = run_binary(tree.root(), {"-O", "C:\\dev\\full"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("dravix: C:\\dev\\full: write error.\r\n"), std::string::npos) << r.err;
}

TEST(Binary, SampleSiteRecursively) {
  const auto r = run_binary(DRAVIX_SOURCE_DIR "/examples", {"-R", "-h", "-l", "-d", "site"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Files with long names keep their 8.3 names, unlowered, in the local path.
  EXPECT_EQ(r.out, dos("TYPE I\n"
                       "STOR site/about.html site\\about.htm\n"
                       "STOR site/news.html site\\NEWS.HTM\n"
                       "STOR site/docs/guide.html site\\docs\\guide.htm\n"
                       "STOR site/docs/readme.txt site\\docs\\README.TXT\n"
                       "STOR site/index.html site\\INDEX.HTM\n"
                       "STOR site/logo.png site\\LOGO.PNG\n"
                       "QUIT\n"));
  // Progress lines show the directory name before lowering: DOCS here, docs in the script.
  EXPECT_EQ(r.err, dos("Searching directory [site]...\nSearching directory [site\\DOCS]...\n"));
}

}  // namespace
}  // namespace dravix

namespace dravix {
namespace {

// The example site on a host tree: entries come in byte order of their host
// names, so DOCS comes before INDEX.HTM.
TEST(Binary, WorkedExampleOnAHostTree) {
  testing::TempTree tree;
  tree.file("site/INDEX.HTM");
  tree.file("site/LOGO.GIF");
  tree.file("site/DOCS/README.TXT");
  tree.file("www.cfg", "[dravix.generic]\r\nstartremotedir www\r\n");
  struct Case {
    std::vector<std::string> options;
    std::string script;
  } cases[] = {
      {{}, "TYPE I\nCWD www\nSTOR docs/readme.txt docs\\readme.txt\nSTOR index.html index.htm\n"
           "STOR logo.gif logo.gif\nQUIT\n"},
      {{"-F"}, "binary\ncd www\nput docs\\readme.txt docs/readme.txt\nput index.htm index.html\n"
               "put logo.gif logo.gif\nbye\n"},
      {{"-c"}, "TYPE I\nCWD www\nCWD docs\nSTOR readme.txt docs\\readme.txt\nCWD ..\nSTOR index.html index.htm\n"
               "STOR logo.gif logo.gif\nQUIT\n"},
      {{"-F", "-c"}, "binary\ncd www\ncd docs\nput docs\\readme.txt readme.txt\ncdup\nput index.htm index.html\n"
                     "put logo.gif logo.gif\nbye\n"},
  };
  for (const auto& c : cases) {
    // The configuration lies one level above the working directory, so it is not listed itself;
    // its startremotedir gives the CWD www or cd www line.
    std::vector<std::string> args{"-R", "-h", "-l", "-C", "..\\www.cfg"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto r = testing::run_binary(tree.root() / "site", args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, testing::dos(c.script));
    // The same for all four cases: -F and -c change how the script is written, not how the tree is
    // walked.
    EXPECT_EQ(r.err, testing::dos("Searching directory []...\nSearching directory [DOCS]...\n"));
  }
}

TEST(Binary, OutputAndBaseTimeFilesAreKeptOutByTheirHostNames) {
  TempTree tree;
  tree.file("dravix.cfg", "[dravix.generic]\ntimefile.file \"base time\"\n");
  // The same three names go into every directory, so a file kept out of one but listed from
  // another shows up in the script.
  for (const std::string dir : {"site/", "site/sub/", "site/my docs/"}) {
    tree.file(dir + "base time", "");
    tree.file(dir + "upload script.txt", "");
    tree.file(dir + "out file.txt", "");
  }
  const std::filesystem::path site = tree.root() / "site";
  // A bare name is kept out of every directory.
  auto r = run_binary(site, {"-R", "-C", "../dravix.cfg", "-O", "upload script.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(tree.read("site/upload script.txt"),
            dos("TYPE I\nSTOR MYDOCS~1/out file.txt MYDOCS~1\\OUTFIL~1.TXT\nSTOR out file.txt OUTFIL~1.TXT\n"
                "STOR SUB/out file.txt SUB\\OUTFIL~1.TXT\nQUIT\n"));
  // With a directory part, only out of that directory, named by host or 8.3 names.
  for (const char* output : {"my docs/out file.txt", "MYDOCS~1\\OUTFIL~1.TXT"}) {
    r = run_binary(site, {"-R", "-C", "../dravix.cfg", "-O", output});
    EXPECT_EQ(r.status, 0) << r.err;
    // Only the output file in my docs is missing now. The other two out file.txt are listed, while
    // the bare base time name still keeps that file out everywhere.
    EXPECT_EQ(tree.read("site/my docs/out file.txt"),
              dos("TYPE I\nSTOR MYDOCS~1/upload script.txt MYDOCS~1\\UPLOAD~1.TXT\n"
                  "STOR out file.txt OUTFIL~1.TXT\nSTOR SUB/out file.txt SUB\\OUTFIL~1.TXT\n"
                  "STOR SUB/upload script.txt SUB\\UPLOAD~1.TXT\nSTOR upload script.txt UPLOAD~1.TXT\nQUIT\n"))
        << output;
    // The next pass names the same file by its 8.3 names. Output is added to what a file holds, so
    // without emptying it the second script would follow the first.
    std::filesystem::resize_file(site / "my docs" / "out file.txt", 0);
  }
}

}  // namespace
}  // namespace dravix

namespace dravix {
namespace {

// sftp parts beside the output file: a run with fewer parts, or with one
// script of it all, leaves none of an earlier run's parts to be run again
// (its removals least of all); a NAME.1 no parts run wrote (no NAME.rm
// beside it) stays.
TEST(Binary, SftpPartsOfAnEarlierRunGoWithIt) {
  struct Case {
    const char* parts;
    std::vector<std::string> kept;
    std::vector<std::string> gone;
  } cases[] = {
      {"3", {"up.1", "up.2", "up.3", "up.rm"}, {"up.4"}},
      {"2", {"up.1", "up.2", "up.rm"}, {"up.3", "up.4"}},
      {"1", {}, {"up.1", "up.2", "up.3", "up.4", "up.rm"}},
      {nullptr, {}, {"up.1", "up.2", "up.3", "up.4", "up.rm"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parts ? c.parts : "no sftp_parts key");
    TempTree tree;
    tree.file("site/a.html");
    tree.file("site/d/b.html");
    tree.file("site.cfg", std::string("[dravix.generic]\nscript_form sftp\n") +
                              (c.parts ? std::string("sftp_parts ") + c.parts + "\n" : ""));
    // What a run of four parts left, and its removals.
    for (const char* left : {"up.1", "up.2", "up.3", "up.4"}) tree.file(left, "put -- \"old\"\nbye\n");
    tree.file("up.rm", "-rm -- \"a.html\"\nbye\n");
    const auto r = run_binary(tree.root() / "site", {"-R", "-C", "../site.cfg", "-O", "../up"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& name : c.kept) {
      EXPECT_TRUE(std::filesystem::exists(tree.root() / name)) << name;
      EXPECT_EQ(tree.read(name).find("old"), std::string::npos) << name;
    }
    for (const std::string& name : c.gone) EXPECT_FALSE(std::filesystem::exists(tree.root() / name)) << name;
    if (!c.kept.empty()) EXPECT_EQ(tree.read("up.rm"), "bye\n");
    else EXPECT_NE(tree.read("up").find("put -- \"d/b.html\""), std::string::npos) << tree.read("up");
  }
  // Without parts, a NAME.1 with no NAME.rm beside it is none of the program's.
  TempTree tree;
  tree.file("site/a.html");
  tree.file("site.cfg", "[dravix.generic]\nscript_form sftp\n");
  tree.file("up.1", "a file of the user's\n");
  const auto r = run_binary(tree.root() / "site", {"-R", "-C", "../site.cfg", "-O", "../up"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(tree.read("up.1"), "a file of the user's\n");
}

}  // namespace
}  // namespace dravix
