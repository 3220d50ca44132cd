#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravix {

// Finds the files of one run that would be stored under one remote path, the
// later overwriting the earlier on the server. Remote paths compare exactly,
// as case-sensitive servers compare them. Per file it keeps a 64-bit hash of
// the remote path, the file's directory and its 8.3 name (about 40 bytes with
// the table), so that both local paths can be named.
class NameClashes {
 public:
  // Registers a walked directory by its local path; files refer to it.
  std::uint32_t add_directory(std::string_view local_path);
  // The local path of an earlier file with this remote path, if there is
  // one; otherwise records this file.
  std::optional<std::string> record(std::string_view remote_path, std::uint32_t directory,
                                    std::string_view short_name);

 private:
  struct File {
    std::uint64_t hash;
    std::uint32_t directory;
    char short_name[12];  // an 8.3 name, NUL-padded
  };

  void grow();

  std::vector<std::string> directories_;
  std::deque<File> files_;           // no spare capacity beyond one block
  std::vector<std::uint32_t> slots_;  // open addressing: a file's index + 1, 0 is empty
};

}  // namespace dravix
