#pragma once

#include <optional>
#include <string>
#include <string_view>


namespace dravix {

// One argument of a host-form line. tnftp's word splitting: a backslash
// outside quotes takes the next byte literally, inside double quotes every
// byte is literal up to the next quote. So an argument holding a blank, a
// tab, a quote or a backslash goes in quotes whole, and a quote in it closes
// the quoted part, stands escaped and opens the next: a"b is "a"\""b".
std::string host_argument(std::string_view argument);
// The same, appended to `out`.
void append_host_argument(std::string& out, std::string_view argument);

// A local file of a put as a glob pattern that matches the one file it
// spells, for every client that reads the host form: tnftp, inetutils-ftp
// and netkit's ftp-ssl all expand a put's local file as a pattern (glibc's
// glob, braces and a leading tilde included), tnftp and inetutils-ftp with
// backslash escapes, ftp-ssl without. So a glob character is written as a
// class of one character, which all three read alike: [ as [[], * as [*],
// ? as [?], a backslash (a Shift_JIS second byte 0x5C where the host spells
// names in Shift_JIS) as [\\]. ] and } alone are plain characters to them.
// A { is a class that holds it as many times, [{{], as it takes that the
// brace expression glob looks for from the first { never closes: glob looks
// for braces inside classes too, and an expression that closed would be
// expanded, uploading whichever other file one of its alternatives matched.
std::string glob_escaped(std::string_view path);
// The same, appended to `out`.
void append_glob_escaped(std::string& out, std::string_view path);

// A DOS path as it stands, with '/' for its separators (never a second
// byte); C:\ is the root. The host spelling of a path the host cannot spell.
std::string slashed(std::string_view dos_path);

// The local file of a host-form line before quoting: the host's spelling of
// the DOS path where it has one, else the DOS path slashed, glob-escaped.
// A path that a client would read as standard input ("-") or as a command
// to run ("|cmd") is written from the current directory: ./- names the file.
std::string host_local_path(std::optional<std::string_view> spelled, std::string_view dos_path);
// The same, appended to `out`.
void append_host_local_path(std::string& out, std::optional<std::string_view> spelled, std::string_view dos_path);
// The local file as one argument of a line (host_argument of
// host_local_path), appended to `out`; `scratch` holds the escaped path
// where it needs quoting too.
void append_host_local_argument(std::string& out, std::optional<std::string_view> spelled, std::string_view dos_path,
                                std::string& scratch);

// The local file of a DOS-form line: the DOS path, with .\ before one that
// a BSD-derived client would read as standard input or a command.
std::string dos_local_path(std::string_view dos_path);

// The same where the system's own programs open the file only by another
// spelling (HostSpelling::openable_path): that spelling, in double quotes when
// it holds a blank, as FTP.EXE reads a quoted name.
std::string dos_local_path(std::optional<std::string_view> openable, std::string_view dos_path);
// The same, appended to `out`.
void append_dos_local_path(std::string& out, std::optional<std::string_view> openable, std::string_view dos_path);

}  // namespace dravix
