#include "upload/script_writer.h"

#include <algorithm>

#include "upload/ftp_verbs.h"
#include "upload/host_arguments.h"
#include "upload/parallel_scripts.h"
#include "upload/start_directory.h"

namespace dravix {

namespace {

std::string line(std::string_view verb, std::string_view argument) {
  std::string out(verb);
  out += argument;
  out += '\n';
  return out;
}

// A line of an FTP client's script: the verb alone, or with its argument.
std::string ftp_line(std::string_view verb) {
  std::string out(verb);
  out += '\n';
  return out;
}

std::string ftp_line(std::string_view verb, std::string_view argument) {
  std::string out;
  out.reserve(verb.size() + argument.size() + 2);
  out += verb;
  out += ' ';
  out += argument;
  out += '\n';
  return out;
}

// The DOS form, for FTP.EXE or a UNIX-like client: the dialect's commands,
// arguments as they stand.
class DosFtpWriter final : public ScriptWriter {
 public:
  explicit DosFtpWriter(const FtpVerbs& verbs) : verbs_(verbs) {}
  [[nodiscard]] LineEnd line_end() const override { return LineEnd::dos; }
  [[nodiscard]] bool host_spelling() const override { return false; }
  [[nodiscard]] std::string opening(std::string_view start_dir) const override {
    std::string out = ftp_line(verbs_.binary);
    if (!start_dir.empty()) out += ftp_line(verbs_.enter, start_dir);
    return out;
  }
  [[nodiscard]] std::string make_directory(std::string_view path) const override {
    return ftp_line(verbs_.make_directory, path);
  }
  [[nodiscard]] std::string upload(const LocalFile& local, std::string_view remote) const override {
    // One buffer for the line: a script has a line a file.
    std::string out;
    out.reserve(remote.size() + (local.host ? local.host->size() : local.dos.size()) + 16);
    out += verbs_.store;
    out += ' ';
    if (verbs_.store_remote_first) {
      out += remote;
      out += ' ';
      append_dos_local_path(out, local.host, local.dos);
    } else {
      append_dos_local_path(out, local.host, local.dos);
      out += ' ';
      out += remote;
    }
    out += '\n';
    return out;
  }
  [[nodiscard]] std::string enter_directory(std::string_view name) const override {
    return ftp_line(verbs_.enter, name);
  }
  [[nodiscard]] std::string leave_directory() const override { return ftp_line(verbs_.leave); }
  [[nodiscard]] std::string remove_file(std::string_view path) const override {
    return ftp_line(verbs_.remove_file, path);
  }
  [[nodiscard]] std::string remove_directory(std::string_view path) const override {
    return ftp_line(verbs_.remove_directory, path);
  }
  [[nodiscard]] std::string closing() const override { return ftp_line(verbs_.quit); }

