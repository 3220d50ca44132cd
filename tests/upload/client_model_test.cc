// The host forms read back through the models of their clients
// (support/client_models.h): every argument of every line names the path
// that went in. And the models themselves: they refuse the lines that real
// clients were seen to read otherwise.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/client_models.h"
#include "upload/script_writer.h"

namespace dravix {
namespace {

using testing::clients::Command;
using testing::clients::names;
using testing::clients::read_ftp_ssl;
using testing::clients::read_host_form;
using testing::clients::read_lftp;
using testing::clients::read_sftp;

// How each host form's client reads a line, for one line kind.
std::vector<std::optional<Command>> readings(ScriptForm form, const std::string& line, bool start = false) {
  if (form == ScriptForm::sftp) return {read_sftp(line)};
  if (form == ScriptForm::lftp) return {read_lftp(line, start)};
  // tnftp and inetutils-ftp, with glob escapes; ftp-ssl without.
  return {read_host_form(line, true, start), read_ftp_ssl(line, start)};
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, so the
// calling test goes on to its next line.
void expect_reads(ScriptForm form, const std::string& line, const std::vector<std::string>& paths,
                  bool start = false) {
  // Drops the line's final newline. An opening may hold several lines, and then only the last is
  // read: "a\nb\n" becomes "a\nb", then "b". Without an inner newline rfind gives npos, and npos +
  // 1 wraps to 0, which keeps the whole body.
  std::string body = line.substr(0, line.size() - 1);
  if (start) body = body.substr(body.rfind('\n') + 1);
  for (const auto& read : readings(form, body, start)) {
    // These two checks must come before the loop: the first guards the dereference of read, the
    // second the indexing of read->paths.
    ASSERT_TRUE(read.has_value()) << body;
    ASSERT_EQ(read->paths.size(), paths.size()) << body;
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_TRUE(names(read->paths[i], paths[i])) << body;
  }
}

TEST(ClientModels, EveryArgumentReadsBackAsItsPath) {
  const std::vector<std::string> paths = {
      "index.html", "my page.htm", "say \"hi\".htm", "back\\slash", "a[1].htm", "st*r?.htm", "{a,b}.htm",
      "{a,b}{c,d}", "{}}", "a]b}c", "-lead", "-", "~home", "~/x y", "dir/~x", "|touch x", "it's 100%.txt",
      "a;b & c > d", "#hash", "\xe6\x97\xa5\xe6\x9c\xac/\xe8\xa1\xa8 \xe3\x82\xbd.htm", "\x83\x5c.htm",
      "/abs/path", "./rel", "..",
      // lftp's URLs and %XX: file: is the local disk, scheme:// another site.
      "file:", "file:/x", "file:x", "FILE:x", "http:", "http:/x", "bm:x", "slot:x", "a1:x", ":x", "x%2F",
      "x%2f/y", "a%41b", "100%", "%", "\xc4\x8d%2F\x83",
      // A '/' after a byte that reads as a lead byte (Plzeň, 画像, bytes
      // that are no UTF-8): every client takes the bytes as they stand.
      "Plz\xc5\x88/index.html", "\xe7\x94\xbb\xe5\x83\x8f/a.html", "\x81/\x9f/\xe0/\xfc", "\xc4\x81/b/c.html",
  };
  for (const ScriptForm form : {ScriptForm::host, ScriptForm::sftp, ScriptForm::lftp}) {
    for (const ScriptDialect dialect : {kDialectUnix, kDialectFtpExe}) {
      const auto writer = make_script_writer(form, dialect);
      for (const auto& path : paths) {
        SCOPED_TRACE(std::to_string(static_cast<int>(form)) + "/" + std::to_string(dialect) + ": " + path);
        expect_reads(form, writer->make_directory(path), {path});
        expect_reads(form, writer->enter_directory(path), {path});
        expect_reads(form, writer->remove_file(path), {path});
        expect_reads(form, writer->remove_directory(path), {path});
        const bool stor = form == ScriptForm::host && dialect == kDialectFtpExe;
        const std::vector<std::string> both = stor ? std::vector<std::string>{"r/" + path, path}
                                                   : std::vector<std::string>{path, "r/" + path};
        const std::string upload = writer->upload({"UNUSED", path}, "r/" + path);
        if (writer->unwritable_upload("r/" + path)) {
          // Passed over, rightly: the client would upload it elsewhere.
          EXPECT_FALSE(readings(form, upload.substr(0, upload.size() - 1))[0]) << upload;
        } else {
          expect_reads(form, upload, both);
        }
        // Only lftp reads a name that way; every other form writes it.
        EXPECT_EQ(writer->unwritable_upload("r/" + path).has_value(),
                  form == ScriptForm::lftp && (path.ends_with("%2F") || path.ends_with("%2f")));
        // Every client starts in the login directory, where ~/x is x.
        const std::string start = path.starts_with("~/") ? path.substr(2) : path;
        expect_reads(form, writer->opening(path), {start}, true);
      }
    }
  }
}

// Lines the clients were seen to read otherwise, and the models with them.
TEST(ClientModels, RefuseWhatTheClientsReadOtherwise) {
  // The local file each reads (nothing: none for sure), the remote path "r".
  struct Case {
    const char* what;
    std::string line;
    std::optional<std::string> tnftp, ftp_ssl;
  };
  const std::nullopt_t none = std::nullopt;
  const std::vector<Case> host = {
      {"backslash escapes: ftp-ssl has none", "put \"a\\[1\\].htm\" r", "a[1].htm", none},
      {"a class of one: both", "put a[[]1].htm r", "a[1].htm", "a[1].htm"},
      {"an unescaped class", "put a[1].htm r", "a1.htm", "a1.htm"},
      {"a star", "put st*r r", none, none},
      {"a class of two", "put a[12] r", none, none},
      {"a brace expression that closes", "put [{]a,b}.txt r", none, none},
      {"braces kept from closing", "put [{{]a,b}.txt r", "{a,b}.txt", "{a,b}.txt"},
      {"an escaped brace: tnftp only", "put \"\\{a,b\\}.txt\" r", "{a,b}.txt", none},
      {"} beside braces kept open", "put [{{{]}} r", "{}}", "{}}"},
      {"a backslash as a class", "put \"a[\\\\]b\" r", "a\\b", "a\\b"},
      {"a leading ~ of the local file", "put ~x r", none, none},
      {"./ before it", "put ./~x r", "./~x", "./~x"},
      {"standard input", "put - r", none, none},
      {"a command", "put \"|touch x\" r", none, none},
      {"an open quote", "put \"a b r", none, none},
  };
  for (const auto& c : host) {
    for (const bool escapes : {true, false}) {
      const auto read = read_host_form(c.line, escapes);
      const std::optional<std::string> local = read ? std::optional(read->paths[0]) : std::nullopt;
      EXPECT_EQ(local, escapes ? c.tnftp : c.ftp_ssl) << c.what;
    }
  }
  EXPECT_FALSE(read_host_form("put x ~x", true)) << "vsftpd expands the remote ~";
  EXPECT_TRUE(read_host_form("cd ~/www", true, true)) << "the user's own start directory";
  struct SecureCase {
    const char* what;
    std::string line;
    bool read;
  };
  const std::vector<SecureCase> sftp = {
      {"a leading - without --", "put \"-x\" \"r\"", false},
      {"with --", "put -- \"-x\" \"r\"", true},
      {"a glob outside quotes", "put -- a*b r", false},
      {"inside quotes", "put -- \"a*b\" \"r\"", true},
      {"a backslash before [ inside quotes", "put -- \"a\\[1]\" \"r\"", false},
      {"a single quote outside double ones", "put -- it's r", false},
  };
  for (const auto& c : sftp) EXPECT_EQ(read_sftp(c.line).has_value(), c.read) << c.what;
  const std::vector<SecureCase> lftp = {
      {"a leading - is an option", "put \"-x\" -o \"r\"", false},
      {"./ before it", "put \"./-x\" -o \"r\"", true},
      {"a leading ~ is expanded", "mkdir -f \"~x\"", false},
      {"a redirection outside quotes", "put \"a\" -o \"r\" > x", false},
      {"the remote path without -o", "put \"a\" \"r\"", true},
      {"file: is the local disk", "put \"file:/etc/hostname\" -o \"r\"", false},
      {"on either side", "put \"a\" -o \"file:/r\"", false},
      {"cd into it", "cd \"file:\"", false},
      {"rm of it", "rm -f \"file:/g\"", false},
      {"./ before it", "put \"./file:/x\" -o \"./file:/x\"", true},
      {"another site", "mkdir -f \"sftp://host/x\"", false},
      {"a bookmark", "cd \"bm:x\"", false},
      {"a scheme without //", "mkdir -f \"http:/x\"", true},
      {"file: in capitals", "cd \"FILE:x\"", true},
      {"%XX in the local file", "put \"x%2F\" -o \"r\"", true},
      {"-o ending in %2F: a directory", "put \"a\" -o \"x%2F\"", false},
      {"in %2f too", "put \"a\" -o \"d/x%2f\"", false},
      {"%2F in the middle", "put \"a\" -o \"a%2Fb\"", true},
      {"%XX elsewhere: as it stands", "put \"a\" -o \"a%41b\"", true},
      {"%2F in a directory's name", "mkdir -f \"x%2F\"", true},
  };
  for (const auto& c : lftp) EXPECT_EQ(read_lftp(c.line).has_value(), c.read) << c.what;
  // ftp-ssl's command buffer: CWD and MKD take 2,043 bytes, DELE 2,042.
  struct CommandCase {
    std::string verb;
    std::size_t argument;
    bool read;
  };
  for (const auto& c : std::vector<CommandCase>{{"cd", 2043, true}, {"cd", 2044, false}, {"mkdir", 2043, true},
                                                {"MKD", 2044, false}, {"delete", 2042, true}, {"delete", 2043, false},
                                                {"put", 2042, true}, {"put", 2043, false}}) {
    const std::string line = c.verb + (c.verb == "put" ? " local " : " ") + std::string(c.argument, 'x');
    EXPECT_EQ(read_ftp_ssl(line).has_value(), c.read) << c.verb << " " << c.argument;
    EXPECT_TRUE(read_host_form(line, true)) << "tnftp and inetutils-ftp send it";
  }
  // lftp's put without -o reads two local files: the model says which.
  EXPECT_EQ(read_lftp("put \"a\" \"r\"")->paths.size(), 2u);
}

// Every line of the host form within its limit makes a command ftp-ssl
// sends, and a line one byte longer is not written.
TEST(ClientModels, HostLinesWithinTheLimitMakeCommandsFtpSslSends) {
  for (const ScriptDialect dialect : {kDialectUnix, kDialectFtpExe}) {
    const auto writer = make_script_writer(ScriptForm::host, dialect);
    const std::size_t longest = writer->longest_line().value();
    using Make = std::string (*)(const ScriptWriter&, const std::string&);
    const std::vector<std::pair<const char*, Make>> kinds = {
        {"mkdir", [](const ScriptWriter& w, const std::string& p) { return w.make_directory(p); }},
        {"cd", [](const ScriptWriter& w, const std::string& p) { return w.enter_directory(p); }},
        {"delete", [](const ScriptWriter& w, const std::string& p) { return w.remove_file(p); }},
        {"rmdir", [](const ScriptWriter& w, const std::string& p) { return w.remove_directory(p); }},
        {"put", [](const ScriptWriter& w, const std::string& p) { return w.upload({"UNUSED", "l"}, p); }},
    };
    for (const auto& [what, make] : kinds) {
      SCOPED_TRACE(std::string(what) + " in dialect " + std::to_string(dialect));
      const std::size_t fill = longest + 1 - make(*writer, "").size();
      const std::string at_limit = make(*writer, std::string(fill, 'x'));
      ASSERT_EQ(at_limit.size(), longest + 1);
      EXPECT_TRUE(writer->fits(at_limit));
      EXPECT_TRUE(read_ftp_ssl(at_limit.substr(0, longest)));
      EXPECT_FALSE(writer->fits(make(*writer, std::string(fill + 1, 'x'))));
    }
  }
}

}  // namespace
}  // namespace dravix
