// Whole runs on real temporary trees over the host system, with faults that
// the disk cannot be made to show put in by a wrapper of the system or into
// the system's own calls: no file goes missing from a script without a
// message and status 2, whichever source (the DOS search or the long-name
// driver) lists the directories.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host_platform.h"
#include "run/driver.h"
#include "support/binary_run.h"
#include "support/faulty_system.h"
#include "support/run_helpers.h"
#include "posix/system_call_faults.h"
#include "upload/upload_record.h"

namespace dravix {
namespace {

using testing::dos;
using testing::FaultySystem;
using testing::SystemCallFaults;
using testing::TempTree;

// -1 is none of the statuses the tests expect, so a result that was not filled in cannot pass.
struct RunResult {
  int status = -1;
  std::string out, err;
};

// A tree whose site directory is current while a run goes on.
class HostFaults : public ::testing::Test {
 protected:
  // Faults are set by full path, so the site path is made canonical: a symbolic link in the
  // temporary directory's path would otherwise give a second spelling of the same place. The
  // working directory belongs to the whole process and is saved for TearDown.
  void SetUp() override {
    site_ = tree_.dir("site");
    site_ = std::filesystem::canonical(site_);
    old_cwd_ = std::filesystem::current_path();
  }
  // Also runs after an ASSERT has left the test body early, so the next test does not start in
  // this test's tree.
  void TearDown() override { std::filesystem::current_path(old_cwd_); }

  // The empty case is separate because joining an empty path would add a trailing slash, and the
  // result would no longer be spelled like the directory itself.
  [[nodiscard]] std::string host(const std::string& relative = {}) const {
    return relative.empty() ? site_.string() : (site_ / relative).string();
  }
  void file(const std::string& relative) { tree_.file("site/" + relative); }

  // One run in the site with `args`; `faults` sets up the wrapped system.
  RunResult run_in_site(std::vector<std::string> args, bool driver,
                  const std::function<void(FaultySystem&)>& faults = {}) {
    // The scripts name files relative to the current directory, so the run has to start inside the
    // site.
    std::filesystem::current_path(site_);
    // Declared before the system and the platform, so it outlives both: the captured streams write
    // into it through pointers.
    RunResult r;
    auto system = std::make_unique<FaultySystem>(make_host_system());
    system->capture_streams(&r.out, &r.err);
    // Removes settings that the environment of whoever starts the tests could bring into the run.
    for (const char* name : {"DRAVIX", "DRAVIX_SCRIPT"}) system->set_environment(name, std::nullopt);
    // "off" leaves the listing to the DOS search; with the variable unset the long-name driver
    // does it. Each test goes through both, since each source reads directories in its own way.
    system->set_environment("DRAVIX_VFATBIOS", driver ? std::nullopt : std::optional<std::string>("off"));
    // The last moment to set faults: the next statement moves the system into the platform and
    // leaves this pointer empty.
    if (faults) faults(*system);
    auto platform = make_host_platform(std::move(system));
    args.insert(args.begin(), "dravix");
    std::vector<const char*> argv;
    // These pointers lead into the strings of `args`, so the program name has to be inserted
    // before this loop and `args` left alone after it.
    for (const auto& a : args) argv.push_back(a.c_str());
    r.status = run(static_cast<int>(argv.size()), argv.data(), *platform);
    std::filesystem::current_path(old_cwd_);
    return r;
  }

