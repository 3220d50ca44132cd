#pragma once

#include <string>
#include <string_view>

#include "core/settings.h"
#include "text/sjis_path.h"

namespace dravix {

// The files a script never lists: the output file, the base-time file,
// __RMTD__, and the upload record, its pending record and their temporary
// file, by 8.3 name or long name, whatever their case. The base-time file
// and __RMTD__ are kept out of every directory; the record's three files
// only out of the walk's top directory, where the record lives (a file of
// that name further down is a file of the site); the output file, when -O
// names a bare file, too; when -O has a directory part, only where the walk
// names that directory the same way (8.3 or long names, '/' or '\', "."
// components aside). A path the walk cannot relate to its own (another
// drive, an absolute path beside a relative walk) keeps nothing out, so no
// site file is ever dropped for sharing the output file's name.
class NameExclusions {
 public:
  // `reading`: how the output file's path and the walk's are read (a host
  // form: as host paths, whose '/' always parts names).
  explicit NameExclusions(const Settings& settings, PathReading reading = PathReading::dos);

  // Whether the output file lies in the walked directory with these paths
  // (both as the level paths are built, 8.3 names and long names).
  [[nodiscard]] bool output_lies_in(std::string_view short_path, std::string_view long_path) const;
  // `top`: the walk's top directory.
  [[nodiscard]] bool excluded(std::string_view name, bool output_here, bool top = false) const;

 private:
  const Settings& settings_;
  PathReading reading_;
  std::string output_name_;
  std::string output_directory_;  // with its drive; empty for a bare name
  std::string record_name_;       // empty: no record
  std::string record_temporary_;
  std::string record_pending_;
};

}  // namespace dravix
