#include "upload/parallel_scripts.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dravix {

namespace {

// The longest put command written, in bytes: lftp reads any line whole, but
// parses a command's words all at once; a longer run of pairs goes into the
// next put (each put waits for all its files, so not too many of them).
constexpr std::size_t kLongestPut = 16384;

// Connections opened at once: OpenSSH's sshd lets 10 logins wait at a time
// by default (MaxStartups) and drops more. Each put of the uploads' first
// phase adds this many transfers, and with them connections, to those lftp
// keeps open from the put before; the directories are made this many at once.
constexpr int kOpenedAtOnce = 8;

// A line as the walk writes it: a mark and the number of what it stands for.
constexpr char kMark = '\x01';

// What the walk wrote, sorted into the phases of the scripts.
struct Phases {
  std::string opening;
  std::string closing;
  std::vector<std::string> make_room;
  std::vector<std::vector<std::string>> levels;  // directories by depth, as the form's lines
  std::vector<std::vector<std::string>> level_paths;  // the same directories, from the start directory
  std::vector<std::string> uploads;              // as the form's lines
  // Each upload's item (its number) and its path from the start directory.
  std::vector<std::pair<std::size_t, std::string>> upload_paths;
  std::vector<std::string> removals;
};

enum class Layout { lftp, sftp_parts };

class ArrangingWriter final : public ScriptWriter {
 public:
  ArrangingWriter(std::unique_ptr<ScriptWriter> lines, Layout layout, int count)
      : lines_(std::move(lines)), layout_(layout), count_(count) {}

  [[nodiscard]] LineEnd line_end() const override { return lines_->line_end(); }
  [[nodiscard]] bool host_spelling() const override { return lines_->host_spelling(); }
  [[nodiscard]] std::optional<std::size_t> longest_line() const override { return lines_->longest_line(); }
  [[nodiscard]] std::optional<std::string_view> unwritable_upload(std::string_view remote) const override {
    return lines_->unwritable_upload(remote);
  }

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

  // A mark fits where the line it stands for does.
  [[nodiscard]] bool fits(std::string_view line) const override {
    const Item* item = item_of(line);
    return item == nullptr ? lines_->fits(line) : lines_->fits(line_of(*item, item->text));
  }

  [[nodiscard]] bool arranges() const override { return true; }
  [[nodiscard]] std::vector<std::string> arranged(std::string_view written) const override;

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

  // The item a line stands for; none for a line that is no mark.
  const Item* item_of(std::string_view line) const {
    if (line.ends_with('\n')) line.remove_suffix(1);
    std::size_t at = 0;
    if (line.size() < 2 || line.front() != kMark) return nullptr;
    const auto [end, error] = std::from_chars(line.data() + 1, line.data() + line.size(), at);
    if (error != std::errc() || end != line.data() + line.size() || at >= items_.size()) return nullptr;
    return &items_[at];
  }
  // The line of the form for an item, `path` its path.
  std::string line_of(const Item& item, std::string_view path) const {
    switch (item.kind) {
      case Item::Kind::directory: return lines_->make_directory(path);
      case Item::Kind::upload: {
        const LocalFile local{item.dos, item.host ? std::optional<std::string_view>(*item.host) : std::nullopt};
        return lines_->upload(local, path);
      }
      case Item::Kind::enter: return lines_->enter_directory(path);
      case Item::Kind::leave: return lines_->leave_directory();
      case Item::Kind::remove_file: return lines_->remove_file(path);
      case Item::Kind::remove_directory: return lines_->remove_directory(path);
      case Item::Kind::opening:
      case Item::Kind::closing: break;
    }
    return item.text;
  }
  [[nodiscard]] Phases phases(std::string_view written) const;
  [[nodiscard]] std::string lftp_script(const Phases& phases) const;
  [[nodiscard]] std::vector<std::string> sftp_scripts(const Phases& phases) const;
  struct Part {
    std::string text;
    std::size_t files = 0;
    std::vector<std::string> current;  // the directory it is in, from the start directory
    std::set<std::string> made;        // the directories it made
  };
  void write_share(Part& part, const std::string& directory, const std::set<std::string>& to_make,
                   const Phases& phases, const std::vector<std::size_t>& uploads, std::size_t from,
                   std::size_t to) const;

