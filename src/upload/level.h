#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_spelling.h"
#include "platform/openable_paths.h"
#include "text/fixed_text.h"

namespace dravix {

// Capacity of a level path: an 80-byte directory argument and its separator.
constexpr std::size_t kLevelPathCapacity = 81;

// What the walk knows of one directory it lists, from the moment it lists it
// until it leaves: one a directory, the walk's own, pushed onto the remote
// tree as the walk enters the directory (RemoteTree::enter_top, enter) and
// taken off as it leaves. The walk fills the local half; the tree the
// remote half.
struct Level {
  // The local half.
  FixedText<kLevelPathCapacity> path;       // as the script's local paths and the messages name it
  FixedText<kLevelPathCapacity> local_dir;  // the same, lowered where the case rules say so
  std::uint32_t directory = 0;              // in the store of remote-name clashes
  bool output_here = false;
  bool top = false;          // the walk's top directory
  bool passed_over = false;  // a file was left out: its base time stays
  // With an upload record: the directory as its files' remote paths begin
  // with it.
  std::string record_dir;
  std::string file_local;  // a file's local path, made here for each file in turn

  // The remote half: the directory as the server names it. Its directory
  // text is built like a level path (components and a trailing backslash),
  // from 8.3 names or, with long_dir_names, from long names, and is never
  // cut: only the local path has the 81-byte limit.
  std::string remote_dir;
  // A host form: where remote_dir's separators stand. Its components come
  // from the walk and the directory argument, never from reading the text
  // again: a host name's last byte may read as a Shift_JIS lead byte.
  std::vector<std::size_t> separators;
  std::string long_dir;
  std::string cd_path;  // cd mode: the cd names from the top, '/' between them
  std::size_t ends_after = 0;
  bool created = false;  // its first upload was written
  // A host form: the host names of the level's directory from the start
  // directory (nothing where a component has none), and its local path.
  std::optional<std::vector<HostComponent>> entries;
  std::string host_dir;
  // The DOS form: the level's directory as the system opens it, once a
  // file of it is named.
  std::unique_ptr<OpenableLocalPaths::Directory> openable;
  bool openable_asked = false;
  // The last directory text spelled for this level and its spelling.
  std::string memo_text;
  std::string memo_spelled;
  bool memo_valid = false;
};

}  // namespace dravix
