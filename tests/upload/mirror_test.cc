// Whole runs on the simulated DOS: the server's tree named by long names and
// created by the script, files that would meet under one remote path, and
// the files a script never lists.

#include <gtest/gtest.h>

#include "support/run_helpers.h"
#include "support/script_run.h"
#include "support/simulated_lfn_driver.h"

namespace dravix {
namespace {

using testing::dos;
using testing::install_lfn_driver;
using testing::run_with;
using testing::write_script_with;

std::string config(int long_dir_names, int make_remote_dirs) {
  return dos("[dravix.generic]\nlong_dir_names " + std::to_string(long_dir_names) + "\nmake_remote_dirs " +
             std::to_string(make_remote_dirs) + "\n");
}

// A file at the top, a new directory with a long name, a directory holding
// only a directory, and an empty directory.
void mirror_site(SimulatedPlatform& p) {
  // The order of these calls is the order of the expected scripts. A is never added by itself: it
  // comes into being with the path of its subdirectory, so it has no long name and appears as A in
  // each script.
  p.add_file("C:\\S\\INDEX.HTM");
  p.add_directory("C:\\S\\ABOUTU~1", "About Us");
  p.add_file("C:\\S\\ABOUTU~1\\TEAM.HTM");
  p.add_directory("C:\\S\\A\\SUBDIR~1", "Sub Dir");
  p.add_file("C:\\S\\A\\SUBDIR~1\\F.TXT");
  p.add_directory("C:\\S\\EMPTY");
  p.set_current("C:\\S");
}

// With -c a directory is created and entered as the walk reaches it, so EMPTY appears too. Without
// -c directories are created only ahead of a file below them: A/Sub Dir/F.TXT brings MKD A, then
// MKD A/Sub Dir, and EMPTY is never mentioned. STOR lines give the remote name first, put lines
// the local one. Local paths stay relative to the start even after a cd, which moves only the
// server's side.
TEST(Mirror, LongNamesAndCreatedDirectoriesInBothDialectsAndModes) {
  struct Case {
    int long_dir_names, make_remote_dirs;
    std::vector<std::string> args;
    const char* script;
  } cases[] = {
      {1, 1, {"-R"},
       "TYPE I\nSTOR INDEX.HTM INDEX.HTM\nMKD About Us\nSTOR About Us/TEAM.HTM ABOUTU~1\\TEAM.HTM\n"
       "MKD A\nMKD A/Sub Dir\nSTOR A/Sub Dir/F.TXT A\\SUBDIR~1\\F.TXT\nQUIT\n"},
      {1, 1, {"-R", "-F", "-c"},
       "binary\nput INDEX.HTM INDEX.HTM\nmkdir About Us\ncd About Us\nput ABOUTU~1\\TEAM.HTM TEAM.HTM\ncdup\n"
       "mkdir A\ncd A\nmkdir Sub Dir\ncd Sub Dir\nput A\\SUBDIR~1\\F.TXT F.TXT\ncdup\ncdup\n"
       "mkdir EMPTY\ncd EMPTY\ncdup\nbye\n"},
      {1, 1, {"-R", "-c"},
       "TYPE I\nSTOR INDEX.HTM INDEX.HTM\nMKD About Us\nCWD About Us\nSTOR TEAM.HTM ABOUTU~1\\TEAM.HTM\nCWD ..\n"
       "MKD A\nCWD A\nMKD Sub Dir\nCWD Sub Dir\nSTOR F.TXT A\\SUBDIR~1\\F.TXT\nCWD ..\nCWD ..\n"
       "MKD EMPTY\nCWD EMPTY\nCWD ..\nQUIT\n"},
      // Lowering applies to the long names; the local paths keep 8.3 names.
      {1, 1, {"-R", "-F", "-l"},
       "binary\nput index.htm index.htm\nmkdir about us\nput aboutu~1\\team.htm about us/team.htm\n"
       "mkdir a\nmkdir a/sub dir\nput a\\subdir~1\\f.txt a/sub dir/f.txt\nbye\n"},
      {1, 0, {"-R", "-F"},
       "binary\nput INDEX.HTM INDEX.HTM\nput ABOUTU~1\\TEAM.HTM About Us/TEAM.HTM\n"
       "put A\\SUBDIR~1\\F.TXT A/Sub Dir/F.TXT\nbye\n"},
      {1, 0, {"-R", "-c"},
       "TYPE I\nSTOR INDEX.HTM INDEX.HTM\nCWD About Us\nSTOR TEAM.HTM ABOUTU~1\\TEAM.HTM\nCWD ..\n"
       "CWD A\nCWD Sub Dir\nSTOR F.TXT A\\SUBDIR~1\\F.TXT\nCWD ..\nCWD ..\nCWD EMPTY\nCWD ..\nQUIT\n"},
      {0, 1, {"-R"},
       "TYPE I\nSTOR INDEX.HTM INDEX.HTM\nMKD ABOUTU~1\nSTOR ABOUTU~1/TEAM.HTM ABOUTU~1\\TEAM.HTM\n"
       "MKD A\nMKD A/SUBDIR~1\nSTOR A/SUBDIR~1/F.TXT A\\SUBDIR~1\\F.TXT\nQUIT\n"},
      {0, 1, {"-R", "-F", "-c"},
       "binary\nput INDEX.HTM INDEX.HTM\nmkdir ABOUTU~1\ncd ABOUTU~1\nput ABOUTU~1\\TEAM.HTM TEAM.HTM\ncdup\n"
       "mkdir A\ncd A\nmkdir SUBDIR~1\ncd SUBDIR~1\nput A\\SUBDIR~1\\F.TXT F.TXT\ncdup\ncdup\n"
       "mkdir EMPTY\ncd EMPTY\ncdup\nbye\n"},
      // Neither key: the script as it has always been.
      {0, 0, {"-R", "-F", "-c"},
       "binary\nput INDEX.HTM INDEX.HTM\ncd ABOUTU~1\nput ABOUTU~1\\TEAM.HTM TEAM.HTM\ncdup\n"
       "cd A\ncd SUBDIR~1\nput A\\SUBDIR~1\\F.TXT F.TXT\ncdup\ncdup\ncd EMPTY\ncdup\nbye\n"},
  };
  for (const auto& c : cases) {
    SimulatedPlatform p;
    mirror_site(p);
    // The settings file lies outside C:\S, so the walk does not meet it and it cannot turn up in
    // the script.
    p.add_file("C:\\DRAVIX.CFG", config(c.long_dir_names, c.make_remote_dirs));
    // Installed for long_dir_names 0 as well, so the 8.3 directory names in those scripts come
    // from the setting and not from the lack of a driver.
    install_lfn_driver(p);
    EXPECT_EQ(run_with(p, c.args), 0) << p.stderr_bytes();
    EXPECT_EQ(p.stdout_bytes(), dos(c.script)) << c.long_dir_names << c.make_remote_dirs << c.args.back();
  }
}

// A base-time file is taken as the sign that a directory was uploaded before and exists on the
// server. OLD and QUIET have one and get no MKD; FRESH, NEWDIR and INNER have none and are
// created, parents first.
TEST(Mirror, UnderTheTimeFilterOnlyDirectoriesWithoutABaseTimeFileAreCreated) {
  struct Case {
    std::vector<std::string> args;
    const char* script;
  } cases[] = {
      {{"-R", "-t"},
       "TYPE I\nSTOR NEW.TXT NEW.TXT\nSTOR OLD/X.TXT OLD\\X.TXT\nMKD OLD/FRESH\nSTOR OLD/FRESH/Y.TXT OLD\\FRESH\\Y.TXT\n"
       "MKD NEWDIR\nMKD NEWDIR/INNER\nSTOR NEWDIR/INNER/Z.TXT NEWDIR\\INNER\\Z.TXT\nQUIT\n"},
      {{"-R", "-t", "-F", "-c"},
       "binary\nput NEW.TXT NEW.TXT\ncd OLD\nput OLD\\X.TXT X.TXT\nmkdir FRESH\ncd FRESH\nput OLD\\FRESH\\Y.TXT Y.TXT\n"
       "cdup\ncdup\ncd QUIET\ncdup\nmkdir NEWDIR\ncd NEWDIR\nmkdir INNER\ncd INNER\nput NEWDIR\\INNER\\Z.TXT Z.TXT\n"
       "cdup\ncdup\nbye\n"},
  };
  for (const auto& c : cases) {
    SimulatedPlatform p;
    p.add_file("C:\\S\\BASETIME.___", "", 100);
    p.add_file("C:\\S\\NEW.TXT", "", 200);
    p.add_file("C:\\S\\OLD\\BASETIME.___", "", 100);
    p.add_file("C:\\S\\OLD\\X.TXT", "", 200);
    // Older than OLD's base time of 100 and still uploaded: FRESH has no base-time file of its
    // own, and the one in its parent does not filter it.
    p.add_file("C:\\S\\OLD\\FRESH\\Y.TXT", "", 50);
    p.add_file("C:\\S\\QUIET\\BASETIME.___", "", 100);
    // A time equal to the base time does not count as newer, so this file is left out. QUIET then
    // shows up only with -c, as a cd followed by cdup.
    p.add_file("C:\\S\\QUIET\\SAME.TXT", "", 100);
    p.add_file("C:\\S\\NEWDIR\\INNER\\Z.TXT", "", 10);
    p.add_file("C:\\DRAVIX.CFG", config(0, 1));
    p.set_current("C:\\S");
    EXPECT_EQ(run_with(p, c.args), 0) << p.stderr_bytes();
    EXPECT_EQ(p.stdout_bytes(), dos(c.script)) << c.args.back();
  }
}

// A relative argument is created part by part, so SITE\SUB gives MKD SITE and then MKD SITE/SUB,
// while a leading "." gets no MKD of its own. An argument that starts with a backslash or a drive
// is taken to exist on the server, and only directories below it are created. In the last case
// SITE has a base-time file, so creation starts at SUB.
TEST(Mirror, DirectoryArgumentIsCreatedOnlyWhenRelative) {
  struct Case {
    const char* search_dir;
    bool old_top;  // the walked directory has a base-time file, under -t
    const char* script;
  } cases[] = {
      {"SITE", false, "TYPE I\nMKD SITE\nMKD SITE/SUB\nSTOR SITE/SUB/A.TXT SITE\\SUB\\A.TXT\nQUIT\n"},
      {"SITE\\", false, "TYPE I\nMKD SITE\nMKD SITE/SUB\nSTOR SITE/SUB/A.TXT SITE\\SUB\\A.TXT\nQUIT\n"},
      {"SITE\\SUB", false, "TYPE I\nMKD SITE\nMKD SITE/SUB\nSTOR SITE/SUB/A.TXT SITE\\SUB\\A.TXT\nQUIT\n"},
      {".\\SITE", false, "TYPE I\nMKD ./SITE\nMKD ./SITE/SUB\nSTOR ./SITE/SUB/A.TXT .\\SITE\\SUB\\A.TXT\nQUIT\n"},
      {"\\S\\SITE", false, "TYPE I\nMKD /S/SITE/SUB\nSTOR /S/SITE/SUB/A.TXT \\S\\SITE\\SUB\\A.TXT\nQUIT\n"},
      {"C:\\S\\SITE", false, "TYPE I\nMKD C:/S/SITE/SUB\nSTOR C:/S/SITE/SUB/A.TXT C:\\S\\SITE\\SUB\\A.TXT\nQUIT\n"},
      {"SITE", true, "TYPE I\nMKD SITE/SUB\nSTOR SITE/SUB/A.TXT SITE\\SUB\\A.TXT\nQUIT\n"},
  };
  for (const auto& c : cases) {
    SimulatedPlatform p;
    p.add_file("C:\\S\\SITE\\SUB\\A.TXT", "", 200);
    if (c.old_top) p.add_file("C:\\S\\SITE\\BASETIME.___", "", 100);
    p.set_current("C:\\S");
    // The settings are put straight into the context, so these cases do not depend on how options
    // or the settings file are parsed.
    const auto r = write_script_with(p, [&](RunContext& ctx) {
      ctx.settings.recursive = 1;
      ctx.settings.make_remote_dirs = 1;
      ctx.settings.timefile_use = c.old_top ? 1 : 0;
      // A failed ASSERT leaves only this lambda. The script would still be written and the checks
      // below would still run.
      ASSERT_TRUE(ctx.settings.search_dir.assign(c.search_dir));
    });
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.script, dos(c.script)) << c.search_dir;
  }
}

TEST(Mirror, LongNamesAreNotCutWhereTheLocalPathFits) {
  SimulatedPlatform p;
  // The local path is short, but the remote one is 206 characters: 200 for the directory and 6 for
  // "/A.TXT". The length of the remote name must not be held to what the local path needs.
  const std::string long_name(200, 'n');
  p.add_directory("C:\\S\\NNNNNN~1", long_name);
  p.add_file("C:\\S\\NNNNNN~1\\A.TXT");
  p.set_current("C:\\S");
  p.add_file("C:\\DRAVIX.CFG", config(1, 1));
  install_lfn_driver(p);
  EXPECT_EQ(run_with(p, {"-R", "-F"}), 0);
  EXPECT_EQ(p.stdout_bytes(),
            dos("binary\nmkdir " + long_name + "\nput NNNNNN~1\\A.TXT " + long_name + "/A.TXT\nbye\n"));
}

// The first name is the file met earlier in the walk, the second the one that overwrites it. Both
// are local 8.3 paths, because the remote name is the same for the two.
std::string clash(std::string_view first, std::string_view second, std::string_view remote) {
  return dos("dravix: warning: " + std::string(first) + " and " + std::string(second) + " are both uploaded as " +
             std::string(remote) + "; the later one overwrites the earlier.\n");
}

TEST(Mirror, TwoFilesWithOneRemotePathAreReported) {
  struct Case {
    std::vector<std::string> args;
    const char* first_short;
    const char* first_long;
    const char* second_short;
    const char* second_long;
    std::string warning;  // empty: no clash
  } cases[] = {
      {{"-l"}, "PHOTO.JPG", "Photo.JPG", "PHOTO~1.JPG", "photo.jpg", clash("PHOTO.JPG", "PHOTO~1.JPG", "photo.jpg")},
      {{}, "PHOTO.JPG", "Photo.JPG", "PHOTO~1.JPG", "photo.jpg", ""},
      {{"-h"}, "PAGE.HTM", "page.htm", "PAGE~1.HTM", "page.html", clash("PAGE.HTM", "PAGE~1.HTM", "page.html")},
      {{}, "PAGE.HTM", "page.htm", "PAGE~1.HTM", "page.html", ""},
      {{"-l"}, "INDEX.HTM", "", "INDEX~1.HTM", "index.htm", clash("INDEX.HTM", "INDEX~1.HTM", "index.htm")},
      {{"-l", "-I"}, "INDEX.HTM", "", "INDEX~1.HTM", "Index.html", clash("INDEX.HTM", "INDEX~1.HTM", "index.html")},
      {{"-c", "-l"}, "A.TXT", "", "A~1.TXT", "a.txt", clash("A.TXT", "A~1.TXT", "a.txt")},
  };
  for (const auto& c : cases) {
    SimulatedPlatform p;
    p.add_file(std::string("C:\\S\\") + c.first_short, "", 0, c.first_long);
    p.add_file(std::string("C:\\S\\") + c.second_short, "", 0, c.second_long);
    p.set_current("C:\\S");
    install_lfn_driver(p);
    // A clash is a warning and not a failure: the script is written in full, but the run ends with
    // status 2 instead of 0.
    EXPECT_EQ(run_with(p, c.args), c.warning.empty() ? 0 : 2) << c.second_long;
    EXPECT_EQ(p.stderr_bytes(), dos("Searching directory []...\n") + c.warning);
    // Both are still listed: the script uploads what the site holds.
    EXPECT_EQ(std::count(p.stdout_bytes().begin(), p.stdout_bytes().end(), '\n'), 4) << p.stdout_bytes();
  }
}

// Under -l both directories become images on the server. It is created once, and the second visit
// in cd mode only enters it. Sharing a directory is no clash in itself: the warning comes from
// A.GIF, which both hold, and B.GIF passes without one.
TEST(Mirror, TwoDirectoriesWithOneRemoteNameMeetInTheirFiles) {
  for (const bool cd_mode : {false, true}) {
    SimulatedPlatform p;
    p.add_directory("C:\\S\\IMAGES", "Images");
    p.add_file("C:\\S\\IMAGES\\A.GIF");
    p.add_file("C:\\S\\IMAGES\\B.GIF");
    p.add_directory("C:\\S\\IMAGE~1", "images");
    p.add_file("C:\\S\\IMAGE~1\\A.GIF");
    p.add_file("C:\\DRAVIX.CFG", config(1, 1));
    p.set_current("C:\\S");
    install_lfn_driver(p);
    EXPECT_EQ(run_with(p, cd_mode ? std::vector<std::string>{"-R", "-l", "-F", "-c"}
                                  : std::vector<std::string>{"-R", "-l", "-F"}),
              2);
    EXPECT_EQ(p.stdout_bytes(),
              dos(cd_mode ? "binary\nmkdir images\ncd images\nput images\\a.gif a.gif\nput images\\b.gif b.gif\n"
                            "cdup\ncd images\nput image~1\\a.gif a.gif\ncdup\nbye\n"
                          : "binary\nmkdir images\nput images\\a.gif images/a.gif\nput images\\b.gif images/b.gif\n"
                            "put image~1\\a.gif images/a.gif\nbye\n"));
    // Searched for rather than compared whole, because the walk also reports the directories it
    // searches on this stream.
    EXPECT_NE(p.stderr_bytes().find(clash("IMAGES\\A.GIF", "IMAGE~1\\A.GIF", "images/a.gif")), std::string::npos)
        << p.stderr_bytes();
  }
}

TEST(Mirror, BaseTimeFileIsKeptOutByLongNameToo) {
  SimulatedPlatform p;
  for (const char* dir : {"C:\\S\\", "C:\\S\\SUB\\"}) {
    // The 8.3 name BASETI~1 does not match the configured name, so only the long name, compared
    // without regard to case, can keep this file out. It is kept out in each directory, and
    // without -t.
    p.add_file(std::string(dir) + "BASETI~1", "", 0, "Base Time");
    p.add_file(std::string(dir) + "KEEP.TXT");
  }
  p.add_file("C:\\DRAVIX.CFG", dos("[dravix.generic]\ntimefile.file \"base time\"\n"));
  p.set_current("C:\\S");
  install_lfn_driver(p);
  EXPECT_EQ(run_with(p, {"-R"}), 0);
  EXPECT_EQ(p.stdout_bytes(), dos("TYPE I\nSTOR KEEP.TXT KEEP.TXT\nSTOR SUB/KEEP.TXT SUB\\KEEP.TXT\nQUIT\n"));
}

// The output file is recognised by its place and not by its name alone. The spelling may differ
// from the walk's: .\sub/out.txt, with a leading dot, mixed slashes and small letters, still means
// SUB\OUT.TXT.
TEST(Mirror, OutputFileWithADirectoryPartIsKeptOutOnlyThere) {
  struct Case {
    const char* output;
    const char* listed;  // the OUT.TXT files the script lists
  } cases[] = {
      {"SUB\\OUT.TXT", "STOR OUT.TXT OUT.TXT\nSTOR MYDOCS~1/OUT.TXT MYDOCS~1\\OUT.TXT\n"},
      {".\\sub/out.txt", "STOR OUT.TXT OUT.TXT\nSTOR MYDOCS~1/OUT.TXT MYDOCS~1\\OUT.TXT\n"},
      {"MYDOCS~1\\out.txt", "STOR OUT.TXT OUT.TXT\nSTOR SUB/OUT.TXT SUB\\OUT.TXT\n"},
      // Outside the walk: a site file of that name is still uploaded.
      {"..\\OUT.TXT",
       "STOR OUT.TXT OUT.TXT\nSTOR SUB/OUT.TXT SUB\\OUT.TXT\nSTOR MYDOCS~1/OUT.TXT MYDOCS~1\\OUT.TXT\n"},
  };
  for (const auto& c : cases) {
    SimulatedPlatform p;
    p.add_file("C:\\S\\OUT.TXT");
    p.add_file("C:\\S\\SUB\\OUT.TXT");
    p.add_directory("C:\\S\\MYDOCS~1", "My Docs");
    p.add_file("C:\\S\\MYDOCS~1\\OUT.TXT");
    p.set_current("C:\\S");
    install_lfn_driver(p);
    EXPECT_EQ(run_with(p, {"-R", "-O", c.output}), 0);
    EXPECT_EQ(p.stdout_bytes(), "");
    std::string script;
    // The site's files start out empty, so the one with contents is where the script went.
    // C:\OUT.TXT exists only after the run that names ..\OUT.TXT, hence the find before its
    // contents are read.
    for (const char* file : {"C:\\OUT.TXT", "C:\\S\\SUB\\OUT.TXT", "C:\\S\\MYDOCS~1\\OUT.TXT"})
      if (p.find(file) && !p.contents(file)->empty()) script = *p.contents(file);
    EXPECT_EQ(script, dos(std::string("TYPE I\n") + c.listed + "QUIT\n")) << c.output;
  }
}

}  // namespace
}  // namespace dravix
