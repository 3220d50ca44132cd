#include "upload/script_writer.h"

#include "upload/script_form.h"

namespace dravix {

namespace {

std::string line(std::string_view verb, std::string_view argument) {
  std::string out(verb);
  out += argument;
  out += '\n';
  return out;
}

// The DOS form for FTP.EXE: its raw commands, arguments as they stand.
class FtpExeWriter final : public ScriptWriter {
 public:
  [[nodiscard]] LineEnd line_end() const override { return LineEnd::dos; }
  [[nodiscard]] bool host_spelling() const override { return false; }
  [[nodiscard]] std::string opening(std::string_view start_dir) const override {
    std::string out = "TYPE I\n";
    if (!start_dir.empty()) out += line("CWD ", start_dir);
    return out;
  }
  [[nodiscard]] std::string make_directory(std::string_view path) const override { return line("MKD ", path); }
  [[nodiscard]] std::string upload(const LocalFile& local, std::string_view remote) const override {
    return "STOR " + std::string(remote) + ' ' + dos_local_path(local.host, local.dos) + '\n';
  }
  [[nodiscard]] std::string enter_directory(std::string_view name) const override { return line("CWD ", name); }
  [[nodiscard]] std::string leave_directory() const override { return "CWD ..\n"; }
  [[nodiscard]] std::string remove_file(std::string_view path) const override { return line("DELE ", path); }
  [[nodiscard]] std::string remove_directory(std::string_view path) const override { return line("RMD ", path); }
  [[nodiscard]] std::string closing() const override { return "QUIT\n"; }
};

// The DOS form for a UNIX-like client: its user commands, arguments as they stand.
class UnixFtpWriter final : public ScriptWriter {
 public:
  [[nodiscard]] LineEnd line_end() const override { return LineEnd::dos; }
  [[nodiscard]] bool host_spelling() const override { return false; }
  [[nodiscard]] std::string opening(std::string_view start_dir) const override {
    std::string out = "binary\n";
    if (!start_dir.empty()) out += line("cd ", start_dir);
    return out;
  }
  [[nodiscard]] std::string make_directory(std::string_view path) const override { return line("mkdir ", path); }
  [[nodiscard]] std::string upload(const LocalFile& local, std::string_view remote) const override {
    return "put " + dos_local_path(local.host, local.dos) + ' ' + std::string(remote) + '\n';
  }
  [[nodiscard]] std::string enter_directory(std::string_view name) const override { return line("cd ", name); }
  [[nodiscard]] std::string leave_directory() const override { return "cdup\n"; }
  [[nodiscard]] std::string remove_file(std::string_view path) const override { return line("delete ", path); }
  [[nodiscard]] std::string remove_directory(std::string_view path) const override { return line("rmdir ", path); }
  [[nodiscard]] std::string closing() const override { return "bye\n"; }
};

// The host form, for the BSD-style clients of a POSIX host (tnftp,
// inetutils-ftp): LF line ends, every argument quoted as tnftp splits words,
// the local file glob-escaped and guarded. It writes the commands of the
// run's dialect: the UNIX-like client's, or FTP.EXE's raw ones where the
// run asks for dialect 1.
class HostFtpWriter final : public ScriptWriter {
 public:
  explicit HostFtpWriter(bool ftp_exe_verbs) : ftp_exe_(ftp_exe_verbs) {}
  [[nodiscard]] LineEnd line_end() const override { return LineEnd::host; }
  [[nodiscard]] bool host_spelling() const override { return true; }
  [[nodiscard]] std::string opening(std::string_view start_dir) const override {
    std::string out = ftp_exe_ ? "TYPE I\n" : "binary\n";
    if (!start_dir.empty()) out += enter_directory(start_dir);
    return out;
  }
  [[nodiscard]] std::string make_directory(std::string_view path) const override {
    return line(ftp_exe_ ? "MKD " : "mkdir ", host_argument(path));
  }
  [[nodiscard]] std::string upload(const LocalFile& local, std::string_view remote) const override {
    // One buffer for the line: a script has a line a file.
    const std::string local_path = host_local_path(local.host, local.dos);
    std::string out;
    out.reserve(local_path.size() + remote.size() + 16);
    out += ftp_exe_ ? "STOR " : "put ";
    append_host_argument(out, ftp_exe_ ? remote : std::string_view(local_path));
    out += ' ';
    append_host_argument(out, ftp_exe_ ? std::string_view(local_path) : remote);
    out += '\n';
    return out;
  }
  [[nodiscard]] std::string enter_directory(std::string_view name) const override {
    return line(ftp_exe_ ? "CWD " : "cd ", host_argument(name));
  }
  [[nodiscard]] std::string leave_directory() const override { return ftp_exe_ ? "CWD ..\n" : "cdup\n"; }
  [[nodiscard]] std::string remove_file(std::string_view path) const override {
    return line(ftp_exe_ ? "DELE " : "delete ", host_argument(path));
  }
  [[nodiscard]] std::string remove_directory(std::string_view path) const override {
    return line(ftp_exe_ ? "RMD " : "rmdir ", host_argument(path));
  }
  [[nodiscard]] std::string closing() const override { return ftp_exe_ ? "QUIT\n" : "bye\n"; }

 private:
  bool ftp_exe_;
};

}  // namespace

LineEnd line_end_of(ScriptForm form) { return make_script_writer(form, kDialectUnix)->line_end(); }

std::unique_ptr<ScriptWriter> make_script_writer(ScriptForm form, ScriptDialect dialect) {
  if (form == ScriptForm::host) return std::make_unique<HostFtpWriter>(dialect != kDialectUnix);
  if (dialect == kDialectUnix) return std::make_unique<UnixFtpWriter>();
  return std::make_unique<FtpExeWriter>();
}

}  // namespace dravix