 private:
  const FtpVerbs& verbs_;
};

// The longest lines the clients read whole, as measured with
// scripts/client_line_limits.py. The host form serves three clients and
// takes the least of what they read and send: tnftp drops a line of over
// 16,382 bytes; inetutils-ftp reads and sends any; ftp-ssl reads any line
// but aborts on a command of over 2,047 bytes (CR LF aside) and sends
// nothing after it. A line's command is at most one byte longer than the
// line (cd X sends CWD X; put L R sends STOR R; quotes and escapes only
// lengthen the line), so a line of 2,046 bytes makes none too long.
// OpenSSH's sftp -b cuts a longer line than 2,047 bytes and runs the rest as
// a command of its own. lftp reads any line whole.
constexpr std::size_t kTnftpLongestLine = 16382;
constexpr std::size_t kFtpSslLongestCommand = 2047;
constexpr std::size_t kHostLongestLine = std::min(kTnftpLongestLine, kFtpSslLongestCommand - 1);
constexpr std::size_t kSftpLongestLine = 2047;

// A remote argument of the host form. The clients send it as it stands,
// but a server such as vsftpd expands a leading ~ to a home directory.
std::string host_remote_argument(std::string_view path) {
  return host_argument(path.starts_with('~') ? "./" + std::string(path) : std::string(path));
}

// The host form, for the BSD-style clients of a POSIX host (tnftp,
// inetutils-ftp, ftp-ssl): LF line ends, every argument quoted as tnftp
// splits words, the local file glob-escaped and guarded, remote arguments
// guarded against the server's ~. It writes the commands of the run's
// dialect: the UNIX-like client's, or FTP.EXE's raw ones where the run asks
// for dialect 1.
class HostFtpWriter final : public ScriptWriter {
 public:
  explicit HostFtpWriter(const FtpVerbs& verbs) : verbs_(verbs) {}
  [[nodiscard]] LineEnd line_end() const override { return LineEnd::host; }
  [[nodiscard]] bool host_spelling() const override { return true; }
  [[nodiscard]] std::optional<std::size_t> longest_line() const override { return kHostLongestLine; }
  [[nodiscard]] std::string opening(std::string_view start_dir) const override {
    std::string out = ftp_line(verbs_.binary);
    // The user's own start directory: ~/www means the login directory's
    // www, written from there (some servers expand no ~, and tnftp would
    // go on in the login directory); ~ alone is where the session starts.
    // Any other start directory goes as it stands.
    if (const auto below = below_login_directory(start_dir)) {
      if (!below->empty()) out += ftp_line(verbs_.enter, host_remote_argument(*below));
    } else if (!start_dir.empty()) {
      out += ftp_line(verbs_.enter, host_argument(start_dir));
    }
    return out;
  }
  [[nodiscard]] std::string make_directory(std::string_view path) const override {
    return ftp_line(verbs_.make_directory, host_remote_argument(path));
  }
  [[nodiscard]] std::string upload(const LocalFile& local, std::string_view remote) const override {
    // One buffer for the line: a script has a line a file; a local path
    // that needs escapes is made in storage kept for every line. A remote
    // path beginning with ~ is guarded as host_remote_argument guards it.
    const std::string guarded = remote.starts_with('~') ? "./" + std::string(remote) : std::string();
    const std::string_view remote_path = guarded.empty() ? remote : std::string_view(guarded);
    std::string out;
    out.reserve((local.host ? local.host->size() : local.dos.size()) + remote_path.size() + 24);
    out += verbs_.store;
    out += ' ';
    if (verbs_.store_remote_first) {
      append_host_argument(out, remote_path);
      out += ' ';
      append_host_local_argument(out, local.host, local.dos, local_path_);
    } else {
      append_host_local_argument(out, local.host, local.dos, local_path_);
      out += ' ';
      append_host_argument(out, remote_path);
    }
    out += '\n';
    return out;
  }
  [[nodiscard]] std::string enter_directory(std::string_view name) const override {
    return ftp_line(verbs_.enter, host_remote_argument(name));
  }
  [[nodiscard]] std::string leave_directory() const override { return ftp_line(verbs_.leave); }
  [[nodiscard]] std::string remove_file(std::string_view path) const override {
    return ftp_line(verbs_.remove_file, host_remote_argument(path));
  }
  [[nodiscard]] std::string remove_directory(std::string_view path) const override {
    return ftp_line(verbs_.remove_directory, host_remote_argument(path));
  }
  [[nodiscard]] std::string closing() const override { return ftp_line(verbs_.quit); }

