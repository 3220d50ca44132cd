#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "platform/text_stream.h"

namespace dravix {

// A local file of an upload line: its DOS path, and the path the client
// opens it by where that is another: the host's spelling in a host form, the
// system's own spelling of an entry whose 8.3 name the file system does not
// know in the DOS form (Windows).
struct LocalFile {
  std::string_view dos;
  std::optional<std::string_view> host;
};

// The lines of one script form for one client. The walk and the remote tree
// decide which lines are written and in which order; a writer decides how
// each one is spelled for its client: the commands, quoting, escapes of the
// client's glob, guards against arguments the client reads otherwise, and the
// line end. Every line ends in "\n", which the script's stream writes as the
// form's line end.
//
// Remote arguments come in as the script names them on the server ('/'
// between components), already in the host's spelling in a host form; a
// writer only makes them into the client's words.
class ScriptWriter {
 public:
  virtual ~ScriptWriter() = default;

  [[nodiscard]] virtual LineEnd line_end() const = 0;
  // True when local files and remote arguments are spelled as the host
  // spells them (the walk then hands them over in that spelling).
  [[nodiscard]] virtual bool host_spelling() const = 0;
  // The longest line (in bytes as written, without its line end) the client
  // reads whole; nothing where it reads any line whole. A longer line is
  // never written: the client would cut it and run the rest as a command of
  // its own, or drop it.
  [[nodiscard]] virtual std::optional<std::size_t> longest_line() const { return std::nullopt; }
  // Whether the client reads a line that this writer made (with its "\n")
  // whole.
  [[nodiscard]] virtual bool fits(std::string_view line) const {
    const auto longest = longest_line();
    return !longest || line.size() <= *longest + 1;
  }
  // Why no spelling of an upload to this remote path (as upload() takes it)
  // reaches the client as that path; nothing where one does. Such a file is
  // passed over.
  [[nodiscard]] virtual std::optional<std::string_view> unwritable_upload(std::string_view /*remote*/) const {
    return std::nullopt;
  }

  // cd mode: whether a directory is entered only where a line is written
  // inside it (a cd costs its client round trips of its own); otherwise
  // every directory walked is entered and left.
  [[nodiscard]] virtual bool enters_only_to_write() const { return false; }

  // What comes before the first directory or upload line: a client setting,
  // the transfer mode, the start directory (empty: none).
  [[nodiscard]] virtual std::string opening(std::string_view start_dir) const = 0;
  [[nodiscard]] virtual std::string make_directory(std::string_view path) const = 0;
  [[nodiscard]] virtual std::string upload(const LocalFile& local, std::string_view remote) const = 0;
  // cd mode: into one subdirectory of the current one, and back out.
  [[nodiscard]] virtual std::string enter_directory(std::string_view name) const = 0;
  [[nodiscard]] virtual std::string leave_directory() const = 0;
  [[nodiscard]] virtual std::string remove_file(std::string_view path) const = 0;
  [[nodiscard]] virtual std::string remove_directory(std::string_view path) const = 0;
  [[nodiscard]] virtual std::string closing() const = 0;

  // Whether the script is arranged once it is whole: the walk's lines (and
  // opening and closing) are then written into memory, and arranged() of
  // all of them is the script, or the scripts where it is more than one.
  [[nodiscard]] virtual bool arranges() const { return false; }
  [[nodiscard]] virtual std::vector<std::string> arranged(std::string_view written) const {
    return {std::string(written)};
  }
};

// The writer of a run, chosen once from its form and dialect (which the sftp
// and lftp forms do not heed: they write their client's own commands). The
// lftp form runs `parallel` uploads at once (1: one after the other, a line
// each); the sftp form writes its uploads in `sftp_parts` scripts to be run
// at once (1: one script of it all). No other form heeds them.
std::unique_ptr<ScriptWriter> make_script_writer(ScriptForm form, ScriptDialect dialect, int parallel = 1,
                                                 int sftp_parts = 1);

// The line end of a form's writers, which the run needs before its
// configuration names the dialect: every writer of a form has the same.
LineEnd line_end_of(ScriptForm form);

}  // namespace dravix