  TempTree tree_;
  std::filesystem::path site_;
  std::filesystem::path old_cwd_;
};

// Each fault must cost only the entries it hides: the rest of the tree is still sent, one message
// names the trouble, and the status is 2.
TEST_F(HostFaults, AListingThatMissesEntriesIsReported) {
  file("A.HTM");
  file("SUB/B1.HTM");
  file("SUB/B2.HTM");
  file("Z.HTM");
  // `errors` holds only what follows the progress lines; the loop adds those. `faults` is given
  // the host path of SUB, and is empty for the run without a fault.
  struct Case {
    const char* what;
    std::function<void(FaultySystem&, const std::string& sub)> faults;
    std::string script;
    std::string errors;
    int status;
  } cases[] = {
      {"no fault", {},
       "TYPE I\nSTOR A.HTM A.HTM\nSTOR SUB/B1.HTM SUB\\B1.HTM\nSTOR SUB/B2.HTM SUB\\B2.HTM\nSTOR Z.HTM Z.HTM\nQUIT\n",
       "", 0},
      {"a directory that cannot be read lists empty, and the walk goes on",
       [](FaultySystem& s, const std::string& sub) { s.fail_read(sub, HostRead::failed); },
       "TYPE I\nSTOR A.HTM A.HTM\nSTOR Z.HTM Z.HTM\nQUIT\n",
       "dravix: SUB: cannot list directory.\n", 2},
      {"a read error part-way",
       [](FaultySystem& s, const std::string& sub) { s.fail_read(sub, HostRead::failed_part_way, 1); },
       "TYPE I\nSTOR A.HTM A.HTM\nSTOR SUB/B1.HTM SUB\\B1.HTM\nSTOR Z.HTM Z.HTM\nQUIT\n",
       "dravix: SUB: listing cut short by a read error.\n", 2},
      {"an entry gone before its status",
       [](FaultySystem& s, const std::string& sub) { s.vanish(sub, "B1.HTM"); },
       "TYPE I\nSTOR A.HTM A.HTM\nSTOR SUB/B2.HTM SUB\\B2.HTM\nSTOR Z.HTM Z.HTM\nQUIT\n",
       "dravix: warning: SUB\\B1.HTM vanished before its status was read; passed over.\n", 2},
      {"a read error part-way through the directory walked",
       [this](FaultySystem& s, const std::string&) { s.fail_read(host(), HostRead::failed_part_way, 1); },
       "TYPE I\nSTOR A.HTM A.HTM\nQUIT\n",
       "dravix: .: listing cut short by a read error.\n", 2},
  };
  for (const auto& c : cases) {
    for (const bool driver : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (driver ? ", with the driver" : ", DOS search"));
      // The lambda supplies the path of SUB and skips the empty function, since calling an empty
      // std::function throws.
      const RunResult r = run_in_site({"-R"}, driver, [&](FaultySystem& s) {
        if (c.faults) c.faults(s, host("SUB"));
      });
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.out, dos(c.script));
      // When the top listing breaks off after its first entry, A.HTM, the walk does not learn of
      // SUB, so the progress line for SUB must be missing too.
      const bool top_cut = c.errors.starts_with("dravix: .:");
      const std::string progress = "Searching directory []...\n";
      EXPECT_EQ(r.err, dos(top_cut ? progress + c.errors : progress + "Searching directory [SUB]...\n" + c.errors));
    }
  }
}

// The reads the platform makes of the real system besides whole listings:
// the names alone (a look-up of one name, the configuration file's in the
// walked directory), the statuses of those names when the walk then reads
// that directory, and a directory resolved to be entered or returned to.
TEST_F(HostFaults, EveryReadPathOfTheSystemCanFail) {
  file("A.HTM");
  file("SUB/B1.HTM");
  file("Z.HTM");
  // What a run without faults writes. The first case expects exactly this, because the walk's own
  // read makes up for the failed look-up of names.
  const std::string full = "TYPE I\nSTOR A.HTM A.HTM\nSTOR SUB/B1.HTM SUB\\B1.HTM\nSTOR Z.HTM Z.HTM\nQUIT\n";
  const std::string walked = "Searching directory []...\nSearching directory [SUB]...\n";
  // Here `errors` is the whole error output, progress lines included. The last case's script has
  // no QUIT: a walk that cannot return to the parent stops there, with Z.HTM unsent.
  struct Case {
    const char* what;
    std::function<void(FaultySystem&)> faults;
    std::string script;
    std::string errors;
    int status;
  } cases[] = {
      {"a failed read of the names alone leaves the walk's own read to list the directory",
       [this](FaultySystem& s) { s.fail_names(host()); }, full, walked, 0},
      {"a directory whose names and listing cannot be read",
       [this](FaultySystem& s) {
         // Both reads have to fail for the directory to be lost; with the names alone failing, the
         // listing still succeeds, as in the case before.
         s.fail_names(host());
         s.fail_read(host(), HostRead::failed);
       },
       "TYPE I\nQUIT\n", "Searching directory []...\ndravix: .: cannot list directory.\n", 2},
      {"the statuses of the names read before cannot be read",
       [this](FaultySystem& s) { s.fail_statuses(host()); },
       "TYPE I\nQUIT\n", "Searching directory []...\ndravix: .: cannot list directory.\n", 2},
      {"a subdirectory gone before it is entered",
       [this](FaultySystem& s) { s.fail_directory(host("SUB")); },
       "TYPE I\nSTOR A.HTM A.HTM\nSTOR Z.HTM Z.HTM\nQUIT\n", walked + "dravix: SUB: cannot enter directory.\n", 2},
      {"the parent gone before the walk returns to it",
       [this](FaultySystem& s) { s.fail_directory(host()); },
       "TYPE I\nSTOR A.HTM A.HTM\nSTOR SUB/B1.HTM SUB\\B1.HTM\n",
       walked + "dravix: SUB: cannot return to the parent directory.\n", 2},
  };
  for (const auto& c : cases) {
    for (const bool driver : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (driver ? ", with the driver" : ", DOS search"));
      const RunResult r = run_in_site({"-R"}, driver, c.faults);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.out, dos(c.script));
      EXPECT_EQ(r.err, dos(c.errors));
    }
  }
}

