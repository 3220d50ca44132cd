#pragma once

#include <string_view>

#include "core/settings.h"

namespace dravix {

// The commands of an FTP client's script, as each dialect spells them: the
// one place a writer of the DOS or host form finds them. FTP.EXE reads its
// raw commands (dialect 1); a UNIX-like client its user commands (dialect 2).
// Each writer adds the arguments, their quoting and the line end.
struct FtpVerbs {
  std::string_view binary;            // the transfer mode, bytes as they are
  std::string_view enter;             // the current directory: a path, or one subdirectory in cd mode
  std::string_view leave;             // back to the parent directory (cd mode)
  std::string_view make_directory;
  std::string_view store;             // an upload
  bool store_remote_first;            // STOR remote local, or put local remote
  std::string_view remove_file;
  std::string_view remove_directory;
  std::string_view quit;
};

inline constexpr FtpVerbs kFtpExeVerbs = {
    .binary = "TYPE I",
    .enter = "CWD",
    .leave = "CWD ..",
    .make_directory = "MKD",
    .store = "STOR",
    .store_remote_first = true,
    .remove_file = "DELE",
    .remove_directory = "RMD",
    .quit = "QUIT",
};

inline constexpr FtpVerbs kUnixFtpVerbs = {
    .binary = "binary",
    .enter = "cd",
    .leave = "cdup",
    .make_directory = "mkdir",
    .store = "put",
    .store_remote_first = false,
    .remove_file = "delete",
    .remove_directory = "rmdir",
    .quit = "bye",
};

// The verbs of a run's dialect: the UNIX-like client's for dialect 2,
// FTP.EXE's for any other.
[[nodiscard]] constexpr const FtpVerbs& ftp_verbs(ScriptDialect dialect) {
  return dialect == kDialectUnix ? kUnixFtpVerbs : kFtpExeVerbs;
}

}  // namespace dravix
