// Whole runs that choose the script form: DRAVIX_SCRIPT and the
// configuration file's script_form, which of them wins, the defaults each
// form brings, and the values and platforms that refuse a run.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/run_helpers.h"
#include "support/simulated_lfn_driver.h"

namespace dravix {
namespace {

using testing::dos;
using testing::install_lfn_driver;
using testing::run_with;

struct SiteRun {
  int status;
  std::string out;
  std::string err;
};

// A site with a long directory name, the configuration file SITE.CFG with
// `config` in its generic section, and the variable set where `variable` is.
SiteRun run_site(const std::string& config, std::optional<std::string> variable, bool host_names = true,
             std::vector<std::string> args = {"-R", "-C", "SITE.CFG", "site"}) {
  SimulatedPlatform p;
  p.set_host_names(host_names);
  if (variable) p.set_environment("DRAVIX_SCRIPT", *variable);
  p.add_file("C:\\SITE.CFG", "[dravix.generic]\r\n" + config);
  p.add_directory("C:\\SITE", "site");
  p.add_file("C:\\SITE\\INDEX.HTM", "home");
  p.add_directory("C:\\SITE\\SUBDIR~1", "sub dir");
  p.add_file("C:\\SITE\\SUBDIR~1\\LASTON~1.HTM", "deep", 0, "Last One.htm");
  install_lfn_driver(p);
  const int status = run_with(p, args);
  return {status, p.stdout_bytes(), p.stderr_bytes()};
}

const std::string kProgress = "Searching directory [site]...\nSearching directory [site\\SUBDIR~1]...\n";

// Each form as the variable names it: the script the site gives.
const std::string kSftp =
    "-mkdir -- \"site\"\n"
    "put -- \"site/INDEX.HTM\" \"site/INDEX.HTM\"\n"
    "-mkdir -- \"site/sub dir\"\n"
    "put -- \"site/sub dir/Last One.htm\" \"site/sub dir/Last One.htm\"\n"
    "bye\n";
// lftp makes the directories first, then puts the files at once.
const std::string kLftp =
    "set cmd:fail-exit yes\n"
    "mkdir -f \"site\"\n"
    "mkdir -f \"site/sub dir\"\n"
    "set xfer:parallel 8\n"
    "put \"site/INDEX.HTM\" -o \"site/INDEX.HTM\" \"site/sub dir/Last One.htm\" -o \"site/sub dir/Last One.htm\"\n"
    "bye\n";
const std::string kHost =
    "TYPE I\n"
    "MKD site\n"
    "STOR site/INDEX.HTM site/INDEX.HTM\n"
    "MKD \"site/sub dir\"\n"
    "STOR \"site/sub dir/Last One.htm\" \"site/sub dir/Last One.htm\"\n"
    "QUIT\n";
const std::string kDos = dos(
    "TYPE I\n"
    "STOR site/INDEX.HTM site\\INDEX.HTM\n"
    "STOR site/SUBDIR~1/Last One.htm site\\SUBDIR~1\\LASTON~1.HTM\n"
    "QUIT\n");

TEST(ScriptFormChoice, TheKeyGivesTheRunTheVariableGives) {
  struct Case {
    const char* form;
    std::string script;
  };
  for (const Case& c : {Case{"sftp", kSftp}, Case{"lftp", kLftp}, Case{"host", kHost}, Case{"dos", kDos}}) {
    SCOPED_TRACE(c.form);
    const SiteRun by_variable = run_site("", c.form);
    const SiteRun by_key = run_site(std::string("script_form ") + c.form + "\r\n", std::nullopt);
    EXPECT_EQ(by_variable.status, 0) << by_variable.err;
    EXPECT_EQ(by_variable.out, c.script);
    EXPECT_EQ(by_key.status, by_variable.status);
    EXPECT_EQ(by_key.out, by_variable.out);
    // Line ends of the messages too: the progress lines come after the file.
    EXPECT_EQ(by_key.err, by_variable.err);
    EXPECT_EQ(by_key.err, std::string(c.form) == "dos" ? dos(kProgress) : kProgress);
  }
}

TEST(ScriptFormChoice, TheVariableWinsOverTheKey) {
  struct Case {
    const char* variable;
    const char* key;
    std::string script;
  };
  for (const Case& c : {Case{"lftp", "sftp", kLftp}, Case{"dos", "sftp", kDos}, Case{"host", "dos", kHost},
                        Case{"sftp", "host", kSftp}}) {
    SCOPED_TRACE(std::string(c.variable) + " over " + c.key);
    const SiteRun r = run_site(std::string("script_form ") + c.key + "\r\n", c.variable);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.script);
  }
}

// The form a key names brings its defaults of long_dir_names and
// make_remote_dirs only where the file does not set them, before or after it;
// of two keys the last one counts, defaults and all.
TEST(ScriptFormChoice, TheFileKeepsWhatItSetsItself) {
  struct Case {
    const char* what;
    std::string config;
    std::string script;
  };
  const std::vector<Case> cases = {
      {"long_dir_names 0 before the key", "long_dir_names 0\r\nscript_form sftp\r\n",
       "-mkdir -- \"site\"\n"
       "put -- \"site/INDEX.HTM\" \"site/INDEX.HTM\"\n"
       "-mkdir -- \"site/SUBDIR~1\"\n"
       "put -- \"site/sub dir/Last One.htm\" \"site/SUBDIR~1/Last One.htm\"\n"
       "bye\n"},
      {"make_remote_dirs 0 after the key", "script_form lftp\r\nmake_remote_dirs 0\r\n",
       "set cmd:fail-exit yes\n"
       "set xfer:parallel 8\n"
       "put \"site/INDEX.HTM\" -o \"site/INDEX.HTM\" \"site/sub dir/Last One.htm\" -o \"site/sub dir/Last One.htm\"\n"
       "bye\n"},
      {"both 1 with the DOS form", "long_dir_names 1\r\nmake_remote_dirs 1\r\nscript_form dos\r\n",
       dos("TYPE I\n"
           "MKD site\n"
           "STOR site/INDEX.HTM site\\INDEX.HTM\n"
           "MKD site/sub dir\n"
           "STOR site/sub dir/Last One.htm site\\SUBDIR~1\\LASTON~1.HTM\n"
           "QUIT\n")},
      {"the last of two keys", "script_form sftp\r\nscript_form dos\r\n", kDos},
      {"a quoted value", "script_form \"sftp\" ; for OpenSSH\r\n", kSftp},
  };
  for (const auto& c : cases) {
    const SiteRun r = run_site(c.config, std::nullopt);
    EXPECT_EQ(r.status, 0) << c.what << r.err;
    EXPECT_EQ(r.out, c.script) << c.what;
  }
}

// An unknown form is refused before anything is written, whichever names it,
// and even where the variable would have won: the file holds a mistake.
TEST(ScriptFormChoice, UnknownFormsAreRefused) {
  struct Case {
    const char* what;
    std::string config;
    std::optional<std::string> variable;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"variable", "", "SFTP", "dravix: DRAVIX_SCRIPT: \"SFTP\" is not a script form (dos, host, sftp or lftp).\n"},
      {"empty variable", "", "", "dravix: DRAVIX_SCRIPT: \"\" is not a script form (dos, host, sftp or lftp).\n"},
      {"key", "htm_to_html 1\r\nscript_form scp\r\n", std::nullopt,
       "SITE.CFG (3): script_form: \"scp\" is not a script form (dos, host, sftp or lftp).\n"},
      {"key without a value", "script_form\r\n", std::nullopt,
       "SITE.CFG (2): script_form: \"\" is not a script form (dos, host, sftp or lftp).\n"},
      {"key beside the variable", "script_form ftp\r\n", "sftp",
       "SITE.CFG (2): script_form: \"ftp\" is not a script form (dos, host, sftp or lftp).\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SimulatedPlatform p;
    p.set_host_names(true);
    if (c.variable) p.set_environment("DRAVIX_SCRIPT", *c.variable);
    p.add_file("C:\\SITE.CFG", "[dravix.generic]\r\n" + c.config + "[dravix.case]\r\n\\.HTM$ 0\r\n");
    p.add_file("C:\\A.HTM");
    EXPECT_EQ(run_with(p, {"-C", "SITE.CFG", "-O", "OUT.TXT"}), 201);
    EXPECT_EQ(p.stdout_bytes(), "");
    // A form the variable chose writes the message in its own line ends.
    const bool lf = c.variable == "sftp";
    EXPECT_EQ(p.stderr_bytes(), lf ? c.message : dos(c.message));
    EXPECT_EQ(p.find("C:\\OUT.TXT"), nullptr);
  }
}

// Without host names of its own (Windows) a platform writes the DOS form for
// "host", as before, and refuses sftp and lftp, which have not been tried
// against a client there.
TEST(ScriptFormChoice, APlatformWithoutHostNames) {
  struct Case {
    const char* what;
    std::string config;
    std::optional<std::string> variable;
    int status;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"variable sftp", "", "sftp", 201, "", dos("dravix: DRAVIX_SCRIPT: the sftp form is not written on this system.\n")},
      {"key lftp", "script_form lftp\r\n", std::nullopt, 201, "",
       dos("SITE.CFG (2): script_form: the lftp form is not written on this system.\n")},
      {"variable host", "", "host", 0, kDos, dos(kProgress)},
      {"key host", "script_form host\r\n", std::nullopt, 0, kDos, dos(kProgress)},
      {"variable dos over key sftp", "script_form sftp\r\n", "dos", 0, kDos, dos(kProgress)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SiteRun r = run_site(c.config, c.variable, false);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

// The sftp and lftp forms write their client's commands whatever -f or -F
// say; cd mode too.
TEST(ScriptFormChoice, DialectsDoNotChangeTheNewForms) {
  for (const char* dialect : {"-f", "-F"}) {
    const SiteRun sftp = run_site("script_form sftp\r\n", std::nullopt, true, {"-R", dialect, "-c", "-C", "SITE.CFG", "site"});
    EXPECT_EQ(sftp.status, 0) << sftp.err;
    EXPECT_EQ(sftp.out,
              "put -- \"site/INDEX.HTM\"\n"
              "-mkdir -- \"sub dir\"\n"
              "cd -- \"sub dir\"\n"
              "put -- \"site/sub dir/Last One.htm\"\n"
              "bye\n")
        << dialect;
    // Uploads at once name every path from the start directory.
    const SiteRun lftp = run_site("", "lftp", true, {"-R", dialect, "-c", "-C", "SITE.CFG", "site"});
    EXPECT_EQ(lftp.out,
              "set cmd:fail-exit yes\n"
              "mkdir -f \"sub dir\"\n"
              "set xfer:parallel 8\n"
              "put \"site/INDEX.HTM\" -o \"INDEX.HTM\" \"site/sub dir/Last One.htm\" -o \"sub dir/Last One.htm\"\n"
              "bye\n")
        << dialect;
    const SiteRun one = run_site("parallel 1\r\n", "lftp", true, {"-R", dialect, "-c", "-C", "SITE.CFG", "site"});
    EXPECT_EQ(one.out,
              "set cmd:fail-exit yes\n"
              "put \"site/INDEX.HTM\" -o \"INDEX.HTM\"\n"
              "mkdir -f \"sub dir\"\n"
              "cd \"sub dir\"\n"
              "put \"site/sub dir/Last One.htm\" -o \"Last One.htm\"\n"
              "cd ..\n"
              "bye\n")
        << dialect;
  }
}

}  // namespace
}  // namespace dravix

namespace dravix {
namespace {

// In cd mode lftp joins each cd to the path of its current directory as
// text: from another user's ~x it would ask for ~x/sub, which servers refuse.
// Such a run is refused before anything is written; with full paths, in
// the other forms, and for the user's own ~/www it goes on.
TEST(ScriptFormChoice, AnotherUsersHomeInCdModeOfTheLftpForm) {
  struct Case {
    std::string start;
    std::string form;
    std::vector<std::string> args;
    int status;
    std::string opening;  // the script's first lines, or the message
    int parallel = 1;     // the lftp form's uploads at once
  };
  const std::string refused =
      "dravix: startremotedir ~x/www: lftp cannot enter the subdirectories of another user's home directory in "
      "cd mode; give its absolute path, or upload with full paths.\n";
  const std::vector<Case> cases = {
      {"~x/www", "lftp", {"-R", "-c"}, 201, refused},
      {"~x/www", "lftp", {"-R"}, 0, "set cmd:fail-exit yes\ncd \"~x/www\"\n"},
      {"~x/www", "sftp", {"-R", "-c"}, 0, "cd -- \"~x/www\"\n"},
      {"~/www", "lftp", {"-R", "-c"}, 0, "set cmd:fail-exit yes\ncd \"www\"\n"},
      {"~//www", "host", {"-R", "-c", "-F"}, 0, "binary\ncd www\n"},
      {"~", "lftp", {"-R", "-c"}, 0, "set cmd:fail-exit yes\nput \"site/INDEX.HTM\" -o \"INDEX.HTM\"\n"},
      // Uploads at once name every path from the start directory.
      {"~x/www", "lftp", {"-R", "-c"}, 0, "set cmd:fail-exit yes\ncd \"~x/www\"\n", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + " " + c.form + " " + c.args.back());
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-C", "SITE.CFG", "-O", "OUT.TXT", "site"});
    SimulatedPlatform p;
    p.set_host_names(true);
    p.set_environment("DRAVIX_SCRIPT", c.form);
    p.add_file("C:\\SITE.CFG", "[dravix.generic]\r\nstartremotedir " + c.start + "\r\nparallel " +
                                   std::to_string(c.parallel) + "\r\n");
    p.add_directory("C:\\SITE", "site");
    p.add_file("C:\\SITE\\INDEX.HTM", "home");
    p.add_directory("C:\\SITE\\SUBDIR~1", "sub dir");
    p.add_file("C:\\SITE\\SUBDIR~1\\LASTON~1.HTM", "deep", 0, "Last One.htm");
    install_lfn_driver(p);
    EXPECT_EQ(run_with(p, args), c.status);
    if (c.status != 0) {
      EXPECT_EQ(p.stderr_bytes(), c.opening);
      EXPECT_EQ(p.find("C:\\OUT.TXT"), nullptr);
      continue;
    }
    EXPECT_EQ(p.contents("C:\\OUT.TXT").value_or("").substr(0, c.opening.size()), c.opening);
  }
}

}  // namespace
}  // namespace dravix
