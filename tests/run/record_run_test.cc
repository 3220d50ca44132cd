// Whole runs with an upload record: what each run lists, removes and makes
// room for, the record it leaves behind, and the runs that must leave the
// record or the server alone.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "lfn/lfn.h"
#include "support/run_helpers.h"
#include "support/simulated_lfn_driver.h"
#include "support/simulated_platform.h"
#include "upload/content_digest.h"
#include "upload/host_arguments.h"
#include "upload/script_writer.h"
#include "upload/upload_record.h"

namespace dravix {
namespace {

using testing::dos;

// What one call of RecordRuns::run() gave back. Both statuses start at -1, so a step that was not
// made cannot pass for one that ended with 0.
struct RunOutput {
  int status = -1;
  std::string script;
  std::string errors;
  int confirmed = -1;  // the status of -U after the upload; -1 where none ran
  std::string confirm_errors;
};

// A site in C:\SITE and the runs made over it; each run's output is what it
// added to the captured streams.
class RecordRuns : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so each begins with an empty disk. Tests that loop
  // over a table call fresh() themselves, or the record left by one case would be read by the
  // next.
  void SetUp() override { fresh(); }
  // A new, empty disk.
  void fresh() {
    // The old platform is destroyed here, with its files and captured streams. A reference from
    // P() or a node from find() must not be kept across this call.
    disk_ = std::make_unique<SimulatedPlatform>();
    disk_->set_current("C:\\");
    // The new platform's streams start empty, so the marks go back to 0 with it; left at their old
    // values, they would make run() cut from beyond the end of the text.
    out_seen_ = err_seen_ = 0;
  }
  // Looked up through the pointer on each use, so that after fresh() the helpers and lambdas work
  // on the new disk.
  SimulatedPlatform& P() { return *disk_; }

  // Each run as a process of its own begins: in C:\. `uploaded`: the
  // script, written to standard output, is then uploaded with success, and
  // the upload confirmed (-U) as a chain of commands does.
  RunOutput run(const std::function<void(RunContext&)>& more = {}, bool uploaded = true) {
    // Both contexts of a run, the one that writes the script and the one that confirms it, are set
    // up by this one lambda, so they agree on form, directory and record. The order matters:
    // set_defaults comes first, the fixture's own values next, and `more` last, where a test can
    // override what was set before it.
    const auto begin = [&](RunContext& ctx) {
      P().set_current("C:\\");
      // The run starts with the line end of the form under test. That is why DOS-form tests
      // compare with dos(...), while those of the host, sftp and lftp forms compare with plain
      // text.
      P().start_run({line_end_of(form), {}});
      set_defaults(ctx.settings, form);
      ctx.script_form = form;
      // Only the host form asks for long names here. Whether there are any depends on the test
      // having called install_lfn_driver() before the run.
      if (form == ScriptForm::host) {
        ctx.settings.use_vfat = 1;
        check_long_name_service(ctx);
      }
      static_cast<void>(ctx.settings.search_dir.assign("SITE"));
      // A bare name, which is looked for in the directory walked: the file is C:\SITE\SITE.REC,
      // the default path of record() below.
      static_cast<void>(ctx.settings.upload_record.assign("SITE.REC"));
      ctx.settings.recursive = 1;
      // 1 removes from the server what is gone from the site, unless more than half of the
      // recorded files are gone. Tests that delete more than that set 2 through `more`.
      ctx.settings.delete_removed = 1;
      // An empty std::function throws when called, and a plain run() passes one.
      if (more) more(ctx);
    };
    RunOutput r;
    {
      // The block ends the writing context before the output is read and before the confirmation
      // gets a context of its own, as two separate processes would have it.
      RunContext ctx(P());
      begin(ctx);
      r.status = write_script(ctx);
      // With an output file the script does not come through standard output, so there is no text
      // here to confirm with, and the record stays as it was before the run.
      uploaded = uploaded && ctx.settings.output_file.empty();
    }
    // Both streams are flushed before their bytes are taken, or text still held in a buffer would
    // be missing from this run's output and turn up in the next one's.
    P().standard_output().flush();
    P().standard_error().flush();
    r.script = P().stdout_bytes().substr(out_seen_);
    r.errors = P().stderr_bytes().substr(err_seen_);
    // A status of 2 is confirmed too: a run that only warned has still written a script. The tests
    // of refused records rely on it, since they expect status 2 and then a new record on the disk.
    if (uploaded && r.status != 1) {
      // The script is stored beside C:\SITE and not in it, so that a later run does not list it as
      // a page.
      P().add_file("C:\\UPLOAD.SCR").contents = r.script;
      RunContext ctx(P());
      begin(ctx);
      static_cast<void>(ctx.settings.confirm_script.assign("UPLOAD.SCR"));
      r.confirmed = confirm_upload(ctx);
      P().standard_error().flush();
      // err_seen_ still marks the start of the run here. Skipping the run's own errors as well
      // leaves what the confirmation wrote.
      r.confirm_errors = P().stderr_bytes().substr(err_seen_ + r.errors.size());
    }
    // Moved only at the end, past the output of both the run and its confirmation, so the next
    // run's cut starts with its own first byte.
    out_seen_ = P().stdout_bytes().size();
    err_seen_ = P().stderr_bytes().size();
    return r;
  }
  // Sets what -t sets. With it and a usable record, only new or changed files are listed; without
  // it, every file is.
  static void time_filter(RunContext& ctx) { ctx.settings.timefile_use = 1; }

  // The record as stored, with the DOS form's line ends made plain and each
  // file's digest left out where it is one (an unknown one, "-", stays);
  // ContentDigests holds the digests to the files' bytes.
  std::string record(std::string_view path = "C:\\SITE\\SITE.REC") {
    // A missing record gives "(none)", which matches no expected text, so the comparison fails
    // with a readable message.
    std::string text = P().contents(path).value_or("(none)");
    std::string out;
    for (char c : text)
      if (c != '\r') out += c;
    std::string kept;
    std::size_t at = 0;
    while (at < out.size()) {
      // Each line keeps its line feed, and a last line without one runs to the end of the text, so
      // a record cut short comes back cut short.
      std::size_t end = out.find('\n', at);
      end = end == std::string::npos ? out.size() : end + 1;
      std::string line = out.substr(at, end - at);
      at = end;
      if (line.starts_with("F ")) {
        // `third` is the space before the digest and `fourth` the one after it. In "F 4 100
        // <digest> SITE/INDEX.HTM" they are found by skipping the size (the space at 3) and the
        // time (the space at 7). Erasing from the one up to the other leaves "F 4 100
        // SITE/INDEX.HTM". Spaces in the path do no harm, since the path comes last.
        const std::size_t third = line.find(' ', line.find(' ', 2) + 1);
        const std::size_t fourth = line.find(' ', third + 1);
        if (read_digest_text(std::string_view(line).substr(third + 1, fourth - third - 1))) line.erase(third, fourth - third);
      }
      kept += line;
    }
    return kept;
  }
  // The five lines that open a record of format 2. The made line is the simulated clock's time
  // when no test has moved it; tests that call set_now() do not compare a record they made with
  // this header.
  static std::string header(std::string_view form = "dos", std::string_view start = "") {
    return "dravix upload record 2\nform " + std::string(form) + "\nstart " + std::string(start) +
           "\ndirectory SITE\nmade 1000000000\n";
  }
  // Four files, all saved at time 100, with sizes 4, 4, 5 and 3: the first two numbers of their F
  // lines. Scripts list them in the order they were put on the disk, while the record sorts by
  // path, so the expected texts differ in order.
  void site() {
    P().add_file("C:\\SITE\\INDEX.HTM", "home", 100);
    P().add_file("C:\\SITE\\NEWS.HTM", "news", 100);
    P().add_file("C:\\SITE\\DOCS\\GUIDE.HTM", "guide", 100);
    P().add_file("C:\\SITE\\DOCS\\FAQ.HTM", "faq", 100);
  }
  // Takes an entry off the disk without a run seeing it go; a directory takes all it holds along.
  // The ASSERT leaves only this helper, so after a wrong path the test itself goes on. Nodes found
  // earlier at or below the path are dangling afterwards.
  void remove(std::string_view path) {
    SimulatedPlatform::Node* node = P().find(path);
    ASSERT_NE(node, nullptr) << path;
    auto& siblings = node->parent->children;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
      if (it->get() == node) {
        // Erasing makes the loop's iterator invalid, so the function returns at once.
        siblings.erase(it);
        return;
      }
    }
  }