// Only "." and ".." of the walked directory are read when every read fails.
TEST_F(HostFaults, AWalkedDirectoryThatCannotBeReadIsNamedAsTheArgumentNamesIt) {
  file("SUB/B1.HTM");
  for (const bool driver : {false, true}) {
    SCOPED_TRACE(driver ? "with the driver" : "DOS search");
    // The fault is set on the name on disk, SUB, while the argument says "sub"; the messages must
    // repeat the argument's spelling.
    const RunResult r = run_in_site({"-R", "-d", "sub"}, driver,
                              [&](FaultySystem& s) { s.fail_read(host("SUB"), HostRead::failed); });
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, dos("TYPE I\nQUIT\n"));
    EXPECT_EQ(r.err, dos("Searching directory [sub]...\ndravix: sub: cannot list directory.\n"));
  }
}

// A base time moved after a listing that missed files would keep those
// files off every later upload.
TEST_F(HostFaults, NoBaseTimeIsRefreshedAfterAListingThatMissedEntries) {
  file("A.HTM");
  file("SUB/B1.HTM");
  file("SUB/B2.HTM");
  file("OK/C.HTM");
  for (const bool driver : {false, true}) {
    SCOPED_TRACE(driver ? "with the driver" : "DOS search");
    // SUB gives one entry and then fails, while the top directory and OK are read whole.
    const RunResult r = run_in_site({"-R", "-T"}, driver,
                              [&](FaultySystem& s) { s.fail_read(host("SUB"), HostRead::failed_part_way, 1); });
    EXPECT_EQ(r.status, 2);
    // Each directory is judged by its own listing: the top one gets its base time although a
    // directory below it was cut short.
    EXPECT_TRUE(std::filesystem::exists(host("BASETIME.___")));
    EXPECT_TRUE(std::filesystem::exists(host("OK/BASETIME.___")));
    EXPECT_FALSE(std::filesystem::exists(host("SUB/BASETIME.___")));
    // Both files have to go before the second pass, or its checks would be met by what the first
    // pass left.
    std::filesystem::remove(host("BASETIME.___"));
    std::filesystem::remove(host("OK/BASETIME.___"));
  }
}

// The file's name holds one backslash, which DOS would take for a separator. The message shows it
// as \x5C after the host path, as there is no DOS path to print, and the status is 2 although
// every listing succeeded.
TEST_F(HostFaults, APassedOverNameMakesTheScriptIncomplete) {
  file("A.HTM");
  file("SUB/back\\slash");
  for (const bool driver : {false, true}) {
    SCOPED_TRACE(driver ? "with the driver" : "DOS search");
    const RunResult r = run_in_site({"-R"}, driver);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, dos("TYPE I\nSTOR A.HTM A.HTM\nQUIT\n"));
    EXPECT_EQ(r.err, dos("Searching directory []...\nSearching directory [SUB]...\ndravix: warning: " + host("SUB") +
                         "/back\\x5Cslash is a name DOS cannot hold; passed over.\n"));
  }
}

