// Every host form's lines from arbitrary paths, read back through a model
// of each client's word splitting, options, glob and ~
// (tests/support/client_models.h): each argument must name the path that
// went in, unless the line is longer than the client reads whole, which the
// writer must then say. The DOS forms, which write arguments as they stand,
// only run.
// Input: NUL-separated fields: the local file as the host spells it, the
// remote path, the start directory, the local file's DOS path. Bytes 0x01 to
// 0x1F (but line ends) stand for pieces the clients read otherwise (URL
// beginnings, %XX escapes, a Shift_JIS lead byte before a separator, a run
// of 2,000 bytes that takes a line near the clients' limits); every other
// byte, 0x80-0xFF included, stands for itself.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "support/client_models.h"
#include "upload/script_writer.h"
#include "upload/start_directory.h"

namespace {

using dravix::ScriptForm;
namespace clients = dravix::testing::clients;

constexpr std::string_view kPieces[] = {
    "file:", "http://", "sftp:", "bm:", "slot:", ":", "%2F", "%2f", "%41", "%", "%25", "/", "-", "~", "\"", "\\",
    "[", "{", ",}", "*", "\x83", "\x81\x5c", "\xe6\x97\xa5", "./", "..", "\xc4\x8d",
};

void append_byte(std::string& field, unsigned char b) {
  if (b >= 0x01 && b < 0x20 && b != '\n' && b != '\r') {
    const std::size_t piece = b - 1u - (b > '\n') - (b > '\r');
    if (piece < std::size(kPieces)) {
      field += kPieces[piece];
    } else {
      field.append(2000, 'n');
    }
  } else if (b != '\n' && b != '\r') {  // no name or configuration value holds a line end
    field.push_back(static_cast<char>(b));
  }
}

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// The line without its "\n", which must be its only line end; nothing where
// the writer says the client would not read it whole.
std::optional<std::string> body(const dravix::ScriptWriter& writer, const std::string& line) {
  check(!line.empty() && line.back() == '\n' && line.find('\n') == line.size() - 1);
  const auto longest = writer.longest_line();
  check(writer.fits(line) == (!longest || line.size() - 1 <= *longest));
  if (!writer.fits(line)) return std::nullopt;
  return line.substr(0, line.size() - 1);
}

void expect_reads(ScriptForm form, const dravix::ScriptWriter& writer, const std::string& line,
                  const std::vector<std::string>& paths, bool start = false) {
  const auto text = body(writer, line);
  if (!text) return;
  std::vector<std::optional<clients::Command>> reads;
  if (form == ScriptForm::sftp) {
    reads = {clients::read_sftp(*text)};
  } else if (form == ScriptForm::lftp) {
    reads = {clients::read_lftp(*text, start)};
  } else {
    reads = {clients::read_host_form(*text, true, start), clients::read_ftp_ssl(*text, start)};
  }
  for (const auto& read : reads) {
    check(read.has_value());
    check(read->paths.size() == paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) check(clients::names(read->paths[i], paths[i]));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      fields.emplace_back();
    } else {
      append_byte(fields.back(), data[i]);
    }
  }
  fields.resize(4);
  const std::string& local = fields[0];
  const std::string& remote = fields[1];
  const std::string& start = fields[2];
  const std::string& dos = fields[3];

  for (const ScriptForm form : {ScriptForm::dos, ScriptForm::host, ScriptForm::sftp, ScriptForm::lftp}) {
    for (const dravix::ScriptDialect dialect : {dravix::kDialectFtpExe, dravix::kDialectUnix}) {
      const auto writer = dravix::make_script_writer(form, dialect);
      if (form == ScriptForm::dos) {
        static_cast<void>(writer->upload({dos, std::nullopt}, remote));
        static_cast<void>(writer->upload({dos, local}, remote));
        static_cast<void>(writer->opening(start));
        continue;
      }
      // The walk never hands over an empty path.
      if (!remote.empty()) {
        expect_reads(form, *writer, writer->make_directory(remote), {remote});
        expect_reads(form, *writer, writer->enter_directory(remote), {remote});
        expect_reads(form, *writer, writer->remove_file(remote), {remote});
        expect_reads(form, *writer, writer->remove_directory(remote), {remote});
        if (!local.empty()) {
          const bool stor = form == ScriptForm::host && dialect == dravix::kDialectFtpExe;
          const std::string upload = writer->upload({dos, local}, remote);
          if (writer->unwritable_upload(remote)) {
            // Passed over by the walk: only where lftp would upload it elsewhere.
            check(form == ScriptForm::lftp);
            const auto text = body(*writer, upload);
            check(!text || !clients::read_lftp(*text));
          } else if (form == ScriptForm::sftp && remote.find('/') == std::string::npos &&
                     local.substr(local.rfind('/') + 1) == remote) {
            // sftp's put without a target stores the file under its own name
            // in the current directory: the remote name it was given.
            expect_reads(form, *writer, upload, {local});
          } else {
            expect_reads(form, *writer, upload,
                         stor ? std::vector<std::string>{remote, local} : std::vector<std::string>{local, remote});
          }
        }
      }
      // Every client starts in the login directory, where ~/x is x and ~
      // needs no cd line.
      std::string start_dir = start;
      if (const auto below = dravix::below_login_directory(start)) {
        start_dir = *below;
        if (start_dir.empty() && form == ScriptForm::sftp) check(writer->opening(start).empty());
      }
      if (!start_dir.empty()) {
        const std::string opening = writer->opening(start);
        const std::size_t from = opening.size() < 2 ? std::string::npos : opening.rfind('\n', opening.size() - 2);
        expect_reads(form, *writer, from == std::string::npos ? opening : opening.substr(from + 1), {start_dir}, true);
      }
    }
  }
  return 0;
}