  // To be set before the first run of a test, as it decides the defaults, the line ends and the
  // form named in the record. fresh() does not set it back.
  ScriptForm form = ScriptForm::dos;

 private:
  std::unique_ptr<SimulatedPlatform> disk_;
  std::size_t out_seen_ = 0;
  std::size_t err_seen_ = 0;
};

// What follows header() once site() has been uploaded with full paths: a size, a time and a path
// on each F line, sorted by path. The closing number counts D and F lines together, here one
// directory and four files.
const char* const kFirstRecord =
    "D SITE/DOCS\n"
    "F 3 100 SITE/DOCS/FAQ.HTM\n"
    "F 5 100 SITE/DOCS/GUIDE.HTM\n"
    "F 4 100 SITE/INDEX.HTM\n"
    "F 4 100 SITE/NEWS.HTM\n"
    "end 5\n";

TEST_F(RecordRuns, WithoutARecordKeyNothingChanges) {
  site();
  // Runs after the fixture has set the record's name, so clearing it here leaves the run without a
  // record.
  const RunOutput r = run([](RunContext& ctx) { ctx.settings.upload_record.clear(); });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.script, dos("TYPE I\nSTOR SITE/INDEX.HTM SITE\\INDEX.HTM\nSTOR SITE/NEWS.HTM SITE\\NEWS.HTM\n"
                          "STOR SITE/DOCS/GUIDE.HTM SITE\\DOCS\\GUIDE.HTM\nSTOR SITE/DOCS/FAQ.HTM SITE\\DOCS\\FAQ.HTM\n"
                          "QUIT\n"));
  EXPECT_EQ(P().find("C:\\SITE\\SITE.REC"), nullptr);
}

// Only the record itself and its temporary file beside it are kept out of the listing. A file that
// has the record's name in another directory is a page like the others: DOCS\SITE.REC is sent and
// recorded with its 6 bytes.
TEST_F(RecordRuns, ANewRecordHoldsEveryFileAndIsNeverListed) {
  site();
  P().add_file("C:\\SITE\\SITE.$$$", "dravix upload record 1\r\n", 100);  // left by a run that stopped
  P().add_file("C:\\SITE\\DOCS\\SITE.REC", "a page", 100);                // a file of the site
  const RunOutput r = run(time_filter);
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.script, dos("TYPE I\nSTOR SITE/INDEX.HTM SITE\\INDEX.HTM\nSTOR SITE/NEWS.HTM SITE\\NEWS.HTM\n"
                          "STOR SITE/DOCS/GUIDE.HTM SITE\\DOCS\\GUIDE.HTM\nSTOR SITE/DOCS/FAQ.HTM SITE\\DOCS\\FAQ.HTM\n"
                          "STOR SITE/DOCS/SITE.REC SITE\\DOCS\\SITE.REC\nQUIT\n"));
  EXPECT_EQ(record(), header() +
                          "D SITE/DOCS\n"
                          "F 3 100 SITE/DOCS/FAQ.HTM\n"
                          "F 5 100 SITE/DOCS/GUIDE.HTM\n"
                          "F 6 100 SITE/DOCS/SITE.REC\n"
                          "F 4 100 SITE/INDEX.HTM\n"
                          "F 4 100 SITE/NEWS.HTM\n"
                          "end 6\n");
  // The leftover temporary file is gone once the new record is in place.
  EXPECT_EQ(P().find("C:\\SITE\\SITE.$$$"), nullptr);
  // The same again: nothing has changed, nothing is listed.
  const RunOutput again = run(time_filter);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.script, dos("TYPE I\nQUIT\n"));
}

// Each file changes in a different way. INDEX.HTM grows from 4 to 9 bytes at the same time stamp,
// NEWS.HTM keeps its size but has other bytes and an older time, and GUIDE.HTM has only a newer
// time. The first two are listed. The third has the digest the record holds, so it is not.
TEST_F(RecordRuns, AChangeOfSizeOrBytesListsTheFileOlderToo) {
  site();
  ASSERT_EQ(run(time_filter).status, 0);
  P().find("C:\\SITE\\INDEX.HTM")->contents = "home page";       // size alone
  P().find("C:\\SITE\\NEWS.HTM")->contents = "NEWS";              // restored from a backup: older,
  P().find("C:\\SITE\\NEWS.HTM")->mtime = 50;                    // other bytes of the same size
  P().find("C:\\SITE\\DOCS\\GUIDE.HTM")->mtime = 200;            // saved again with the same bytes
  // A base-time file newer than every file does not keep them off.
  P().add_file("C:\\SITE\\BASETIME.___", {}, 1000);
  const RunOutput r = run(time_filter);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.script, dos("TYPE I\nSTOR SITE/INDEX.HTM SITE\\INDEX.HTM\nSTOR SITE/NEWS.HTM SITE\\NEWS.HTM\nQUIT\n"));
  // GUIDE.HTM was not sent, yet its new time 200 is recorded, so the next run finds size and time
  // as recorded and has no need to compare its bytes again.
  EXPECT_EQ(record(), header() +
                          "D SITE/DOCS\n"
                          "F 3 100 SITE/DOCS/FAQ.HTM\n"
                          "F 5 200 SITE/DOCS/GUIDE.HTM\n"
                          "F 9 100 SITE/INDEX.HTM\n"
                          "F 4 50 SITE/NEWS.HTM\n"
                          "end 5\n");
  // Without -t every file is listed, as always.
  const RunOutput all = run();
  EXPECT_EQ(all.script, dos("TYPE I\nSTOR SITE/INDEX.HTM SITE\\INDEX.HTM\nSTOR SITE/NEWS.HTM SITE\\NEWS.HTM\n"
                            "STOR SITE/DOCS/GUIDE.HTM SITE\\DOCS\\GUIDE.HTM\nSTOR SITE/DOCS/FAQ.HTM SITE\\DOCS\\FAQ.HTM\n"
                            "QUIT\n"));
}

// Removals follow the uploads, files first and their directory after them, because a server
// refuses to remove a directory that is not empty. The dialects differ in their words and in the
// order of names: STOR has the remote name first, put the local one.
TEST_F(RecordRuns, WhatWentIsRemovedAfterTheUploadsInBothDialects) {
  struct Case {
    ScriptDialect dialect;
    bool cd_mode;
    std::string script;
  } cases[] = {
      {kDialectFtpExe, false,
       "TYPE I\nSTOR SITE/NEW.HTM SITE\\NEW.HTM\nDELE SITE/DOCS/FAQ.HTM\nDELE SITE/DOCS/GUIDE.HTM\n"
       "DELE SITE/NEWS.HTM\nRMD SITE/DOCS\nQUIT\n"},
      {kDialectUnix, false,
       "binary\nput SITE\\NEW.HTM SITE/NEW.HTM\ndelete SITE/DOCS/FAQ.HTM\ndelete SITE/DOCS/GUIDE.HTM\n"
       "delete SITE/NEWS.HTM\nrmdir SITE/DOCS\nbye\n"},
      // cd mode: the removals come back at the start directory, where the
      // record's paths begin.
      {kDialectUnix, true,
       "binary\nput SITE\\NEW.HTM NEW.HTM\ndelete DOCS/FAQ.HTM\ndelete DOCS/GUIDE.HTM\ndelete NEWS.HTM\n"
       "rmdir DOCS\nbye\n"},
  };
  // Each case needs a disk of its own: in cd mode the record's paths begin below SITE, in the
  // other mode with SITE/, and both runs of a case must agree on that.
  for (const auto& c : cases) {
    fresh();
    site();
    const auto settings = [&](RunContext& ctx) {
      ctx.settings.dialect = c.dialect;
      ctx.settings.use_cd_cdup = c.cd_mode ? 1 : 0;
      ctx.settings.delete_removed = 2;  // more than half go
      ctx.settings.timefile_use = 1;
    };
    ASSERT_EQ(run(settings).status, 0);
    remove("C:\\SITE\\NEWS.HTM");
    remove("C:\\SITE\\DOCS");
    P().add_file("C:\\SITE\\NEW.HTM", "new", 300);
    const RunOutput r = run(settings);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.script, dos(c.script)) << c.dialect << c.cd_mode;
    // Two F lines are left: what was removed from the server is no longer recorded, and DOCS has
    // gone with its files.
    EXPECT_EQ(record(), header() + (c.cd_mode ? "F 4 100 INDEX.HTM\nF 3 300 NEW.HTM\nend 2\n"
                                              : "F 4 100 SITE/INDEX.HTM\nF 3 300 SITE/NEW.HTM\nend 2\n"));
  }
}