// A: 40 levels below the walked directory, each open while the next is
// listed, with the deepest path at the 81-byte limit.
TEST_F(HostFaults, TheDriverServesEveryDepthTheWalkAccepts) {
  // The same path in both spellings, as the script names the remote file with slashes and the
  // local one with backslashes. Forty levels of two characters and the "F" make 81.
  std::string host_path, dos_path;
  for (int i = 0; i < 40; ++i) {
    host_path += "A/";
    dos_path += "A\\";
  }
  file(host_path + "F");
  std::string progress = "Searching directory []...\n";
  // Each step of 2 goes one level deeper, and n - 1 drops the trailing backslash: n = 4 gives
  // "A\A". The loop adds 40 lines, the last for n = 80.
  for (std::size_t n = 2; n <= dos_path.size(); n += 2) progress += "Searching directory [" + dos_path.substr(0, n - 1) + "]...\n";
  for (const bool driver : {false, true}) {
    SCOPED_TRACE(driver ? "with the driver" : "DOS search");
    const RunResult r = run_in_site({"-R"}, driver);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, dos("TYPE I\nSTOR " + host_path + "F " + dos_path + "F\nQUIT\n"));
    EXPECT_EQ(r.err, dos(progress));
  }
}

// The start directory is held, and every directory below it entered, read
// and statted through the descriptor of the one above it: no path below the
// start reaches the system whole, with or without the driver, the times
// of "." and ".." and the statuses of files (-t) included.
TEST_F(HostFaults, NothingBelowTheStartIsReachedByItsWholePath) {
  file("A.HTM");
  file("SUB/B1.HTM");
  file("SUB/DEEP/C.HTM");
  for (const bool driver : {false, true}) {
    SCOPED_TRACE(driver ? "with the driver" : "DOS search");
    SystemCallFaults calls;
    const RunResult r = run_in_site({"-R", "-t"}, driver);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> below;
    for (const auto& path : calls.whole_paths())
      if (path.starts_with(host() + "/") || path == host()) below.push_back(path);
    EXPECT_EQ(below, std::vector<std::string>());
  }
}

// A listed file costs its one status call in the listing, whatever the
// form; with an upload record, one open more where its bytes are read for
// their digest (a file the record does not hold yet), none once it does.
TEST_F(HostFaults, AListedFileCostsOneStatusCall) {
  const std::string config = tree_.file("rec.ini", "[dravix.generic]\nupload_record SITE.REC\n");
  // Saved before the record is made: a file of its second is read again.
  for (const char* name : {"A.HTM", "SUB/B.HTM"}) {
    file(name);
    std::filesystem::last_write_time(site_ / name,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  }
  using Call = SystemCallFaults::Call;
  for (const char* form : {"dos", "host", "sftp", "lftp"}) {
    for (const bool driver : {false, true}) {
      SCOPED_TRACE(std::string(form) + (driver ? ", with the driver" : ", DOS search"));
      std::filesystem::remove(site_ / "SITE.REC");
      const auto in_form = [&](FaultySystem& s) { s.set_environment("DRAVIX_SCRIPT", std::string(form)); };
      // What each file cost in one run.
      const auto costs = [&](const std::vector<std::string>& args) {
        SystemCallFaults calls;
        const RunResult r = run_in_site(args, driver, in_form);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::pair<int, int>> out;
        for (const char* name : {"A.HTM", "SUB/B.HTM"})
          out.emplace_back(calls.calls_reaching(Call::fstatat, host(name)),
                           calls.calls_reaching(Call::openat, host(name)));
        return std::pair(out, r.out);
      };
      using Costs = std::vector<std::pair<int, int>>;
      EXPECT_EQ(costs({"-R"}).first, (Costs{{1, 0}, {1, 0}}));
      EXPECT_EQ(costs({"-R", "-t"}).first, (Costs{{1, 0}, {1, 0}}));
      const std::vector<std::string> with_record = {"-R", "-t", "-C", config};
      const auto [first, script] = costs(with_record);
      EXPECT_EQ(first, (Costs{{1, 1}, {1, 1}}));
      const std::string uploaded = tree_.file("upload.txt", script).string();
      std::vector<std::string> confirm = with_record;
      confirm.insert(confirm.end(), {"-U", uploaded});
      ASSERT_EQ(run_in_site(confirm, driver, in_form).status, 0);
      EXPECT_EQ(costs(with_record).first, (Costs{{1, 0}, {1, 0}}));
    }
  }
}

// The real thing, where permission bits count (not for root; the cases of
// FailedSystemCallsAreReported put the same bits in for anyone).
TEST_F(HostFaults, DirectoriesWithoutReadOrSearchPermission) {
  // Root reads and enters directories whatever their mode, so the expected errors would not
  // appear.
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not keep root out";
  file("A.HTM");
  file("NOREAD/B.HTM");
  file("NOSEARCH/C.HTM");
  // 0300 allows entering but not reading, so the walk gets in and fails to list. 0600 below allows
  // reading the names but not entering, so that directory fails one step earlier, with the other
  // message. The modes are put back after the loop, because a directory closed in this way cannot
  // be emptied; the checks in the loop are EXPECT, so a failed one does not skip that.
  ASSERT_EQ(::chmod(host("NOREAD").c_str(), 0300), 0);
  ASSERT_EQ(::chmod(host("NOSEARCH").c_str(), 0600), 0);
  for (const bool driver : {false, true}) {
    SCOPED_TRACE(driver ? "with the driver" : "DOS search");
    const RunResult r = run_in_site({"-R"}, driver);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, dos("TYPE I\nSTOR A.HTM A.HTM\nQUIT\n"));
    EXPECT_EQ(r.err, dos("Searching directory []...\nSearching directory [NOREAD]...\n"
                         "dravix: NOREAD: cannot list directory.\nSearching directory [NOSEARCH]...\n"
                         "dravix: NOSEARCH: cannot enter directory.\n"));
  }
  ::chmod(host("NOREAD").c_str(), 0755);
  ::chmod(host("NOSEARCH").c_str(), 0755);
}

