#include "upload/parallel_lftp.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dravix {

namespace {

// The longest put command written, in bytes: lftp reads any line whole, but
// parses a command's words all at once; a longer run of pairs goes into the
// next put (each put waits for all its files, so not too many of them).
constexpr std::size_t kLongestPut = 16384;

// A line as the walk writes it: a mark and the number of what it stands for.
constexpr char kMark = '\x01';

class ParallelLftpWriter final : public ScriptWriter {
 public:
  ParallelLftpWriter(std::unique_ptr<ScriptWriter> lines, int parallel)
      : lines_(std::move(lines)), parallel_(std::to_string(parallel)) {}

  [[nodiscard]] LineEnd line_end() const override { return lines_->line_end(); }
  [[nodiscard]] bool host_spelling() const override { return lines_->host_spelling(); }
  [[nodiscard]] std::optional<std::size_t> longest_line() const override { return lines_->longest_line(); }

  [[nodiscard]] std::string opening(std::string_view start_dir) const override {
    return hold(Item::Kind::opening, lines_->opening(start_dir));
  }
  [[nodiscard]] std::string make_directory(std::string_view path) const override {
    return hold(Item::Kind::directory, std::string(path));
  }
  [[nodiscard]] std::string upload(const LocalFile& local, std::string_view remote) const override {
    Item item{Item::Kind::upload, std::string(remote), std::string(local.dos), std::nullopt};
    if (local.host) item.host = std::string(*local.host);
    return hold(std::move(item));
  }
  [[nodiscard]] std::string enter_directory(std::string_view name) const override {
    return hold(Item::Kind::enter, std::string(name));
  }
  [[nodiscard]] std::string leave_directory() const override { return hold(Item::Kind::leave, {}); }
  [[nodiscard]] std::string remove_file(std::string_view path) const override {
    return hold(Item::Kind::remove_file, std::string(path));
  }
  [[nodiscard]] std::string remove_directory(std::string_view path) const override {
    return hold(Item::Kind::remove_directory, std::string(path));
  }
  [[nodiscard]] std::string closing() const override { return hold(Item::Kind::closing, lines_->closing()); }

  [[nodiscard]] bool arranges() const override { return true; }
  [[nodiscard]] std::string arranged(std::string_view written) const override;

 private:
  struct Item {
    enum class Kind { opening, directory, upload, enter, leave, remove_file, remove_directory, closing };
    Kind kind;
    std::string text;  // the path or name, or the line itself
    std::string dos;   // an upload's local file
    std::optional<std::string> host;
  };

  std::string hold(Item item) const {
    items_.push_back(std::move(item));
    std::string token(1, kMark);
    token += std::to_string(items_.size() - 1);
    token += '\n';
    return token;
  }
  std::string hold(Item::Kind kind, std::string text) const { return hold(Item{kind, std::move(text), {}, {}}); }

  std::unique_ptr<ScriptWriter> lines_;
  std::string parallel_;
  // Everything asked for, written or not: the walk asks for some lines only
  // to see how long they are.
  mutable std::vector<Item> items_;
};

// `written` is what the walk wrote, in its order: the marked lines, each
// standing for its item, and any other line as it stands.
std::string ParallelLftpWriter::arranged(std::string_view written) const {
  std::string opening;
  std::string closing;
  std::vector<std::string> current;  // cd mode: the directories entered
  const auto from_start = [&current](std::string_view path) {
    std::string out;
    for (const std::string& name : current) {
      out += name;
      out += '/';
    }
    out += path;
    return out;
  };
  std::vector<std::vector<std::string>> levels;  // mkdir lines by depth
  std::vector<std::string> pairs;                // put pairs
  std::vector<std::string> removals;             // and other lines, in order
  std::size_t make_room = 0;                     // removals before the last directory or upload
  while (!written.empty()) {
    const std::size_t end = written.find('\n');
    const std::string_view line = written.substr(0, end == std::string_view::npos ? written.size() : end + 1);
    written.remove_prefix(line.size());
    const Item* item = nullptr;
    std::size_t at = 0;
    if (line.size() > 2 && line.front() == kMark &&
        std::from_chars(line.data() + 1, line.data() + line.size() - 1, at).ptr == line.data() + line.size() - 1 &&
        at < items_.size())
      item = &items_[at];
    if (item == nullptr) {
      removals.emplace_back(line);
      continue;
    }
    switch (item->kind) {
      case Item::Kind::opening: opening += item->text; break;
      case Item::Kind::closing: closing += item->text; break;
      case Item::Kind::enter: current.push_back(item->text); break;
      case Item::Kind::leave:
        if (!current.empty()) current.pop_back();
        break;
      case Item::Kind::directory: {
        const std::string full = from_start(item->text);
        const auto depth = static_cast<std::size_t>(std::count(full.begin(), full.end(), '/'));
        if (levels.size() <= depth) levels.resize(depth + 1);
        levels[depth].push_back(lines_->make_directory(full));
        make_room = removals.size();
        break;
      }
      case Item::Kind::upload: {
        const LocalFile local{item->dos,
                              item->host ? std::optional<std::string_view>(*item->host) : std::nullopt};
        std::string put = lines_->upload(local, from_start(item->text));
        // "put L -o R\n": the pair is what follows the verb.
        constexpr std::string_view kVerb = "put ";
        if (put.starts_with(kVerb) && put.ends_with('\n')) {
          put.pop_back();
          put.erase(0, kVerb.size());
        }
        pairs.push_back(std::move(put));
        make_room = removals.size();
        break;
      }
      case Item::Kind::remove_file: removals.push_back(lines_->remove_file(from_start(item->text))); break;
      case Item::Kind::remove_directory:
        removals.push_back(lines_->remove_directory(from_start(item->text)));
        break;
    }
  }

  std::string out = opening;
  // A removal written before a directory or an upload made room for it;
  // one after the last of them removes what the site no longer holds.
  for (std::size_t i = 0; i < make_room; ++i) out += removals[i];
  // A level's directories are made at once, each parent before its
  // children; a level of one directory needs no queue.
  bool queue_set = false;
  for (const std::vector<std::string>& level : levels) {
    if (level.empty()) continue;
    if (level.size() == 1) {
      out += level.front();
      continue;
    }
    if (!queue_set) {
      out += "set cmd:queue-parallel " + parallel_ + '\n';
      queue_set = true;
    }
    for (const std::string& mkdir : level) out += "queue " + mkdir;
    out += "wait all\n";
  }
  if (!pairs.empty()) {
    out += "set xfer:parallel " + parallel_ + '\n';
    std::string put;
    for (const std::string& pair : pairs) {
      if (!put.empty() && put.size() + 1 + pair.size() > kLongestPut) {
        out += put + '\n';
        put.clear();
      }
      put += put.empty() ? "put " : " ";
      put += pair;
    }
    out += put + '\n';
  }
  for (std::size_t i = make_room; i < removals.size(); ++i) out += removals[i];
  out += closing;
  return out;
}

}  // namespace

std::unique_ptr<ScriptWriter> parallel_lftp_writer(std::unique_ptr<ScriptWriter> lines, int parallel) {
  return std::make_unique<ParallelLftpWriter>(std::move(lines), parallel);
}

}  // namespace dravix