// FAQ.HTM, GUIDE.HTM and NEWS.HTM are gone, 3 of 4 recorded files, which is more than half. With
// delete_removed 1 nothing is removed and the run ends with 2.
TEST_F(RecordRuns, TheGuardHoldsBackMassRemovalsAndTheRecordKeepsThem) {
  site();
  ASSERT_EQ(run(time_filter).status, 0);
  remove("C:\\SITE\\DOCS");
  remove("C:\\SITE\\NEWS.HTM");
  const RunOutput r = run(time_filter);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.script, dos("TYPE I\nQUIT\n"));
  EXPECT_NE(r.errors.find(dos("dravix: warning: SITE\\SITE.REC: 3 of the 4 files it holds are gone from the site, "
                              "more than half: none is removed from the server (delete_removed 2 removes them).\n")),
            std::string::npos)
      << r.errors;
  // The entries of the missing files must stay although the run was confirmed. Without them the
  // later run with delete_removed 2 would not know that the server still holds these files.
  EXPECT_EQ(record(), header() + kFirstRecord);
  // delete_removed 2 removes them.
  const RunOutput allowed = run([](RunContext& ctx) {
    ctx.settings.timefile_use = 1;
    ctx.settings.delete_removed = 2;
  });
  EXPECT_EQ(allowed.status, 0);
  EXPECT_EQ(allowed.script, dos("TYPE I\nDELE SITE/DOCS/FAQ.HTM\nDELE SITE/DOCS/GUIDE.HTM\nDELE SITE/NEWS.HTM\n"
                                "RMD SITE/DOCS\nQUIT\n"));
  EXPECT_EQ(record(), header() + "F 4 100 SITE/INDEX.HTM\nend 1\n");
}

// A server cannot hold a file and a directory under one name, so the old entry has to go before
// the new one is sent, and not at the end with the other removals. One of seven recorded files
// disappears each time, well under half, so delete_removed 1 is enough.
TEST_F(RecordRuns, AFileTurnedIntoADirectoryAndBack) {
  site();
  P().add_file("C:\\SITE\\PAGES", "old pages", 100);
  P().add_file("C:\\SITE\\A.HTM", "a", 100);
  P().add_file("C:\\SITE\\B.HTM", "b", 100);
  const auto settings = [](RunContext& ctx) {
    ctx.settings.timefile_use = 1;
    ctx.settings.make_remote_dirs = 1;
  };
  ASSERT_EQ(run(settings).status, 0);
  remove("C:\\SITE\\PAGES");
  P().add_file("C:\\SITE\\PAGES\\ONE.HTM", "one", 100);
  const RunOutput r = run(settings);
  EXPECT_EQ(r.status, 0) << r.errors;
  // The file goes before the directory is made in its place.
  EXPECT_EQ(r.script, dos("TYPE I\nDELE SITE/PAGES\nMKD SITE/PAGES\nSTOR SITE/PAGES/ONE.HTM SITE\\PAGES\\ONE.HTM\nQUIT\n"));
  EXPECT_NE(record().find("D SITE/PAGES\nF 3 100 SITE/PAGES/ONE.HTM\n"), std::string::npos) << record();
  // And back: the directory and what it holds go before the upload.
  remove("C:\\SITE\\PAGES");
  P().add_file("C:\\SITE\\PAGES", "pages again", 100);
  const RunOutput back = run(settings);
  EXPECT_EQ(back.status, 0) << back.errors;
  // The directory is emptied and removed before the file takes its name, and no other removal
  // follows the upload.
  EXPECT_EQ(back.script, dos("TYPE I\nDELE SITE/PAGES/ONE.HTM\nRMD SITE/PAGES\nSTOR SITE/PAGES SITE\\PAGES\nQUIT\n"));
  EXPECT_NE(record().find("F 11 100 SITE/PAGES\n"), std::string::npos) << record();
}

// A file missing from the walk counts as deleted only where the walk could have seen it. In each
// case here something recorded is skipped although it is still on the disk, and a DELE or RMD for
// it would take a live page off the server.
TEST_F(RecordRuns, WhatTheRunDidNotSeeWholeIsNeverRemoved) {
  struct Case {
    const char* what;
    std::function<void(SimulatedPlatform&)> disk;
    std::function<void(RunContext&)> settings;
    int status;
  } cases[] = {
      {"a run without -R", {}, [](RunContext& ctx) { ctx.settings.recursive = 0; }, 0},
      {"a directory that cannot be entered", [](SimulatedPlatform& d) { d.fail_change_directory("C:\\SITE\\DOCS"); },
       {}, 2},
      {"a file whose status cannot be read", [](SimulatedPlatform& d) { d.fail_file_status("C:\\SITE\\NEWS.HTM"); },
       {}, 0},
      {"hidden and system entries",
       [](SimulatedPlatform& d) {
         d.find("C:\\SITE\\NEWS.HTM")->attribute |= attr::kHidden;
         d.find("C:\\SITE\\DOCS")->attribute |= attr::kSystem;
       },
       {}, 0},
  };
  for (const auto& c : cases) {
    fresh();
    site();
    ASSERT_EQ(run(time_filter).status, 0);
    // The disk is changed after the first run, so that the record already holds the entries the
    // second run will not see.
    if (c.disk) c.disk(P());
    const RunOutput r = run([&](RunContext& ctx) {
      ctx.settings.timefile_use = 1;
      if (c.settings) c.settings(ctx);
    });
    EXPECT_EQ(r.status, c.status) << c.what << r.errors;
    EXPECT_EQ(r.script.find("DELE"), std::string::npos) << c.what << r.script;
    EXPECT_EQ(r.script.find("RMD"), std::string::npos) << c.what << r.script;
    // The unseen entries are carried over as they were, so a later run that sees the whole site
    // still knows what the server holds.
    EXPECT_EQ(record(), header() + kFirstRecord) << c.what;
  }
}

// Each stored record names GONE.HTM, which is not on the disk: had it been used, the script would
// remove that file. The line number in the warning is that of the line refused; for the record cut
// short after five lines it is 6, where the closing line should have stood.
TEST_F(RecordRuns, ARefusedRecordIsNotUsedAndANewOneIsWritten) {
  struct Case {
    const char* what;
    std::string stored;
    std::string warning;
  } cases[] = {
      {"cut short", "dravix upload record 1\r\nform dos\r\nstart \r\ndirectory SITE\r\nF 4 100 SITE/GONE.HTM\r\n",
       "dravix: warning: SITE\\SITE.REC (line 6): cut short: the closing line is missing; the upload record is not "
       "used.\n"},
      {"another start directory",
       "dravix upload record 1\r\nform dos\r\nstart www\r\ndirectory SITE\r\nF 4 100 SITE/GONE.HTM\r\nend 1\r\n",
       "dravix: warning: SITE\\SITE.REC (line 3): the record of another start directory (www); the upload record is "
       "not used.\n"},
      {"another form",
       "dravix upload record 1\r\nform host\r\nstart \r\ndirectory SITE\r\nF 4 100 SITE/GONE.HTM\r\nend 1\r\n",
       "dravix: warning: SITE\\SITE.REC (line 2): the record of another script form (host); the upload record is "
       "not used.\n"},
  };
  for (const auto& c : cases) {
    fresh();
    site();
    P().add_file("C:\\SITE\\SITE.REC", c.stored, 50);
    // With the record refused, this file's time 100 decides for SITE: INDEX.HTM and NEWS.HTM, also
    // of 100, are not newer and stay out, NEW.HTM of 300 is listed. DOCS has no base-time file, so
    // both its files are listed.
    P().add_file("C:\\SITE\\BASETIME.___", {}, 100);
    P().add_file("C:\\SITE\\NEW.HTM", "new", 300);
    const RunOutput r = run(time_filter);
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_NE(r.errors.find(dos(c.warning)), std::string::npos) << c.what << r.errors;
    // The base-time files decide, as without a record, and nothing is removed.
    EXPECT_EQ(r.script, dos("TYPE I\nSTOR SITE/DOCS/GUIDE.HTM SITE\\DOCS\\GUIDE.HTM\nSTOR SITE/DOCS/FAQ.HTM SITE\\DOCS\\FAQ.HTM\n"
                            "STOR SITE/NEW.HTM SITE\\NEW.HTM\nQUIT\n"))
        << c.what;
    // The new record covers every file of the site, also INDEX.HTM and NEWS.HTM, which this run
    // did not send. GONE.HTM is not taken over from the refused one.
    EXPECT_EQ(record(), header() +
                            "D SITE/DOCS\n"
                            "F 3 100 SITE/DOCS/FAQ.HTM\n"
                            "F 5 100 SITE/DOCS/GUIDE.HTM\n"
                            "F 4 100 SITE/INDEX.HTM\n"
                            "F 3 300 SITE/NEW.HTM\n"
                            "F 4 100 SITE/NEWS.HTM\n"
                            "end 6\n")
        << c.what;
  }
}