// The system's own error branches, reached by failing its calls: a read of
// a directory's records that fails at once or after the first, one entry's
// status, the open that enters a directory, and the permission bits (a
// directory that may be searched but not read is entered for its path
// alone, then cannot be listed), whoever runs the test.
TEST_F(HostFaults, FailedSystemCallsAreReported) {
  file("A.HTM");
  file("SUB/B1.HTM");
  file("SUB/B2.HTM");
  file("Z.HTM");
  using Call = SystemCallFaults::Call;
  const std::string full =
      "TYPE I\nSTOR A.HTM A.HTM\nSTOR SUB/B1.HTM SUB\\B1.HTM\nSTOR SUB/B2.HTM SUB\\B2.HTM\nSTOR Z.HTM Z.HTM\nQUIT\n";
  const std::string without_sub = "TYPE I\nSTOR A.HTM A.HTM\nSTOR Z.HTM Z.HTM\nQUIT\n";
  const std::string walked = "Searching directory []...\nSearching directory [SUB]...\n";
  const std::string sub = host("SUB");
  struct Case {
    const char* what;
    std::function<void(SystemCallFaults&)> faults;
    std::string script;
    std::string errors;
    int status;
  } cases[] = {
      {"no fault", [](SystemCallFaults&) {}, full, walked, 0},
      {"the first read of a directory's records fails",
       [&](SystemCallFaults& f) { f.fail(Call::getdents, sub, EIO, 1); }, without_sub,
       walked + "dravix: SUB: cannot list directory.\n", 2},
      {"a read of a directory's records fails after the first",
       [&](SystemCallFaults& f) { f.fail(Call::getdents, sub, EIO, 2); }, full,
       walked + "dravix: SUB: listing cut short by a read error.\n", 2},
      {"one entry's status fails",
       [&](SystemCallFaults& f) { f.fail(Call::fstatat, sub + "/B1.HTM", EIO); },
       "TYPE I\nSTOR A.HTM A.HTM\nSTOR SUB/B2.HTM SUB\\B2.HTM\nSTOR Z.HTM Z.HTM\nQUIT\n",
       walked + "dravix: warning: SUB\\B1.HTM vanished before its status was read; passed over.\n", 2},
      {"the names read to look one up fail: the walk's own read lists the directory",
       [&](SystemCallFaults& f) { f.fail(Call::getdents, host(), EIO, 1); }, full, walked, 0},
      {"one entry's status fails where the names were read for a look-up first",
       [&](SystemCallFaults& f) { f.fail(Call::fstatat, host("Z.HTM"), EIO); },
       "TYPE I\nSTOR A.HTM A.HTM\nSTOR SUB/B1.HTM SUB\\B1.HTM\nSTOR SUB/B2.HTM SUB\\B2.HTM\nQUIT\n",
       "Searching directory []...\ndravix: warning: Z.HTM vanished before its status was read; passed over.\n"
       "Searching directory [SUB]...\n",
       2},
      {"the open that enters a directory fails",
       [&](SystemCallFaults& f) { f.fail_entering(sub, EMFILE); }, without_sub,
       walked + "dravix: SUB: cannot enter directory.\n", 2},
      {"a directory that may not be searched", [&](SystemCallFaults& f) { f.deny_search(sub); }, without_sub,
       walked + "dravix: SUB: cannot enter directory.\n", 2},
      {"a directory that may be searched, not read", [&](SystemCallFaults& f) { f.deny_read(sub); }, without_sub,
       walked + "dravix: SUB: cannot list directory.\n", 2},
  };
  for (const auto& c : cases) {
    for (const bool driver : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (driver ? ", with the driver" : ", DOS search"));
      SystemCallFaults faults;
      c.faults(faults);
      const RunResult r = run_in_site({"-R"}, driver);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.out, dos(c.script));
      EXPECT_EQ(r.err, dos(c.errors));
    }
  }
}

