#pragma once

// Small models of how each client of a host form reads a script line: its
// word splitting, its options, its glob and its ~, written from what the
// clients were seen to do. A model gives the paths a line's arguments name
// for that client, or nothing where the client would read the line
// otherwise (an option, a stream, a glob that could match another file, a
// ~ the client or server expands, an open quote). The tests and the fuzz
// target hold the writers to them: every argument must read back as the
// path that went in.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravix::testing::clients {

// One word of a line and, byte by byte, whether it stood inside quotes.
struct Word {
  std::string text;
  std::vector<bool> quoted;
};

enum class Splitting {
  // tnftp, inetutils-ftp, ftp-ssl: a backslash outside quotes takes the next
  // byte as it is; inside double quotes every byte is literal up to the next
  // quote.
  bsd_ftp,
  // sftp and lftp: inside double quotes a backslash takes the next byte as
  // it is. Both read single quotes and (lftp) ; & | > # outside quotes too,
  // which the writers never leave there: such a byte fails the model.
  secure,
};

inline std::optional<std::vector<Word>> split_words(std::string_view line, Splitting how) {
  std::vector<Word> words;
  bool in_word = false;
  bool in_quotes = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (!in_quotes && (c == ' ' || c == '\t')) {
      in_word = false;
      continue;
    }
    if (!in_word) {
      words.emplace_back();
      in_word = true;
    }
    Word& w = words.back();
    if (c == '"') {
      in_quotes = !in_quotes;
      continue;
    }
    if (c == '\\' && (how == Splitting::secure || !in_quotes)) {
      if (++i == line.size()) return std::nullopt;
      // Inside quotes sftp and lftp unescape only " and \ for sure.
      if (how == Splitting::secure && in_quotes && line[i] != '"' && line[i] != '\\') return std::nullopt;
      w.text += line[i];
      w.quoted.push_back(true);
      continue;
    }
    if (how == Splitting::secure && !in_quotes && std::string_view("'#;&|>").find(c) != std::string_view::npos)
      return std::nullopt;
    w.text += c;
    w.quoted.push_back(in_quotes);
  }
  if (in_quotes) return std::nullopt;
  return words;
}

// What an argument may name: the path itself, or the same path from the
// current directory (./-x for -x).
inline bool names(std::string_view read, std::string_view path) {
  return read == path || (read.size() == path.size() + 2 && read.starts_with("./") && read.substr(2) == path);
}

// --- glibc's glob, as the BSD-style clients call it --------------------------

// glibc's search for the end of one brace alternative (next_brace_sub).
inline std::optional<std::size_t> next_brace_sub(std::string_view p, std::size_t at, bool escapes) {
  std::size_t depth = 0;
  while (at < p.size()) {
    if (escapes && p[at] == '\\') {
      if (++at == p.size()) break;
      ++at;
      continue;
    }
    if ((p[at] == '}' && depth-- == 0) || (p[at] == ',' && depth == 0)) return at;
    if (p[at++] == '{') ++depth;
  }
  return std::nullopt;
}

// Whether glob would expand a brace expression of the pattern: it looks at
// the first (unescaped) {, and expands when the expression from there closes.
inline bool expands_braces(std::string_view p, bool escapes) {
  std::size_t begin = 0;
  for (; begin < p.size(); ++begin) {
    if (escapes && p[begin] == '\\' && begin + 1 < p.size()) {
      ++begin;
    } else if (p[begin] == '{') {
      break;
    }
  }
  if (begin >= p.size()) return false;
  auto rest = next_brace_sub(p, begin + 1, escapes);
  if (!rest) return false;
  while (p[*rest] != '}') {
    rest = next_brace_sub(p, *rest + 1, escapes);
    if (!rest) return false;
  }
  return true;
}

// The one file a glob pattern can match: each character a literal or a class
// of one character; nothing for a pattern that could match any other name
// (an unescaped * or ?, a class of more or other than one character, braces
// it expands). `escapes`: backslashes escape (tnftp, inetutils-ftp); not in
// ftp-ssl.
inline std::optional<std::string> glob_literal(std::string_view p, bool escapes) {
  if (p.starts_with('~') || expands_braces(p, escapes)) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char c = p[i];
    if (escapes && c == '\\') {
      if (++i == p.size()) return std::nullopt;
      out += p[i];
    } else if (c == '*' || c == '?') {
      return std::nullopt;
    } else if (c == '[') {
      std::optional<char> member;
      std::size_t j = i + 1;
      for (; j < p.size() && (p[j] != ']' || j == i + 1); ++j) {
        char m = p[j];
        if (escapes && m == '\\') {
          if (++j == p.size()) return std::nullopt;
          m = p[j];
        } else if (m == '!' || m == '^' || m == '-' || m == ']' ||
                   (m == '[' && j + 1 < p.size() && std::string_view(":.=").find(p[j + 1]) != std::string_view::npos)) {
          return std::nullopt;  // negation, ranges, named classes: not one character
        }
        if (member && *member != m) return std::nullopt;
        member = m;
      }
      if (j == p.size() || !member) return std::nullopt;
      out += *member;
      i = j;
    } else {
      out += c;
    }
  }
  return out;
}

// --- the clients ------------------------------------------------------------

// A line read as a command and its path arguments.
struct Command {
  std::string verb;
  std::vector<std::string> paths;
};