 private:
  const FtpVerbs& verbs_;
  mutable std::string local_path_;  // a line's escaped local path, before quoting
};

// An argument of the sftp and lftp forms: in double quotes, with a
// backslash before " and \ only. Both clients take every other byte inside
// quotes as it stands, glob characters included (a backslash before one
// would stay in the name).
std::string quoted(std::string_view argument) {
  std::string out = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// The local file of the sftp and lftp forms: the host's spelling, else the
// DOS path slashed (a path the host cannot spell).
std::string secure_local_path(const LocalFile& local) {
  return local.host ? std::string(*local.host) : slashed(local.dos);
}

// OpenSSH's sftp -b: a failed command ends the batch with status 1, unless
// the command begins with '-'. Every command that takes a path gets "--",
// since sftp reads a leading '-' as a flag even inside quotes. A directory
// the server holds already must not end the batch, hence -mkdir; a
// directory that really could not be made fails at its first use. Never
// -put: a failed upload must end the batch.
class SftpWriter final : public ScriptWriter {
 public:
  [[nodiscard]] LineEnd line_end() const override { return LineEnd::host; }
  [[nodiscard]] bool host_spelling() const override { return true; }
  [[nodiscard]] std::optional<std::size_t> longest_line() const override { return kSftpLongestLine; }
  // sftp has no transfer mode: it always sends the bytes as they are. It
  // expands no ~, but starts in the login directory: the user's ~/www (and
  // ~//www, ~/./www) is www from there, and ~ alone is where it starts.
  [[nodiscard]] std::string opening(std::string_view start_dir) const override {
    if (const auto below = below_login_directory(start_dir))
      return below->empty() ? std::string() : enter_directory(*below);
    return start_dir.empty() ? std::string() : enter_directory(start_dir);
  }
  [[nodiscard]] std::string make_directory(std::string_view path) const override {
    return line("-mkdir -- ", quoted(path));
  }
  // A cd costs two round trips (the path resolved, then checked).
  [[nodiscard]] bool enters_only_to_write() const override { return true; }
  [[nodiscard]] std::string upload(const LocalFile& local, std::string_view remote) const override {
    const std::string path = secure_local_path(local);
    // sftp checks a target it is given (is it a directory?), a round trip
    // of its own; a put without one stores the file under its own name in
    // the current directory, which spares it.
    if (remote.find('/') == std::string_view::npos && std::string_view(path).substr(path.rfind('/') + 1) == remote)
      return "put -- " + quoted(path) + '\n';
    return "put -- " + quoted(path) + ' ' + quoted(remote) + '\n';
  }
  [[nodiscard]] std::string enter_directory(std::string_view name) const override {
    return line("cd -- ", quoted(name));
  }
  [[nodiscard]] std::string leave_directory() const override { return "cd ..\n"; }
  [[nodiscard]] std::string remove_file(std::string_view path) const override { return line("-rm -- ", quoted(path)); }
  [[nodiscard]] std::string remove_directory(std::string_view path) const override {
    return line("-rmdir -- ", quoted(path));
  }
  [[nodiscard]] std::string closing() const override { return "bye\n"; }
};

// Whether lftp reads a path as a URL: it does where the path begins with
// ASCII letters and a colon (file:x is the local x, scheme://host/ another
// site, bm:x and slot:x what the user's bookmark or slot x names).
bool lftp_reads_as_url(std::string_view path) {
  std::size_t letters = 0;
  while (letters < path.size() && ((path[letters] | 0x20) >= 'a' && (path[letters] | 0x20) <= 'z')) ++letters;
  return letters > 0 && letters < path.size() && path[letters] == ':';
}

// lftp reads a leading '-' of an argument as an option, expands a leading ~
// even inside quotes, and reads a path that begins like a URL as one: such a
// path is written from the current directory, ./-x, ./~x, ./file:x, on
// either side. lftp decodes no %XX of a path it does not read as a URL.
std::string lftp_path(std::string_view path) {
  if (path.starts_with('-') || path.starts_with('~') || lftp_reads_as_url(path))
    return quoted("./" + std::string(path));
  return quoted(path);
}

// lftp -f (or source): its own commands, which upload as binary. cmd:fail-exit
// ends the script with status 1 at the first failed command; without it lftp
// goes on and reports only the last command's status. The connection (host,
// TLS or SFTP, certificate checks) is the user's and stays out of the script.
class LftpWriter final : public ScriptWriter {
 public:
  [[nodiscard]] LineEnd line_end() const override { return LineEnd::host; }
  [[nodiscard]] bool host_spelling() const override { return true; }
  [[nodiscard]] std::string opening(std::string_view start_dir) const override {
    std::string out = "set cmd:fail-exit yes\n";
    // The user's own start directory (~/www: the login directory's www) is
    // written from the login directory, where lftp starts, as in the other
    // forms; ~ alone writes no line. Any other keeps its ~ (~x: that user's
    // home); a leading '-' would be read as an option, and a beginning like
    // a URL's as one.
    if (const auto below = below_login_directory(start_dir)) {
      if (!below->empty()) out += enter_directory(*below);
    } else if (!start_dir.empty()) {
      const bool guard = start_dir.starts_with('-') || lftp_reads_as_url(start_dir);
      out += line("cd ", guard ? quoted("./" + std::string(start_dir)) : quoted(start_dir));
    }
    return out;
  }
  [[nodiscard]] std::string make_directory(std::string_view path) const override {
    return line("mkdir -f ", lftp_path(path));
  }
  [[nodiscard]] std::string upload(const LocalFile& local, std::string_view remote) const override {
    return "put " + lftp_path(secure_local_path(local)) + " -o " + lftp_path(remote) + '\n';
  }
  // put decodes the %XX of its -o path to see whether it names a directory
  // (x/ is one) and then uploads into x%2F/ under the local file's name,
  // which fails; the path itself goes to the server as it stands, so no
  // spelling of it passes.
  [[nodiscard]] std::optional<std::string_view> unwritable_upload(std::string_view remote) const override {
    if (remote.size() >= 3 && remote.substr(remote.size() - 3, 2) == "%2" && (remote.back() | 0x20) == 'f')
      return "lftp takes a remote name that ends in %2F for a directory";
    return std::nullopt;
  }
  [[nodiscard]] std::string enter_directory(std::string_view name) const override { return line("cd ", lftp_path(name)); }
  [[nodiscard]] std::string leave_directory() const override { return "cd ..\n"; }
  [[nodiscard]] std::string remove_file(std::string_view path) const override { return line("rm -f ", lftp_path(path)); }
  [[nodiscard]] std::string remove_directory(std::string_view path) const override {
    return line("rmdir -f ", lftp_path(path));
  }
  [[nodiscard]] std::string closing() const override { return "bye\n"; }
};

}  // namespace

LineEnd line_end_of(ScriptForm form) { return make_script_writer(form, kDialectUnix)->line_end(); }

std::unique_ptr<ScriptWriter> make_script_writer(ScriptForm form, ScriptDialect dialect, int parallel,
                                                 int sftp_parts) {
  if (form == ScriptForm::sftp) {
    if (sftp_parts > 1) return sftp_parts_writer(std::make_unique<SftpWriter>(), sftp_parts);
    return std::make_unique<SftpWriter>();
  }
  if (form == ScriptForm::lftp) {
    if (parallel > 1) return parallel_lftp_writer(std::make_unique<LftpWriter>(), parallel);
    return std::make_unique<LftpWriter>();
  }
  if (form == ScriptForm::host) return std::make_unique<HostFtpWriter>(ftp_verbs(dialect));
  return std::make_unique<DosFtpWriter>(ftp_verbs(dialect));
}

}  // namespace dravix
