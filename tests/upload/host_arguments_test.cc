// The host form of script lines as text: quoting for BSD-style clients,
// escapes for their glob of a put's local file, and the DOS path slashed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "upload/host_arguments.h"

namespace dravix {
namespace {

struct QuoteCase {
  std::string argument;
  std::string written;
};

TEST(HostArguments, ArgumentsAreQuotedAsTnftpSplitsWords) {
  // Outside quotes tnftp takes a backslash as an escape; inside them every
  // byte is literal up to the next quote, so a quote is written "\"".
  const std::vector<QuoteCase> cases = {
      {"index.html", "index.html"},
      {"docs/README.TXT", "docs/README.TXT"},
      {"100%.html", "100%.html"},
      {"Bob's.htm", "Bob's.htm"},
      {"", ""},
      {"My Page.html", "\"My Page.html\""},
      {" lead", "\" lead\""},
      {"tail ", "\"tail \""},
      {"a\tb", "\"a\tb\""},
      {"Say \"Hi\".htm", "\"Say \"\\\"\"Hi\"\\\"\".htm\""},
      {"a\"b", "\"a\"\\\"\"b\""},
      {"\"", "\"\"\\\"\"\""},
      {"a\\b", "\"a\\b\""},
      {"\x83\x5c.htm", "\"\x83\x5c.htm\""},  // ソ.htm: its second byte is a backslash to tnftp
      {"\x83\x7c\x83\x5b.htm", "\x83\x7c\x83\x5b.htm"},  // ポゼ.htm: neither splits a word
  };
  for (const auto& c : cases) EXPECT_EQ(host_argument(c.argument), c.written) << c.argument;
}


struct TextCase {
  std::string in;
  std::string out;
};

// A glob character becomes a class of one character, which tnftp and
// inetutils-ftp (glob with backslash escapes) and ftp-ssl (without) all read:
// a backslash would be a literal byte to ftp-ssl. ] and } alone are plain.
TEST(HostArguments, LocalPathsAreGlobEscaped) {
  const std::vector<TextCase> cases = {
      {"a[1].htm", "a[[]1].htm"},
      {"c{a,b}.htm", "c[{{]a,b}.htm"},
      {"b*?.htm", "b[*][?].htm"},
      {"a]b}c.htm", "a]b}c.htm"},
      {"~home.htm", "~home.htm"},  // host_local_path guards it
      {"x~y.htm", "x~y.htm"},
      {"docs/~a", "docs/~a"},
      {"\x83\x5c.htm", "\x83[\\\\].htm"},  // ソ.htm: the second byte would escape the dot
      // ゼゾ.htm: the clients' glob reads bytes, so second bytes 5B and 5D would open a class.
      {"\x83\x5b\x83\x5d.htm", "\x83[[]\x83].htm"},
      {"\x83\x7e.htm", "\x83\x7e.htm"},  // ミ.htm: its 7E is no leading tilde
      {"My Page.html", "My Page.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(glob_escaped(c.in), c.out) << c.in;
}

// A byte that is quoted or escaped is found wherever it stands, in short
// arguments and in long ones (looked through in blocks of bytes), alone
// among plain bytes.
TEST(HostArguments, ASpecialByteIsFoundAnywhereInAnArgument) {
  struct Special {
    char byte;
    std::string written;
  };
  const std::vector<Special> quoted = {{' ', " "}, {'\t', "\t"}, {'\\', "\\"}, {'"', "\"\\\"\""}};
  const std::vector<Special> escaped = {{'[', "[[]"}, {'*', "[*]"}, {'?', "[?]"}, {'\\', "[\\\\]"}, {'{', "[{]"}};
  for (std::size_t size = 1; size <= 40; ++size) {
    for (std::size_t at = 0; at < size; ++at) {
      const std::string before(at, 'a');
      const std::string after(size - at - 1, 'b');
      for (const Special& q : quoted)
        EXPECT_EQ(host_argument(before + q.byte + after), '"' + before + q.written + after + '"') << size << ' ' << at;
      for (const Special& e : escaped)
        EXPECT_EQ(glob_escaped(before + e.byte + after), before + e.written + after) << size << ' ' << at;
    }
    const std::string plain(size, 'x');
    EXPECT_EQ(host_argument(plain), plain);
    EXPECT_EQ(glob_escaped(plain), plain);
  }
}

TEST(HostArguments, DosPathsSlashed) {
  const std::vector<TextCase> cases = {
      {"DOCS\\README.TXT", "DOCS/README.TXT"},
      {"C:\\WEB\\X", "/WEB/X"},
      {"c:X", "X"},
      {"D:\\X", "D:/X"},
      {"\x83\x5c\\A", "\x83\x5c/A"},  // ソ\A: a second byte 0x5C is no separator
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(slashed(c.in), c.out) << c.in;
}

TEST(HostArguments, LocalPathTakesTheHostSpellingElseTheDosPath) {
  EXPECT_EQ(host_local_path(std::string("sub dir/a[1].htm"), "SUBDIR~1\\A_1_~1.HTM"), "sub dir/a[[]1].htm");
  EXPECT_EQ(host_local_path(std::nullopt, "NOSUCH\\[X].TXT"), "NOSUCH/[[]X].TXT");
}

// A line's local file is written in one step where it needs no escapes:
// the same argument as the path escaped, guarded and then quoted.
TEST(HostArguments, LocalFileArgumentIsTheEscapedPathQuoted) {
  const std::vector<std::string> paths = {
      "index.html", "sub dir/My Page.html", "a\tb", "~home page.htm", "-", "|touch X", "~", "say \"hi\".htm",
      "a[1] b.htm", "c{a,b}.htm", "back\\slash", "\x83\x5c.htm", "\xe5\x86\x99\xe7\x9c\x9f 1.html", "",
      "A rather long page name number 00003.html", "a long directory name/with a [bracket] near its end",
  };
  std::string scratch = "left over";
  for (const std::string& path : paths) {
    std::string spelled = "put ";
    append_host_local_argument(spelled, path, "UNUSED", scratch);
    EXPECT_EQ(spelled, "put " + host_argument(host_local_path(path, "UNUSED"))) << path;
    std::string dos;
    append_host_local_argument(dos, std::nullopt, path, scratch);
    EXPECT_EQ(dos, host_argument(host_local_path(std::nullopt, path))) << path;
  }
}

TEST(HostArguments, NoLocalPathIsReadAsStandardInputOrACommand) {
  // BSD-derived clients read a local "-" as standard input and "|cmd" as a
  // command to run, and expand a leading ~ as a home directory; from the
  // current directory each names the file.
  const std::vector<TextCase> host_cases = {
      {"-", "./-"},
      {"~", "./~"},
      {"~user/x", "./~user/x"},
      {"a/~x", "a/~x"},
      {"|touch X", "./|touch X"},
      {"||", "./||"},
      {"sub/-", "sub/-"},
      {"-x", "-x"},
      {"a|b", "a|b"},
      {"/abs/-", "/abs/-"},
      {"\x83\x7c.htm", "\x83\x7c.htm"},  // ポ.htm: its 7C is a second byte
  };
  for (const auto& c : host_cases) {
    EXPECT_EQ(host_local_path(c.in, "UNUSED"), c.out) << c.in;
    EXPECT_EQ(host_local_path(std::nullopt, c.in), c.out) << c.in;
  }
  const std::vector<TextCase> dos_cases = {
      {"-", ".\\-"},
      {"|X", ".\\|X"},
      {"SUB\\-", "SUB\\-"},
      {"A-", "A-"},
      {"\x83\x7c.HTM", "\x83\x7c.HTM"},
  };
  for (const auto& c : dos_cases) {
    EXPECT_EQ(dos_local_path(c.in), c.out) << c.in;
    EXPECT_EQ(dos_local_path(std::nullopt, c.in), c.out) << c.in;
  }
}

// Where the system opens a file only by its long name, that name is written,
// quoted when it holds a blank; the DOS path itself is then not used.
TEST(HostArguments, DosLocalPathsThatOpenByAnotherSpelling) {
  const std::vector<TextCase> cases = {
      {"SITE\\page.htm", "SITE\\page.htm"},
      {"SITE\\long file name.html", "\"SITE\\long file name.html\""},
      {"my site\\A.HTM", "\"my site\\A.HTM\""},
      {"-", ".\\-"},
      {"\x95\x5c page.htm", "\"\x95\x5c page.htm\""},  // 表 page.htm
  };
  for (const auto& c : cases) EXPECT_EQ(dos_local_path(c.in, "UNUSED~1.HTM"), c.out) << c.in;
}

}  // namespace
}  // namespace dravix