// The same entry may be refused for different reasons in the two modes. With full paths everything
// must lie below SITE/, so "../outside.txt" is outside the directory walked. In cd mode the paths
// have no such beginning, so the checks are for dot components, a root, a drive and a home
// directory.
TEST_F(RecordRuns, AnEntryEditedToLeadOutsideTheSiteDamagesTheRecord) {
  // Entries added by hand to a good record, the count mended: the record is
  // not used, nothing is removed, a warning names the line, and a fresh
  // record is written.
  struct Case {
    bool cd_mode;
    std::string entry;
    std::string why;
  } cases[] = {
      {false, "F 1 1 - ../outside.txt", "a path outside the directory walked"},
      {false, "F 1 1 - /home/other/site/index.html", "a path outside the directory walked"},
      {false, "F 1 1 - SITE/../INDEX.HTM", "a \".\" or \"..\" component in a path"},
      {false, "F 1 1 - SITE/DOCS/./GUIDE.HTM", "a \".\" or \"..\" component in a path"},
      {false, "D ../old", "a path outside the directory walked"},
      {false, "D SITE", "a path outside the directory walked"},
      {true, "F 1 1 - ../outside.txt", "a \".\" or \"..\" component in a path"},
      {true, "F 1 1 - /home/other/site/index.html", "a path from the root"},
      {true, "F 1 1 - DOCS/./GUIDE.HTM", "a \".\" or \"..\" component in a path"},
      {true, "F 1 1 - C:/AUTOEXEC.BAT", "a path on a drive"},
      {true, "D ../old", "a \".\" or \"..\" component in a path"},
      // What begins a DOS-form line with a '~' names a home directory's file
      // on many servers.
      {true, "F 1 1 - ~/INDEX.HTM", "a path from a home directory"},
      {true, "D ~OTHER", "a path from a home directory"},
  };
  for (const auto& c : cases) {
    fresh();
    site();
    const auto settings = [&](RunContext& ctx) {
      ctx.settings.timefile_use = 1;
      ctx.settings.delete_removed = 2;
      ctx.settings.use_cd_cdup = c.cd_mode ? 1 : 0;
    };
    ASSERT_EQ(run(settings).status, 0);
    std::string stored = P().contents("C:\\SITE\\SITE.REC").value_or("");
    const std::size_t end = stored.find("end 5\r\n");
    ASSERT_NE(end, std::string::npos) << stored;
    stored.replace(end, std::string::npos, c.entry + "\r\nend 6\r\n");
    P().find("C:\\SITE\\SITE.REC")->contents = stored;
    // Gives a usable record something to remove: that no DELE appears below then shows that no
    // entry of the damaged record was acted on.
    remove("C:\\SITE\\NEWS.HTM");
    const RunOutput r = run(settings);
    EXPECT_EQ(r.status, 2) << c.entry;
    EXPECT_NE(r.errors.find(dos("dravix: warning: SITE\\SITE.REC (line 11): " + c.why +
                                "; the upload record is not used.\n")),
              std::string::npos)
        << c.entry << r.errors;
    // Paths start with SITE/ only outside cd mode; the expected script and record are built from
    // this prefix for both modes.
    const std::string top = c.cd_mode ? "" : "SITE/";
    EXPECT_EQ(r.script.find("DELE"), std::string::npos) << c.entry << r.script;
    EXPECT_EQ(r.script.find("RMD"), std::string::npos) << c.entry << r.script;
    // INDEX.HTM has not changed since the first run. It is listed because there is neither a
    // usable record nor a base-time file to hold it back.
    EXPECT_NE(r.script.find("STOR " + top + "INDEX.HTM SITE\\INDEX.HTM"), std::string::npos) << c.entry << r.script;
    // One directory and three files: NEWS.HTM was deleted before this run, and since the old
    // record was not used, nothing is known of it any more.
    EXPECT_EQ(record(), header() + "D " + top + "DOCS\nF 3 100 " + top + "DOCS/FAQ.HTM\nF 5 100 " + top +
                            "DOCS/GUIDE.HTM\nF 4 100 " + top + "INDEX.HTM\nend 4\n")
        << c.entry;
    // The fresh record is used by the next run.
    const RunOutput next = run(settings);
    EXPECT_EQ(next.status, 0) << c.entry << next.errors;
  }
}

TEST_F(RecordRuns, ARemovalLongerThanTheClientReadsIsNotMadeAndStaysRecorded) {
  // A record may hold a path whose removal line the client would cut and
  // run the rest of as a command of its own (a record from an older build,
  // or edited): that line is never written, and the record keeps the path
  // and the directory holding it, so that the server is still known.
  form = ScriptForm::host;
  P().set_host_names(true);
  testing::install_lfn_driver(P());
  site();
  const auto settings = [](RunContext& ctx) {
    ctx.settings.timefile_use = 1;
    // DOCS goes with three of the five files recorded by then, more than half, so 1 would hold
    // back the short removals as well.
    ctx.settings.delete_removed = 2;
  };
  ASSERT_EQ(run(settings).status, 0);
  // The path has 10 + 2100 + 4 = 2114 bytes, and with "DELE " before it the line passes the 2046
  // bytes named in the warning.
  const std::string long_path = "SITE/DOCS/" + std::string(2100, 'x') + ".htm";
  std::string stored = P().contents("C:\\SITE\\SITE.REC").value_or("");
  const std::size_t docs = stored.find("F 3 100 ");
  ASSERT_NE(docs, std::string::npos) << stored;
  // The entry goes in right after GUIDE.HTM, where it belongs in path order, and the count is
  // raised to 6 below; otherwise the record might be refused before the length of the line comes
  // into play.
  stored.insert(stored.find('\n', stored.find("GUIDE.HTM")) + 1, "F 1 1 - " + long_path + "\n");
  stored.replace(stored.find("end 5"), 5, "end 6");
  P().find("C:\\SITE\\SITE.REC")->contents = stored;
  remove("C:\\SITE\\DOCS");
  const RunOutput r = run(settings);
  EXPECT_EQ(r.status, 2) << r.errors;
  // The two short removals are written. There is no RMD for SITE/DOCS, as the directory still
  // holds the file with the long name on the server.
  EXPECT_EQ(r.script, "TYPE I\nDELE SITE/DOCS/FAQ.HTM\nDELE SITE/DOCS/GUIDE.HTM\nQUIT\n");
  EXPECT_NE(r.errors.find("dravix: warning: SITE\\SITE.REC: " + long_path +
                          ": the script's line to remove it from the server would be longer than the 2046 bytes "
                          "the client reads whole; not removed, and the record keeps it.\n"),
            std::string::npos)
      << r.errors;
  // The directory, the long path and the two files still on the site are left, which makes 4
  // entries. The unknown digest of the long path stays "-".
  EXPECT_EQ(record(), header("host") + "D SITE/DOCS\nF 1 1 - " + long_path +
                          "\nF 4 100 SITE/INDEX.HTM\nF 4 100 SITE/NEWS.HTM\nend 4\n");
}

TEST_F(RecordRuns, WhatNoUploadConfirmedIsListedAgain) {
  // A script never run, or one whose upload failed, leaves the record as it
  // was: the next run lists its uploads and removals again.
  site();
  ASSERT_EQ(run(time_filter).confirmed, 0);
  P().find("C:\\SITE\\INDEX.HTM")->contents = "home page";
  remove("C:\\SITE\\NEWS.HTM");
  // One of the four recorded files is gone, so the guard of delete_removed 1 lets the removal
  // through.
  const std::string week = dos("TYPE I\nSTOR SITE/INDEX.HTM SITE\\INDEX.HTM\nDELE SITE/NEWS.HTM\nQUIT\n");
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Not confirmed, so the record is the same before both attempts, and so is the script.
    const RunOutput r = run(time_filter, false);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.script, week) << attempt;
    EXPECT_EQ(record(), header() + kFirstRecord);
  }
  // Confirmed, the week is done.
  EXPECT_EQ(run(time_filter).script, week);
  EXPECT_EQ(run(time_filter).script, dos("TYPE I\nQUIT\n"));
}