// tnftp, inetutils-ftp and ftp-ssl: put's local file is globbed, with
// backslash escapes (tnftp, inetutils-ftp) or without (ftp-ssl), and read as
// standard input ("-") or a command ("|cmd"); other arguments go to the server
// as they stand, where vsftpd expands a leading ~ (but for the user's own
// start directory).
inline std::optional<Command> read_host_form(std::string_view line, bool escapes, bool start_directory = false) {
  auto words = split_words(line, Splitting::bsd_ftp);
  if (!words || words->empty()) return std::nullopt;
  Command command{(*words)[0].text, {}};
  const bool put = command.verb == "put";
  const bool stor = command.verb == "STOR";
  for (std::size_t i = 1; i < words->size(); ++i) {
    const std::string& text = (*words)[i].text;
    const bool local = (put && i == 1) || (stor && i == 2);
    if (local) {
      if (text == "-" || text.starts_with('|')) return std::nullopt;
      auto literal = glob_literal(text, escapes);
      if (!literal) return std::nullopt;
      command.paths.push_back(*literal);
    } else {
      if (text.starts_with('~') && !start_directory) return std::nullopt;
      command.paths.push_back(text);
    }
  }
  return command;
}

// ftp-ssl aborts on a command of over 2,047 bytes (CR LF aside) and sends
// nothing after it: the command a line makes, from its verb and its paths.
inline constexpr std::size_t kFtpSslLongestCommand = 2047;

inline std::size_t ftp_command_length(const Command& command) {
  struct Verb {
    std::string_view line, sent;
    std::size_t path;  // which path goes to the server
  };
  static constexpr Verb kVerbs[] = {{"put", "STOR", 1},  {"STOR", "STOR", 0}, {"cd", "CWD", 0},   {"CWD", "CWD", 0},
                                    {"mkdir", "MKD", 0}, {"MKD", "MKD", 0},   {"delete", "DELE", 0},
                                    {"DELE", "DELE", 0}, {"rmdir", "RMD", 0}, {"RMD", "RMD", 0}};
  for (const Verb& verb : kVerbs)
    if (command.verb == verb.line && verb.path < command.paths.size())
      return verb.sent.size() + 1 + command.paths[verb.path].size();
  std::size_t length = command.verb.size();
  for (const auto& path : command.paths) length += 1 + path.size();
  return length;
}

// ftp-ssl: the host form without glob escapes, and its command buffer.
inline std::optional<Command> read_ftp_ssl(std::string_view line, bool start_directory = false) {
  auto command = read_host_form(line, false, start_directory);
  if (command && ftp_command_length(*command) > kFtpSslLongestCommand) return std::nullopt;
  return command;
}

// OpenSSH's sftp -b: a leading '-' of the command lets it fail; "--" ends
// the options, before it every word that begins with '-' is one, quoted or
// not; a glob character or ~ outside quotes would be expanded.
inline std::optional<Command> read_sftp(std::string_view line) {
  auto words = split_words(line, Splitting::secure);
  if (!words || words->empty()) return std::nullopt;
  Command command{(*words)[0].text, {}};
  if (command.verb.starts_with('-')) command.verb.erase(0, 1);
  bool options = true;
  for (std::size_t i = 1; i < words->size(); ++i) {
    const Word& w = (*words)[i];
    if (options && w.text == "--") {
      options = false;
      continue;
    }
    if (options && w.text.starts_with('-')) return std::nullopt;
    for (std::size_t k = 0; k < w.text.size(); ++k)
      if (!w.quoted[k] && std::string_view("*?[{~").find(w.text[k]) != std::string_view::npos) return std::nullopt;
    command.paths.push_back(w.text);
  }
  return command;
}

// Whether lftp 4.9 reads a path as a URL: ASCII letters and a colon, then
// // (another site), or file: (the local disk), or bm: and slot: (what the
// user's bookmarks and slots name). Seen: cd "file:" went to the local disk,
// put "file:/X" read the local /X, rm -f "file:/g" removed a local file;
// "http:", "FILE:", "bm:" without bookmarks, "a1:" and ":" stayed names.
inline bool lftp_reads_as_url(std::string_view p) {
  std::size_t i = 0;
  while (i < p.size() && ((p[i] >= 'a' && p[i] <= 'z') || (p[i] >= 'A' && p[i] <= 'Z'))) ++i;
  if (i == 0 || i == p.size() || p[i] != ':') return false;
  return p.substr(i + 1).starts_with("//") || p.starts_with("file:") || p.starts_with("bm:") ||
         p.starts_with("slot:");
}

// lftp: the options each command takes here (put's -o before the remote
// path, mkdir's, rm's and rmdir's -f); any other word that begins with '-'
// is an option, a leading ~ is expanded, quoted or not (but for the user's
// own start directory), and a path that begins like a URL is read as one.
// %XX is decoded nowhere but in put's -o path, and there only to see
// whether it names a directory: one that ends in %2F or %2f is taken for
// x%2F/, and the upload goes into it under the local file's name.
inline std::optional<Command> read_lftp(std::string_view line, bool start_directory = false) {
  auto words = split_words(line, Splitting::secure);
  if (!words || words->empty()) return std::nullopt;
  Command command{(*words)[0].text, {}};
  for (std::size_t i = 1; i < words->size(); ++i) {
    const std::string& text = (*words)[i].text;
    const bool expected_option = (text == "-o" && command.verb == "put" && i == 2) ||
                                 (text == "-f" && i == 1 &&
                                  (command.verb == "mkdir" || command.verb == "rm" || command.verb == "rmdir"));
    if (expected_option) continue;
    if (text.starts_with('-') || (text.starts_with('~') && !start_directory) || lftp_reads_as_url(text))
      return std::nullopt;
    const bool output = command.verb == "put" && i == 3 && (*words)[2].text == "-o";
    const bool escaped_slash_at_end =
        text.size() >= 3 && text.substr(text.size() - 3, 2) == "%2" && (text.back() == 'F' || text.back() == 'f');
    if (output && escaped_slash_at_end) return std::nullopt;
    command.paths.push_back(text);
  }
  return command;
}

}  // namespace dravix::testing::clients