TEST_F(HostFaults, ARecordWhoseRenameFailsLeavesTheOldOne) {
  const std::string old = "dravix upload record 2\nan old one\n";
  tree_.file("site/SITE.REC", old);
  auto system = std::make_unique<FaultySystem>(make_host_system());
  system->fail_renames();
  auto platform = make_host_platform(std::move(system));
  std::filesystem::current_path(site_);
  RecordTable table;
  table.add(RecordKind::file, "index.html", {1, 1});
  static_cast<void>(table.finish());
  std::string problem;
  EXPECT_FALSE(write_upload_record(*platform, "SITE.REC", {"dos", "", ""}, entries_of(table), problem));
  std::filesystem::current_path(old_cwd_);
  EXPECT_EQ(problem, "cannot rename SITE.$$$ to the record");
  EXPECT_EQ(tree_.read("site/SITE.REC"), old);
  EXPECT_FALSE(std::filesystem::exists(site_ / "SITE.$$$"));
}

TEST_F(HostFaults, ARecordKeepsWhatAListingMissedOrPassedOver) {
  const std::string config = tree_.file("dravix.ini", "[dravix.generic]\nupload_record SITE.REC\ndelete_removed 1\n");
  for (const bool driver : {false, true}) {
    std::filesystem::remove_all(site_);
    std::filesystem::create_directories(site_);
    file("A.HTM");
    file("Z.HTM");
    file("SUB/B.HTM");
    file("SUB/C.HTM");
    const std::vector<std::string> args = {"-R", "-t", "-C", config};
    // A run whose script is uploaded: its record confirmed.
    const auto uploaded = [&](const RunResult& made) {
      const std::string script = tree_.file("upload.txt", made.out).string();
      std::vector<std::string> confirm = args;
      confirm.insert(confirm.end(), {"-U", script});
      const RunResult r = run_in_site(confirm, driver);
      EXPECT_EQ(r.status, 0) << r.err;
      return made;
    };
    ASSERT_EQ(uploaded(run_in_site(args, driver)).status, 0);
    const std::string first = tree_.read("site/SITE.REC");
    ASSERT_NE(first.find("F 1 "), std::string::npos) << first;
    std::filesystem::remove(site_ / "Z.HTM");
    std::filesystem::remove(site_ / "SUB/C.HTM");
    // A name the program cannot hold keeps the top directory from being
    // whole; the subdirectory cannot be read at all.
    file("bad\x01name.htm");
    const RunResult r =
        uploaded(run_in_site(args, driver, [&](FaultySystem& s) { s.fail_read(host("SUB"), HostRead::failed); }));
    EXPECT_EQ(r.status, 2) << driver;
    EXPECT_EQ(r.out, dos("TYPE I\nQUIT\n")) << driver << r.err;
    EXPECT_EQ(tree_.read("site/SITE.REC"), first) << driver;
    // Once both are whole again, what went is removed.
    std::filesystem::remove(site_ / "bad\x01name.htm");
    const RunResult whole = run_in_site(args, driver);
    EXPECT_EQ(whole.status, 0) << driver << whole.err;
    EXPECT_EQ(whole.out, dos("TYPE I\nDELE SUB/C.HTM\nDELE Z.HTM\nQUIT\n")) << driver;
  }
}

}  // namespace
}  // namespace dravix