// A run leaves its new record pending in SITE.$$P, tied to the script it wrote. confirm_upload()
// puts it in place of the record only for a file that ends with that very script; otherwise both
// files stay as they are.
TEST_F(RecordRuns, AConfirmationTakesThePendingRecordOfItsOwnScriptAlone) {
  site();
  ASSERT_EQ(run(time_filter).confirmed, 0);
  P().find("C:\\SITE\\INDEX.HTM")->contents = "home page";
  const RunOutput made = run(time_filter, false);
  ASSERT_EQ(made.status, 0);
  // Kept to show that a refused confirmation leaves the pending record byte for byte, so that the
  // right script can still be confirmed later.
  const std::string pending = P().contents("C:\\SITE\\SITE.$$P").value_or("(none)");
  // A file saved after the script was made is not taken as sent: the
  // confirmation does not look at the site.
  P().find("C:\\SITE\\NEWS.HTM")->contents = "news of today";
  // Confirms with a script file of the test's choice and without a run before it, which run()
  // cannot do. It sets only what is needed to find the record, and returns the status.
  const auto confirm = [&](std::string_view script_file, std::string_view script) {
    P().add_file("C:\\" + std::string(script_file)).contents = std::string(script);
    P().set_current("C:\\");
    RunContext ctx(P());
    set_defaults(ctx.settings, form);
    static_cast<void>(ctx.settings.search_dir.assign("SITE"));
    static_cast<void>(ctx.settings.upload_record.assign("SITE.REC"));
    static_cast<void>(ctx.settings.confirm_script.assign(script_file));
    const int status = confirm_upload(ctx);
    P().standard_error().flush();
    return status;
  };
  struct Case {
    const char* what;
    std::string script;
    std::string warning;
  } refused[] = {
      {"another script", dos("TYPE I\nQUIT\n"),
       "the pending upload record was made with another script than OTHER.SCR"},
      {"the script with a line more", made.script + dos("QUIT\n"),
       "the pending upload record was made with another script than OTHER.SCR"},
      {"a script cut short", made.script.substr(0, made.script.size() - 2),
       "the pending upload record was made with another script than OTHER.SCR"},
  };
  for (const auto& c : refused) {
    const std::size_t seen = P().stderr_bytes().size();
    EXPECT_EQ(confirm("OTHER.SCR", c.script), 2) << c.what;
    EXPECT_EQ(P().stderr_bytes().substr(seen),
              dos("dravix: warning: SITE\\SITE.REC: " + c.warning + "; the upload record stays as it was.\n"))
        << c.what;
    EXPECT_EQ(record(), header() + kFirstRecord) << c.what;
    EXPECT_EQ(P().contents("C:\\SITE\\SITE.$$P"), pending) << c.what;
  }
  // Its own script, here after earlier ones in a file -O appends to.
  EXPECT_EQ(confirm("WEEKS.SCR", dos("TYPE I\nQUIT\n") + made.script), 0);
  // INDEX.HTM is recorded with the 9 bytes the script sent. NEWS.HTM keeps its old size 4 on the
  // next line, although it has been longer on the disk since before the confirmation.
  EXPECT_NE(record().find("F 9 100 SITE/INDEX.HTM\n"), std::string::npos) << record();
  EXPECT_NE(record().find("F 4 100 SITE/NEWS.HTM\n"), std::string::npos) << record();
  EXPECT_EQ(P().find("C:\\SITE\\SITE.$$P"), nullptr);
  // Once: a second confirmation finds nothing pending.
  const std::size_t seen = P().stderr_bytes().size();
  EXPECT_EQ(confirm("WEEKS.SCR", made.script), 2);
  EXPECT_EQ(P().stderr_bytes().substr(seen), dos("dravix: warning: SITE\\SITE.REC: no pending upload record "
                                                 "(SITE\\SITE.$$P); the upload record stays as it was.\n"));
  // What was saved meanwhile is listed by the next run.
  EXPECT_EQ(run(time_filter).script, dos("TYPE I\nSTOR SITE/NEWS.HTM SITE\\NEWS.HTM\nQUIT\n"));
}

TEST_F(RecordRuns, ARunThatChangesNothingLeavesTheRecordAlone) {
  // Its pending record says the record stays; confirmed, the record is the
  // same file, made line and all, and the record a later run reads.
  site();
  // Later than the files' time 100, so that the record can rely on their times. A record made in
  // the same second would have them read again.
  P().set_now(200);
  ASSERT_EQ(run(time_filter).confirmed, 0);
  // The bytes as stored, not record(): the size in the pending file and the comparison further
  // down are about the whole file, carriage returns included.
  const std::string first = P().contents("C:\\SITE\\SITE.REC").value_or("(none)");
  P().set_now(300);
  const RunOutput idle = run(time_filter, false);
  EXPECT_EQ(idle.script, dos("TYPE I\nQUIT\n"));
  const std::string pending = P().contents("C:\\SITE\\SITE.$$P").value_or("(none)");
  // In place of entries the pending record has a "same" line with the size of the record it leaves
  // standing, which ties it to that state of the file.
  EXPECT_NE(pending.find("\nsame " + std::to_string(first.size()) + " "), std::string::npos) << pending;
  EXPECT_EQ(pending.find("\nF "), std::string::npos) << pending;
  const RunOutput confirmed = run(time_filter);
  EXPECT_EQ(confirmed.confirmed, 0) << confirmed.confirm_errors;
  // The made line still says 200 although the clock stands at 300: the confirmation has not
  // written the record anew.
  EXPECT_EQ(P().contents("C:\\SITE\\SITE.REC"), first);
  EXPECT_EQ(P().find("C:\\SITE\\SITE.$$P"), nullptr);
  // A record that changed after such a script was made is not confirmed by it.
  ASSERT_EQ(run(time_filter, false).status, 0);
  // The script of the run just made is the end of the captured output. It has the same text as the
  // idle one, so the length of that one tells where to cut.
  const std::string script = P().stdout_bytes().substr(P().stdout_bytes().size() - idle.script.size());
  // Another record in place of the one the pending file speaks of: neither its size nor its
  // content fits any more, so the confirmation has to be refused.
  P().find("C:\\SITE\\SITE.REC")->contents = dos(header() + "end 0\n");
  P().add_file("C:\\IDLE.SCR").contents = script;
  P().set_current("C:\\");
  RunContext ctx(P());
  set_defaults(ctx.settings, form);
  static_cast<void>(ctx.settings.search_dir.assign("SITE"));
  static_cast<void>(ctx.settings.upload_record.assign("SITE.REC"));
  static_cast<void>(ctx.settings.confirm_script.assign("IDLE.SCR"));
  const std::size_t seen = P().stderr_bytes().size();
  EXPECT_EQ(confirm_upload(ctx), 2);
  P().standard_error().flush();
  EXPECT_EQ(P().stderr_bytes().substr(seen), dos("dravix: warning: SITE\\SITE.REC: the upload record changed after "
                                                 "the script was made; the upload record stays as it was.\n"));
  EXPECT_EQ(record(), header() + "end 0\n");
  EXPECT_NE(P().find("C:\\SITE\\SITE.$$P"), nullptr);
}

// The script is made in the host form, with a start directory and .HTM sent as .HTML. The
// confirming context has DOS defaults, none of those options and the directory written "SITE\".
// The record still comes out in the terms of the run that made the script.
TEST_F(RecordRuns, AConfirmationNeedsNoneOfTheSettingsThatMadeTheScript) {
  // Only where the record is: the form, start directory and options the
  // script was made with are the pending record's own.
  form = ScriptForm::host;
  P().set_host_names(true);
  site();
  const RunOutput made = run(
      [](RunContext& ctx) {
        ctx.settings.start_remote_dir = "www";
        ctx.settings.htm_to_html = 1;
      },
      false);
  ASSERT_EQ(made.status, 0) << made.errors;
  P().add_file("C:\\UP.SCR").contents = made.script;
  P().set_current("C:\\");
  RunContext ctx(P());
  set_defaults(ctx.settings, ScriptForm::dos);
  static_cast<void>(ctx.settings.search_dir.assign("SITE\\"));
  static_cast<void>(ctx.settings.upload_record.assign("SITE.REC"));
  static_cast<void>(ctx.settings.confirm_script.assign("UP.SCR"));
  EXPECT_EQ(confirm_upload(ctx), 0);
  // The names are recorded as the server has them, ending in .HTML, since later removals are
  // written from these paths.
  EXPECT_EQ(record(), header("host", "www") +
                          "D SITE/DOCS\nF 3 100 SITE/DOCS/FAQ.HTML\nF 5 100 SITE/DOCS/GUIDE.HTML\n"
                          "F 4 100 SITE/INDEX.HTML\nF 4 100 SITE/NEWS.HTML\nend 5\n");
}