  std::unique_ptr<ScriptWriter> lines_;
  Layout layout_;
  int count_;
  // Everything asked for, written or not: the walk asks for some lines only
  // to see how long they are.
  mutable std::vector<Item> items_;
};

// `written` is what the walk wrote, in its order: the marked lines, each
// standing for its item, and any other line as it stands.
Phases ArrangingWriter::phases(std::string_view written) const {
  Phases out;
  std::vector<std::string> current;  // cd mode: the directories entered
  const auto from_start = [&current](std::string_view path) {
    std::string full;
    for (const std::string& name : current) {
      full += name;
      full += '/';
    }
    full += path;
    return full;
  };
  std::size_t make_room = 0;  // removals before the last directory or upload
  while (!written.empty()) {
    const std::size_t end = written.find('\n');
    const std::string_view line = written.substr(0, end == std::string_view::npos ? written.size() : end + 1);
    written.remove_prefix(line.size());
    const Item* item = item_of(line);
    if (item == nullptr) {
      out.removals.emplace_back(line);
      continue;
    }
    switch (item->kind) {
      case Item::Kind::opening: out.opening += item->text; break;
      case Item::Kind::closing: out.closing += item->text; break;
      case Item::Kind::enter: current.push_back(item->text); break;
      case Item::Kind::leave:
        if (!current.empty()) current.pop_back();
        break;
      case Item::Kind::directory: {
        const std::string full = from_start(item->text);
        const auto depth = static_cast<std::size_t>(std::count(full.begin(), full.end(), '/'));
        if (out.levels.size() <= depth) {
          out.levels.resize(depth + 1);
          out.level_paths.resize(depth + 1);
        }
        out.levels[depth].push_back(line_of(*item, full));
        out.level_paths[depth].push_back(full);
        make_room = out.removals.size();
        break;
      }
      case Item::Kind::upload:
        out.uploads.push_back(line_of(*item, from_start(item->text)));
        out.upload_paths.emplace_back(static_cast<std::size_t>(item - items_.data()), from_start(item->text));
        make_room = out.removals.size();
        break;
      case Item::Kind::remove_file:
      case Item::Kind::remove_directory: out.removals.push_back(line_of(*item, from_start(item->text))); break;
    }
  }
  // A removal written before a directory or an upload made room for it;
  // one after the last of them removes what the site no longer holds.
  out.make_room.assign(out.removals.begin(), out.removals.begin() + static_cast<std::ptrdiff_t>(make_room));
  out.removals.erase(out.removals.begin(), out.removals.begin() + static_cast<std::ptrdiff_t>(make_room));
  return out;
}

std::string ArrangingWriter::lftp_script(const Phases& phases) const {
  std::string out = phases.opening;
  for (const std::string& line : phases.make_room) out += line;
  // A level's directories are made at once, each parent before its
  // children; a level of one directory needs no queue.
  bool queue_set = false;
  for (const std::vector<std::string>& level : phases.levels) {
    if (level.empty()) continue;
    if (level.size() == 1) {
      out += level.front();
      continue;
    }
    if (!queue_set) {
      out += "set cmd:queue-parallel " + std::to_string(std::min(count_, kOpenedAtOnce)) + '\n';
      queue_set = true;
    }
    for (const std::string& mkdir : level) out += "queue " + mkdir;
    out += "wait all\n";
  }
  // The transfers at once grow by kOpenedAtOnce a put, each put of as many
  // files, up to count_, which takes the rest.
  int at_once = 0;
  std::size_t in_put = 0;  // pairs in the put being made
  std::string put;
  const auto end_put = [&] {
    if (!put.empty()) out += put + '\n';
    put.clear();
    in_put = 0;
  };
  for (std::string_view pair : phases.uploads) {
    if (at_once < count_ && in_put == static_cast<std::size_t>(at_once)) {
      end_put();
      at_once = std::min(count_, at_once + kOpenedAtOnce);
      out += "set xfer:parallel " + std::to_string(at_once) + '\n';
    }
    // "put L -o R\n": the pair is what follows the verb.
    constexpr std::string_view kVerb = "put ";
    if (pair.starts_with(kVerb) && pair.ends_with('\n')) pair = pair.substr(kVerb.size(), pair.size() - kVerb.size() - 1);
    if (!put.empty() && put.size() + 1 + pair.size() > kLongestPut) end_put();
    put += put.empty() ? "put " : " ";
    put += pair;
    ++in_put;
  }
  end_put();
  for (const std::string& line : phases.removals) out += line;
  out += phases.closing;
  return out;
}

// The directory of an upload's path, and the components of a path.
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> out;
  for (std::size_t start = 0; !path.empty();) {
    const std::size_t slash = path.find('/', start);
    out.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return out;
}

// A new directory that the uploads of at most this many parts need (its
// own files or those below it) is made by each of them as it gets there:
// one part's mkdir fails for a directory the other made, which "-mkdir"
// lets pass, and one that could not be made fails the put into it. One
// more parts need is made first, by the first script, one at a time.
constexpr std::size_t kMadeByParts = 2;

std::vector<std::string> ArrangingWriter::sftp_scripts(const Phases& phases) const {
  // A part's files go a directory at a time: a cd into it, then each put
  // under the file's own name names no target (sftp spares it a round
  // trip). The parts take the uploads in the walk's order, a share each,
  // so that each holds few directories and few parts need one directory.
  std::vector<std::string> order;                          // directories as first met
  std::map<std::string, std::vector<std::size_t>> groups;  // a directory's uploads
  for (std::size_t i = 0; i < phases.upload_paths.size(); ++i) {
    auto [at, added] = groups.try_emplace(directory_of(phases.upload_paths[i].second));
    if (added) order.push_back(at->first);
    at->second.push_back(i);
  }
  const std::size_t count = static_cast<std::size_t>(count_);
  const std::size_t share = std::max<std::size_t>(1, (phases.uploads.size() + count - 1) / count);
  // Each share: a part, a directory, and which of its uploads.
  struct Share {
    std::size_t part;
    const std::string* directory;
    std::size_t from;
    std::size_t to;
  };
  std::vector<Share> shares;
  std::vector<std::size_t> files(count, 0);
  std::size_t at = 0;  // the part being filled
  for (const std::string& directory : order) {
    const std::size_t size = groups[directory].size();
    for (std::size_t from = 0; from < size;) {
      while (at + 1 < count && files[at] >= share) ++at;
      const std::size_t to = std::min(size, from + std::max<std::size_t>(1, share - std::min(share, files[at])));
      files[at] += to - from;
      shares.push_back({at, &directory, from, to});
      from = to;
    }
  }
  // Which parts each new directory is needed by.
  std::set<std::string> new_directories;
  for (const std::vector<std::string>& level : phases.level_paths) new_directories.insert(level.begin(), level.end());
  std::map<std::string, std::set<std::size_t>> needed_by;
  for (const Share& s : shares) {
    std::string path;
    for (const std::string& name : components(*s.directory)) {
      if (!path.empty()) path += '/';
      path += name;
      if (new_directories.count(path) != 0) needed_by[path].insert(s.part);
    }
  }
  std::set<std::string> made_by_parts;
  for (const auto& [path, needing] : needed_by)
    if (needing.size() <= kMadeByParts) made_by_parts.insert(path);
  // What the first script makes (an empty directory too) it makes with its
  // parents.
  for (const std::string& path : new_directories) {
    if (made_by_parts.count(path) != 0) continue;
    for (std::string parent = directory_of(path); !parent.empty(); parent = directory_of(parent))
      made_by_parts.erase(parent);
  }

  std::vector<std::string> scripts;
  std::string first = phases.opening;
  for (const std::string& line : phases.make_room) first += line;
  for (std::size_t depth = 0; depth < phases.levels.size(); ++depth)
    for (std::size_t i = 0; i < phases.levels[depth].size(); ++i)
      if (made_by_parts.count(phases.level_paths[depth][i]) == 0) first += phases.levels[depth][i];
  scripts.push_back(first + phases.closing);

  std::vector<Part> parts(count);
  for (Part& part : parts) part.text = phases.opening;
  for (const Share& s : shares)
    write_share(parts[s.part], *s.directory, made_by_parts, phases, groups[*s.directory], s.from, s.to);
  for (Part& part : parts) scripts.push_back(part.text + phases.closing);
  std::string last = phases.opening;
  for (const std::string& line : phases.removals) last += line;
  scripts.push_back(last + phases.closing);
  return scripts;
}

// Uploads from..to of one directory into a part: the new directories on
// the way that the part makes, each from where it stands; the move there
// in one cd line, then each file from there. Where a line would be too
// long for the client, the part goes back to the start directory a level
// a line and names each path whole from there.
void ArrangingWriter::write_share(Part& part, const std::string& directory, const std::set<std::string>& to_make,
                                  const Phases& phases, const std::vector<std::size_t>& uploads, std::size_t from,
                                  std::size_t to) const {
  std::string& out = part.text;
  std::vector<std::string>& current = part.current;
  const std::vector<std::string> target = components(directory);
  const auto to_start = [&] {
    for (std::size_t i = 0; i < current.size(); ++i) out += lines_->leave_directory();
    current.clear();
  };
  // The path from the current directory to the first `depth` components of
  // the target.
  const auto path_to = [&](std::size_t depth) {
    std::size_t common = 0;
    while (common < current.size() && common < depth && current[common] == target[common]) ++common;
    std::string path;
    for (std::size_t i = common; i < current.size(); ++i) path += path.empty() ? ".." : "/..";
    for (std::size_t i = common; i < depth; ++i) {
      if (!path.empty()) path += '/';
      path += target[i];
    }
    return path;
  };
  std::string made;
  for (std::size_t depth = 1; depth <= target.size(); ++depth) {
    made += made.empty() ? "" : "/";
    made += target[depth - 1];
    if (to_make.count(made) == 0 || !part.made.insert(made).second) continue;
    std::string line = lines_->make_directory(path_to(depth));
    if (!lines_->fits(line)) {
      to_start();
      line = lines_->make_directory(made);
    }
    out += line;
  }
  const std::string path = path_to(target.size());
  const std::string cd = path.empty() ? std::string() : lines_->enter_directory(path);
  const bool moved = cd.empty() || lines_->fits(cd);
  if (moved) {
    out += cd;
    current = target;
  } else {
    to_start();
  }
  for (std::size_t i = from; i < to; ++i) {
    const std::size_t at = uploads[i];
    const auto& [item, full] = phases.upload_paths[at];
    if (!moved) {
      out += phases.uploads[at];
      continue;
    }
    // Shorter than the full path's line, which fits.
    out += line_of(items_[item], directory.empty() ? full : full.substr(directory.size() + 1));
  }
}

std::vector<std::string> ArrangingWriter::arranged(std::string_view written) const {
  const Phases p = phases(written);
  if (layout_ == Layout::lftp) return {lftp_script(p)};
  return sftp_scripts(p);
}

}  // namespace

std::unique_ptr<ScriptWriter> parallel_lftp_writer(std::unique_ptr<ScriptWriter> lines, int parallel) {
  return std::make_unique<ArrangingWriter>(std::move(lines), Layout::lftp, parallel);
}

std::unique_ptr<ScriptWriter> sftp_parts_writer(std::unique_ptr<ScriptWriter> lines, int parts) {
  return std::make_unique<ArrangingWriter>(std::move(lines), Layout::sftp_parts, parts);
}

}  // namespace dravix