TEST_F(RecordRuns, AConfirmationNeedsARecordAndAScript) {
  site();
  RunContext ctx(P());
  set_defaults(ctx.settings, form);
  static_cast<void>(ctx.settings.confirm_script.assign("UP.SCR"));
  // A script alone is not enough: with no upload_record set there is nothing to confirm, and the
  // status is 2.
  EXPECT_EQ(confirm_upload(ctx), 2);
  P().standard_error().flush();
  EXPECT_EQ(P().stderr_bytes(), dos("dravix: -U: no upload_record is set: there is no upload record to confirm.\n"));
  const char* const argv[] = {"dravix", "-R", "-U"};
  // Qualified, because inside the fixture a plain run() names its member function. A -U without a
  // value is refused while the arguments are read, with the status for illegal arguments and
  // nothing on standard output.
  EXPECT_EQ(dravix::run(3, argv, P()), kExitIllegal);
  EXPECT_NE(P().stderr_bytes().find(dos("dravix: -U: the script whose upload succeeded is missing.\n")),
            std::string::npos)
      << P().stderr_bytes();
  EXPECT_EQ(P().stdout_bytes(), "");
}

TEST_F(RecordRuns, AFailedRunLeavesTheRecordAsItWas) {
  site();
  ASSERT_EQ(run(time_filter).status, 0);
  remove("C:\\SITE\\NEWS.HTM");
  P().add_file("C:\\OUT.FTP");
  // Writing fails after 10 bytes, in the middle of the script, so what is left in OUT.FTP cannot
  // serve for an upload.
  P().fail_write_after("C:\\OUT.FTP", 10);
  const RunOutput r = run([](RunContext& ctx) {
    ctx.settings.timefile_use = 1;
    static_cast<void>(ctx.settings.output_file.assign("OUT.FTP"));
  });
  EXPECT_EQ(r.status, 2);
  // NEWS.HTM is still recorded, so its removal is not forgotten and a later run can list it.
  EXPECT_EQ(record(), header() + kFirstRecord);
}

// A record is used only if its directory line fits the argument, so different spellings of one
// directory have to give the same text. Otherwise a trailing separator would turn away a good
// record.
TEST_F(RecordRuns, TheHeaderNamesTheDirectoryArgumentOneWay) {
  site();
  ASSERT_EQ(run(time_filter).status, 0);
  for (const char* argument : {"SITE\\", "SITE/"}) {
    const RunOutput r = run([&](RunContext& ctx) {
      ctx.settings.timefile_use = 1;
      static_cast<void>(ctx.settings.search_dir.assign(argument));
    });
    EXPECT_EQ(r.errors.find("not used"), std::string::npos) << argument << r.errors;
  }
  // Trailing separators are dropped and backslashes become '/', so "SITE\\\\" gives SITE. A root
  // keeps one separator, alone or after a drive, because without it the argument would mean
  // something else.
  EXPECT_EQ(record_directory_argument("SITE\\\\", nullptr), "SITE");
  EXPECT_EQ(record_directory_argument("A\\B/", nullptr), "A/B");
  EXPECT_EQ(record_directory_argument("\\", nullptr), "/");
  EXPECT_EQ(record_directory_argument("C:\\", nullptr), "C:/");
  EXPECT_EQ(record_directory_argument("\x95\x5c", nullptr), "\x95\x5c");  // 表: its second byte is no separator
}

// Entries with a long name are recorded by it and the others by their 8.3 name, as TEAM.HTM shows.
// The names in the record are those the script used on the server, so removals can be written from
// them.
TEST_F(RecordRuns, TheHostFormRecordsHostNamesWithLongNames) {
  form = ScriptForm::host;
  P().set_host_names(true);
  testing::install_lfn_driver(P());
  P().add_file("C:\\SITE\\INDEX.HTM", "home", 100, "index.html");
  P().add_file("C:\\SITE\\ABOUTU~1\\TEAM.HTM", "team", 100);
  P().find("C:\\SITE\\ABOUTU~1")->long_name = "About Us";
  P().add_file("C:\\SITE\\ABOUTU~1\\MYPAGE~1.HTM", "mine", 100, "My Page.html");
  P().add_file("C:\\SITE\\SECRET~1.HTM", "hidden", 100, "secret page.html");
  const auto settings = [](RunContext& ctx) {
    ctx.settings.timefile_use = 1;
    ctx.settings.delete_removed = 2;
  };
  ASSERT_EQ(run(settings).status, 0);
  EXPECT_EQ(record(), header("host") +
                          "D SITE/About Us\n"
                          "F 4 100 SITE/About Us/My Page.html\n"
                          "F 4 100 SITE/About Us/TEAM.HTM\n"
                          "F 4 100 SITE/index.html\n"
                          "F 6 100 SITE/secret page.html\n"
                          "end 5\n");
  // A page hidden now is still on the site: it stays on the server.
  P().find("C:\\SITE\\SECRET~1.HTM")->attribute |= attr::kHidden;
  remove("C:\\SITE\\ABOUTU~1\\MYPAGE~1.HTM");
  const RunOutput r = run(settings);
  EXPECT_EQ(r.status, 0) << r.errors;
  // The name holds spaces and is therefore quoted. The directory stays, as TEAM.HTM is still in
  // it, and nothing is removed for the page that is now hidden.
  EXPECT_EQ(r.script, "TYPE I\nDELE \"SITE/About Us/My Page.html\"\nQUIT\n");
  EXPECT_NE(record().find("F 6 100 SITE/secret page.html\n"), std::string::npos) << record();
}

// Two signs could tell whether a remote directory exists: its base-time file and the record. The
// test sets them against each other. BLOG comes back with a base-time file but is no longer
// recorded, and gets a mkdir. DOCS has lost its base-time file but is recorded, and gets none.
TEST_F(RecordRuns, TheRecordSaysWhichDirectoriesTheServerHolds) {
  // A directory removed from the server and brought back from a backup with
  // its base-time file is made again, in both modes; one the server holds is
  // not, whatever its base-time file says.
  struct Case {
    bool cd_mode;
    std::string script;
  } cases[] = {
      {false, "binary\nput SITE\\DOCS\\NEW.HTM SITE/DOCS/NEW.HTM\nmkdir SITE/BLOG\nput SITE\\BLOG\\ONE.HTM SITE/BLOG/ONE.HTM\n"
              "bye\n"},
      {true, "binary\ncd DOCS\nput SITE\\DOCS\\NEW.HTM NEW.HTM\ncdup\nmkdir BLOG\ncd BLOG\n"
             "put SITE\\BLOG\\ONE.HTM ONE.HTM\ncdup\nbye\n"},
  };
  for (const auto& c : cases) {
    fresh();
    site();
    P().add_file("C:\\SITE\\BLOG\\ONE.HTM", "one", 100);
    const auto settings = [&](RunContext& ctx) {
      ctx.settings.dialect = kDialectUnix;
      ctx.settings.timefile_use = 1;
      ctx.settings.timefile_update = 1;
      ctx.settings.make_remote_dirs = 1;
      ctx.settings.use_cd_cdup = c.cd_mode ? 1 : 0;
    };
    ASSERT_EQ(run(settings).status, 0);
    // Saved before BLOG is deleted, to be put back with it as a backup would do. That it exists at
    // all comes from timefile_update.
    const std::string base_time = P().contents("C:\\SITE\\BLOG\\BASETIME.___").value_or("(none)");
    ASSERT_NE(base_time, "(none)");
    remove("C:\\SITE\\BLOG");
    ASSERT_EQ(run(settings).status, 0);
    // The second run must have removed BLOG from the record, or the mkdir expected below would
    // have no reason.
    ASSERT_EQ(record().find("BLOG"), std::string::npos) << record();
    P().add_file("C:\\SITE\\BLOG\\ONE.HTM", "one", 100);
    // Newer than the page beside it and than the simulated clock, so by this file alone nothing in
    // BLOG would need to be sent.
    P().add_file("C:\\SITE\\BLOG\\BASETIME.___", base_time, 2000000000);
    P().add_file("C:\\SITE\\DOCS\\NEW.HTM", "new", 100);
    remove("C:\\SITE\\DOCS\\BASETIME.___");
    const RunOutput r = run(settings);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.script, dos(c.script)) << c.cd_mode;
  }
}

// Removals that make room are written while the script stands in DOCS, so they name PAGES and
// OLD/A.HTM without DOCS/. A path from the start directory would miss the file there. At most 2 of
// the 4 recorded files are gone, which is not more than half, so the guard stays out of it.
TEST_F(RecordRuns, InCdModeRoomIsMadeFromTheDirectoryTheScriptIsIn) {
  P().add_file("C:\\SITE\\DOCS\\PAGES", "old pages", 100);
  P().add_file("C:\\SITE\\DOCS\\OLD\\A.HTM", "a", 100);
  P().add_file("C:\\SITE\\INDEX.HTM", "i", 100);
  P().add_file("C:\\SITE\\B.HTM", "b", 100);
  const auto settings = [](RunContext& ctx) {
    ctx.settings.dialect = kDialectUnix;
    ctx.settings.timefile_use = 1;
    ctx.settings.use_cd_cdup = 1;
    ctx.settings.make_remote_dirs = 1;
  };
  ASSERT_EQ(run(settings).status, 0);
  remove("C:\\SITE\\DOCS\\PAGES");
  P().add_file("C:\\SITE\\DOCS\\PAGES\\ONE.HTM", "one", 100);
  remove("C:\\SITE\\DOCS\\OLD");
  P().add_file("C:\\SITE\\DOCS\\OLD", "now a file", 100);
  const RunOutput r = run(settings);
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.script, dos("binary\ncd DOCS\ndelete PAGES\nmkdir PAGES\ncd PAGES\nput SITE\\DOCS\\PAGES\\ONE.HTM ONE.HTM\n"
                          "cdup\ndelete OLD/A.HTM\nrmdir OLD\nput SITE\\DOCS\\OLD OLD\ncdup\nbye\n"));
  // Files and directories are sorted together by path, which puts DOCS between B.HTM and
  // INDEX.HTM. PAGES and OLD have changed places: a D line for the one, an F line for the other.
  EXPECT_EQ(record(), header() +
                          "F 1 100 B.HTM\n"
                          "D DOCS\n"
                          "F 10 100 DOCS/OLD\n"
                          "D DOCS/PAGES\n"
                          "F 3 100 DOCS/PAGES/ONE.HTM\n"
                          "F 1 100 INDEX.HTM\n"
                          "end 6\n");
}


// Uploads at once (the lftp form): what makes room goes first, then the
// directories level by level, the puts, and last what the site no longer
// holds; in cd mode every path is written from the start directory.
TEST_F(RecordRuns, UploadsAtOnceMakeRoomFirstAndRemoveLast) {
  form = ScriptForm::lftp;
  struct Case {
    const char* what;
    bool cd_mode;
    std::string script;
  };
  // PAGES and NEW lie on one level and can be made at once through the queue. DEEP needs its
  // parent, so "wait all" stands before it, and being alone on its level it is made without a
  // queue. In cd mode only the remote paths lose SITE/; the local names keep it.
  const std::vector<Case> cases = {
      {"full paths", false,
       "set cmd:fail-exit yes\n"
       "rm -f \"SITE/DOCS/PAGES\"\n"
       "rm -f \"SITE/DOCS/OLD/A.HTM\"\n"
       "rmdir -f \"SITE/DOCS/OLD\"\n"
       "set cmd:queue-parallel 3\n"
       "queue mkdir -f \"SITE/DOCS/PAGES\"\n"
       "queue mkdir -f \"SITE/DOCS/NEW\"\n"
       "wait all\n"
       "mkdir -f \"SITE/DOCS/NEW/DEEP\"\n"
       "set xfer:parallel 3\n"
       "put \"SITE/DOCS/PAGES/ONE.HTM\" -o \"SITE/DOCS/PAGES/ONE.HTM\" \"SITE/DOCS/OLD\" -o \"SITE/DOCS/OLD\" "
       "\"SITE/DOCS/NEW/DEEP/D.HTM\" -o \"SITE/DOCS/NEW/DEEP/D.HTM\"\n"
       "rm -f \"SITE/GONE.HTM\"\n"
       "bye\n"},
      {"cd mode", true,
       "set cmd:fail-exit yes\n"
       "rm -f \"DOCS/PAGES\"\n"
       "rm -f \"DOCS/OLD/A.HTM\"\n"
       "rmdir -f \"DOCS/OLD\"\n"
       "set cmd:queue-parallel 3\n"
       "queue mkdir -f \"DOCS/PAGES\"\n"
       "queue mkdir -f \"DOCS/NEW\"\n"
       "wait all\n"
       "mkdir -f \"DOCS/NEW/DEEP\"\n"
       "set xfer:parallel 3\n"
       "put \"SITE/DOCS/PAGES/ONE.HTM\" -o \"DOCS/PAGES/ONE.HTM\" \"SITE/DOCS/OLD\" -o \"DOCS/OLD\" "
       "\"SITE/DOCS/NEW/DEEP/D.HTM\" -o \"DOCS/NEW/DEEP/D.HTM\"\n"
       "rm -f \"GONE.HTM\"\n"
       "bye\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto settings = [&c](RunContext& ctx) {
      ctx.settings.timefile_use = 1;
      ctx.settings.use_cd_cdup = c.cd_mode ? 1 : 0;
      // The value shows up twice in the script, as the number of queued commands and as the number
      // of transfers run at once.
      ctx.settings.parallel = 3;
    };
    fresh();
    P().add_file("C:\\SITE\\DOCS\\PAGES", "old pages", 100);
    P().add_file("C:\\SITE\\DOCS\\OLD\\A.HTM", "a", 100);
    P().add_file("C:\\SITE\\GONE.HTM", "g", 100);
    // These four pages keep the removals under the guard: 3 of the 7 recorded files go. Without
    // them it would be 3 of 3, and none would be removed.
    for (const char* name : {"C:\\SITE\\INDEX.HTM", "C:\\SITE\\B.HTM", "C:\\SITE\\C.HTM", "C:\\SITE\\E.HTM"})
      P().add_file(name, "i", 100);
    ASSERT_EQ(run(settings).status, 0);
    remove("C:\\SITE\\DOCS\\PAGES");
    P().add_file("C:\\SITE\\DOCS\\PAGES\\ONE.HTM", "one", 100);
    remove("C:\\SITE\\DOCS\\OLD");
    P().add_file("C:\\SITE\\DOCS\\OLD", "now a file", 100);
    P().add_file("C:\\SITE\\DOCS\\NEW\\DEEP\\D.HTM", "d", 100);
    remove("C:\\SITE\\GONE.HTM");
    const RunOutput r = run(settings);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.script, c.script);
  }
}


// The sftp form in cd mode enters a directory only to write in it: a run
// that sends one deep file enters its parents alone, and a new empty
// directory is made without being entered.
TEST_F(RecordRuns, SftpCdModeEntersOnlyWhereItWrites) {
  // Each move is written relative to the directory the server stands in, so an expected line makes
  // sense only after those before it: from A/B, "../SIDE" is A/SIDE, and from there "../../Z" is
  // Z. The '-' before a command lets an sftp batch go on when it fails, as when a directory
  // already exists.
  form = ScriptForm::sftp;
  P().add_file("C:\\SITE\\INDEX.HTM", "i", 100);
  P().add_file("C:\\SITE\\A\\B\\DEEP.HTM", "deep", 100);
  P().add_file("C:\\SITE\\A\\SIDE\\S.HTM", "s", 100);
  P().add_file("C:\\SITE\\Z\\Z.HTM", "z", 100);
  const auto settings = [](RunContext& ctx) {
    ctx.settings.timefile_use = 1;
    ctx.settings.use_cd_cdup = 1;
  };
  const RunOutput first = run(settings);
  ASSERT_EQ(first.status, 0) << first.errors;
  // A move is one cd line, up and down at once; a directory is made from
  // where the server stands.
  EXPECT_EQ(first.script,
            "put -- \"SITE/INDEX.HTM\"\n"
            "-mkdir -- \"A\"\n"
            "-mkdir -- \"A/B\"\n"
            "cd -- \"A/B\"\n"
            "put -- \"SITE/A/B/DEEP.HTM\"\n"
            "-mkdir -- \"../SIDE\"\n"
            "cd -- \"../SIDE\"\n"
            "put -- \"SITE/A/SIDE/S.HTM\"\n"
            "-mkdir -- \"../../Z\"\n"
            "cd -- \"../../Z\"\n"
            "put -- \"SITE/Z/Z.HTM\"\n"
            "bye\n");
  P().add_file("C:\\SITE\\A\\B\\DEEP.HTM", "deeper", 100);
  P().add_directory("C:\\SITE\\A\\SIDE\\EMPTY");
  // Only the file goes; the directory Z stays on the disk, so the script has a removal for the
  // file and none for the directory.
  P().remove_file("C:\\SITE\\Z\\Z.HTM");
  const RunOutput r = run(settings);
  EXPECT_EQ(r.status, 0) << r.errors;
  // The removals are written from the start directory.
  EXPECT_EQ(r.script,
            "cd -- \"A/B\"\n"
            "put -- \"SITE/A/B/DEEP.HTM\"\n"
            "-mkdir -- \"../SIDE/EMPTY\"\n"
            "cd -- \"../..\"\n"
            "-rm -- \"Z/Z.HTM\"\n"
            "bye\n");
}

// Size and time are compared first, and a file is read only if its time differs while its size
// does not. The digest then decides. files_read shows which files had to be opened: none when
// nothing changed, all four when every time is new.
TEST_F(RecordRuns, DigestsDecideWhatASizeOrTimeAloneWouldList) {
  struct Case {
    const char* what;
    std::function<void(SimulatedPlatform&)> change;
    std::string script;  // the -t run's uploads, between TYPE I and QUIT
    std::size_t files_read;
  } cases[] = {
      {"nothing changed: no file is read", [](SimulatedPlatform&) {}, "", 0},
      {"a rebuild: every time new, the same bytes",
       [](SimulatedPlatform& disk) {
         for (const char* f : {"C:\\SITE\\INDEX.HTM", "C:\\SITE\\NEWS.HTM", "C:\\SITE\\DOCS\\GUIDE.HTM",
                               "C:\\SITE\\DOCS\\FAQ.HTM"})
           disk.find(f)->mtime = 500;
       },
       "", 4},
      {"a fresh clone: one file's bytes changed, all times new",
       [](SimulatedPlatform& disk) {
         for (const char* f : {"C:\\SITE\\INDEX.HTM", "C:\\SITE\\NEWS.HTM", "C:\\SITE\\DOCS\\GUIDE.HTM",
                               "C:\\SITE\\DOCS\\FAQ.HTM"})
           disk.find(f)->mtime = 700;
         disk.find("C:\\SITE\\NEWS.HTM")->contents = "NEWS";
       },
       "STOR SITE/NEWS.HTM SITE\\NEWS.HTM\n", 4},
      {"restored with an older time and other bytes",
       [](SimulatedPlatform& disk) {
         disk.find("C:\\SITE\\DOCS\\FAQ.HTM")->mtime = 10;
         disk.find("C:\\SITE\\DOCS\\FAQ.HTM")->contents = "FAQ";
       },
       "STOR SITE/DOCS/FAQ.HTM SITE\\DOCS\\FAQ.HTM\n", 1},
      {"a file whose read fails is listed",
       [](SimulatedPlatform& disk) {
         // The new time asks for a comparison, but the read fails after one byte and no digest can
         // be had. The file is sent rather than taken as unchanged.
         disk.find("C:\\SITE\\DOCS\\FAQ.HTM")->mtime = 300;
         disk.fail_read_after("C:\\SITE\\DOCS\\FAQ.HTM", 1);
       },
       "STOR SITE/DOCS/FAQ.HTM SITE\\DOCS\\FAQ.HTM\n", 1},
  };
  for (const auto& c : cases) {
    fresh();
    site();
    ASSERT_EQ(run(time_filter).status, 0) << c.what;
    c.change(P());
    // Taken after the first run, whose reads for the digests of the new record must not be
    // counted.
    const std::size_t before = P().files_read();
    const RunOutput r = run(time_filter);
    EXPECT_EQ(r.status, 0) << c.what << r.errors;
    EXPECT_EQ(r.script, dos("TYPE I\n" + c.script + "QUIT\n")) << c.what;
    EXPECT_EQ(P().files_read() - before, c.files_read) << c.what;
    // What was seen is what the record holds: the next run lists nothing.
    const RunOutput again = run(time_filter);
    EXPECT_EQ(again.script, dos("TYPE I\nQUIT\n")) << c.what;
  }
}

// Looks at the stored text itself, since record() leaves digests out.
TEST_F(RecordRuns, TheRecordHoldsEachFilesDigest) {
  site();
  ASSERT_EQ(run(time_filter).status, 0);
  std::string stored = P().contents("C:\\SITE\\SITE.REC").value_or("");
  std::erase(stored, '\r');
  // Only the first element names std::pair. The list's type is deduced from it, which allows the
  // bare braces in the others.
  for (const auto& [contents, path] : {std::pair{"faq", "SITE/DOCS/FAQ.HTM"}, {"guide", "SITE/DOCS/GUIDE.HTM"},
                                       {"home", "SITE/INDEX.HTM"}, {"news", "SITE/NEWS.HTM"}}) {
    const std::string line = "F " + std::to_string(std::string_view(contents).size()) + " 100 " +
                             digest_text(digest_of(contents)) + " " + path + "\n";
    EXPECT_NE(stored.find(line), std::string::npos) << line << stored;
  }
}

// Format 1 has no digests. NEWS.HTM has the recorded size but time 200 instead of 100, and nothing
// can show that its bytes are the same, so it is sent. The new record is written in format 2 with
// "-" for each digest not known.
TEST_F(RecordRuns, ARecordOfTheFirstFormatIsComparedBySizeAndTimeUntilItsDigestsAreKnown) {
  site();
  P().add_file("C:\\SITE\\SITE.REC",
               "dravix upload record 1\r\nform dos\r\nstart \r\ndirectory SITE\r\nD SITE/DOCS\r\n"
               "F 3 100 SITE/DOCS/FAQ.HTM\r\nF 5 100 SITE/DOCS/GUIDE.HTM\r\nF 4 100 SITE/INDEX.HTM\r\n"
               "F 4 100 SITE/NEWS.HTM\r\nend 5\r\n",
               100);
  // Saved again with the same bytes: without a digest to compare, listed.
  P().find("C:\\SITE\\NEWS.HTM")->mtime = 200;
  const RunOutput r = run(time_filter);
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.script, dos("TYPE I\nSTOR SITE/NEWS.HTM SITE\\NEWS.HTM\nQUIT\n"));
  // Only the page that was sent is read. The count needs no starting value here, as the disk has
  // seen no earlier run.
  EXPECT_EQ(P().files_read(), 1u);
  // The files left as they were keep no digest; the one read now has one.
  EXPECT_EQ(record(), header() +
                          "D SITE/DOCS\n"
                          "F 3 100 - SITE/DOCS/FAQ.HTM\n"
                          "F 5 100 - SITE/DOCS/GUIDE.HTM\n"
                          "F 4 100 - SITE/INDEX.HTM\n"
                          "F 4 200 SITE/NEWS.HTM\n"
                          "end 5\n");
  // The same change as before, a new time on the same bytes. This time the record has a digest for
  // the file, and it is not listed.
  P().find("C:\\SITE\\NEWS.HTM")->mtime = 300;
  EXPECT_EQ(run(time_filter).script, dos("TYPE I\nQUIT\n"));
}

TEST_F(RecordRuns, AFileOfTheSecondTheRecordWasMadeInIsReadAgain) {
  // The record is made in the second the pages were saved: one saved again
  // within it, the same size, keeps its time. It is read, and sent.
  site();
  // The clock stands at the files' own time, so the record's made line says 100 like their time
  // stamps. With a resolution of one second, equal times cannot rule out a later change.
  P().set_now(100);
  ASSERT_EQ(run(time_filter).status, 0);
  P().find("C:\\SITE\\NEWS.HTM")->contents = "NEWS";
  P().set_now(101);
  const std::size_t before = P().files_read();
  const RunOutput r = run(time_filter);
  EXPECT_EQ(r.script, dos("TYPE I\nSTOR SITE/NEWS.HTM SITE\\NEWS.HTM\nQUIT\n"));
  // All four files carry the time the record was made in, so all are read, although only NEWS.HTM
  // turns out different.
  EXPECT_EQ(P().files_read() - before, 4u);
  // Made a second later, the record vouches for their times.
  P().set_now(102);
  // The record was made anew at 101, after the files' time 100. Equal sizes and times are now
  // enough, and the count of files read stays at 4.
  EXPECT_EQ(run(time_filter).script, dos("TYPE I\nQUIT\n"));
  EXPECT_EQ(P().files_read() - before, 4u);
}

}  // namespace
}  // namespace dravix
