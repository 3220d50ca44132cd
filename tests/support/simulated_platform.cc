/*
 * Keeps a DOS disk in memory, as one tree of nodes for each drive, and carries out file operations
 * on it. Paths are split into a drive and folded parts, then walked down from that drive's root;
 * the operations look up their injected failures by the absolute spelling before they change a
 * node. Streams work directly on a node's contents string, so the node must outlive its open
 * stream. Searches step through the live children of the current directory, and with host names
 * switched on the same tree also supplies the long spellings.
 */
#include "support/simulated_platform.h"

#include <algorithm>
#include <cctype>

#include "dos/dos_path.h"
#include "dos/dos_time.h"
#include "text/sjis.h"
#include "text/sjis_path.h"
#include "platform/string_device.h"
#include "support/simulated_lfn_driver.h"

namespace dravix {

namespace {

// A file a create stream holds: held until the stream closes.
class HeldDevice final : public StringDevice {
 public:
  // The node watches this token through its holder, so the file counts as held while the device is
  // open, and destroying the device without closing it releases the file too.
  HeldDevice(std::string* target, std::optional<std::size_t> limit)
      : StringDevice(target, limit), token(std::make_shared<int>(0)) {}
  // The token goes first, so the file is no longer held even when the close itself reports
  // failure.
  bool close() override {
    token.reset();
    return StringDevice::close();
  }
  std::shared_ptr<void> token;
};

}  // namespace

namespace {

// Steps by whole characters, because the second byte of a Shift-JIS pair can have the value of a
// lower-case letter: in 0x83 0x61 the 0x61 must not be folded to 0x41.
std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); i += sjis_width_lead_takes_next(out, i)) out[i] = fold_ascii(out[i]);
  return out;
}

// Empty pieces are dropped, so doubled or trailing separators do not count as components.
std::vector<std::string> components(std::string_view rest) {
  std::vector<std::string> parts;
  for (const PathComponent& component : PathComponents(rest))
    if (!component.text.empty()) parts.emplace_back(component.text);
  return parts;
}


// The position of a search between calls. It is an index into the live children, not a copy:
// removing an entry already passed moves the later ones down by one, and the search then skips
// one.
class SimSearch : public SearchHandle {
 public:
  SimulatedPlatform* disk = nullptr;
  SimulatedPlatform::Node* directory = nullptr;
  std::size_t index = 0;  // over ".", "..", then the children
  std::uint8_t mask = 0;
};

// Moves the search on to the next entry the mask admits. Below the root, indexes 0 and 1 are the
// dot entries and index 2 is the first child; in a root, index 0 is the first child.
bool next_found(SimSearch& search, FoundEntry& found) {
  auto* dir = search.directory;
  const bool dots = dir->parent != nullptr;
  const std::size_t first_child = dots ? 2 : 0;
  while (true) {
    const std::size_t i = search.index++;
    if (dots && i < 2) {
      static_cast<void>(found.name.assign(i == 0 ? "." : ".."));
      found.attribute = attr::kDirectory;
      const auto stamp = dos_stamp(dir->mtime);
      found.time = stamp.time;
      found.date = stamp.date;
      found.beside = {};
      // The index has already moved on, so the loop goes to the next entry.
      if ((search.mask & attr::kDirectory) == 0) continue;
      return true;
    }
    if (i - first_child >= dir->children.size()) return false;
    const auto& node = *dir->children[i - first_child];
    const std::uint8_t hidden_bits = attr::kHidden | attr::kSystem | attr::kVolume | attr::kDirectory;
    // An entry is passed over if it has one of these bits and the mask lacks it. A hidden
    // directory therefore needs both bits in the mask, while read-only or archive bits do not keep
    // an entry out.
    if ((node.attribute & hidden_bits & ~search.mask) != 0) continue;
    found.name.assign_truncated(node.name);
    found.attribute = node.attribute;
    const auto stamp = dos_stamp(node.mtime);
    found.time = stamp.time;
    found.date = stamp.date;
    found.beside = search.disk->listed_beside_of(node);
    return true;
  }
}

}  // namespace

SimulatedPlatform::SimulatedPlatform() {
  add_drive('C');
  out_ = std::make_unique<TextStream>(std::make_unique<StringDevice>(&stdout_, std::nullopt));
  err_ = std::make_unique<TextStream>(std::make_unique<StringDevice>(&stderr_, std::nullopt));
}

// Drives are numbered from A = 0, so C is 2. Adding a drive that is already there returns its root
// with the contents kept.
SimulatedPlatform::Node& SimulatedPlatform::add_drive(char letter) {
  const int drive = std::toupper(static_cast<unsigned char>(letter)) - 'A';
  auto& d = drives_[drive];
  if (!d.root) {
    d.root = std::make_unique<Node>();
    d.root->attribute = attr::kDirectory;
  }
  return *d.root;
}

// Turns a path into a drive number and folded parts from the root, without checking that they
// exist. With A\B current, "..\c.txt" gives A and C.TXT. An unknown drive, or ".." above the root,
// gives nothing.
std::optional<std::pair<int, std::vector<std::string>>> SimulatedPlatform::split_absolute(
    std::string_view path) const {
  int drive = current_drive_;
  std::string_view rest = path;
  if (path.size() >= 2 && path[1] == ':') {
    const auto letter = static_cast<unsigned char>(path[0]);
    if (!std::isalpha(letter)) return std::nullopt;
    drive = std::toupper(letter) - 'A';
    rest = path.substr(2);
  }
  const auto it = drives_.find(drive);
  if (it == drives_.end()) return std::nullopt;
  std::vector<std::string> parts;
  // Each drive has its own current directory, so "D:X" starts from that of D even while C is
  // selected.
  if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) parts = it->second.current;
  for (auto& piece : components(rest)) {
    if (piece == ".") continue;
    if (piece == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    parts.push_back(upper_ascii(piece));
  }
  return std::make_pair(drive, parts);
}

// A root comes out as "C:\" and a deeper path as "C:\A\B", without a trailing separator.
std::optional<std::string> SimulatedPlatform::absolute(std::string_view path) const {
  const auto split = split_absolute(path);
  if (!split) return std::nullopt;
  std::string out(1, static_cast<char>('A' + split->first));
  out += ":\\";
  for (std::size_t i = 0; i < split->second.size(); ++i) {
    if (i) out += '\\';
    out += split->second[i];
  }
  return out;
}

// The lookup key for injected failures and limits. A relative path is resolved against the
// directory current at the time of the call, so the same text can give another key after a change
// of directory.
std::string SimulatedPlatform::key(std::string_view path) const {
  const auto abs = absolute(path);
  return abs ? *abs : upper_ascii(path);
}

// Both names are folded for the comparison, as entries may be stored in either case. Long names
// are not looked at.
SimulatedPlatform::Node* SimulatedPlatform::child(Node& directory, std::string_view name) const {
  const std::string wanted = upper_ascii(name);
  for (auto& c : directory.children)
    if (upper_ascii(c->name) == wanted) return c.get();
  return nullptr;
}

// No parts at all means the root itself. A file in the middle of the path gives null, as does a
// missing part.
SimulatedPlatform::Node* SimulatedPlatform::resolve(std::string_view path) {
  const auto split = split_absolute(path);
  if (!split) return nullptr;
  Node* node = drives_[split->first].root.get();
  for (const auto& part : split->second) {
    if (!node->is_directory()) return nullptr;
    node = child(*node, part);
    if (!node) return nullptr;
  }
  return node;
}

SimulatedPlatform::Node* SimulatedPlatform::find(std::string_view path) { return resolve(path); }

// Creates each missing directory on the way, and the long name goes to the last one only. Calling
// it again without a long name keeps the one already set. The path must resolve to a known drive,
// else value() throws.
SimulatedPlatform::Node& SimulatedPlatform::add_directory(std::string_view path,
                                                          std::string_view long_name) {
  const auto split = split_absolute(path);
  Node* node = drives_.at(split.value().first).root.get();
  for (const auto& part : split->second) {
    Node* next = child(*node, part);
    if (!next) {
      auto created = std::make_unique<Node>();
      created->name = part;
      created->attribute = attr::kDirectory;
      created->parent = node;
      next = created.get();
      node->children.push_back(std::move(created));
    }
    node = next;
  }
  if (!long_name.empty()) node->long_name = std::string(long_name);
  return *node;
}

// Creates the parent directories as needed. An existing entry is overwritten in place and keeps
// its position in the listing, but an empty long name clears the old one. The name is stored in
// the case given, unlike one made by open_text.
SimulatedPlatform::Node& SimulatedPlatform::add_file(std::string_view path, std::string_view contents,
                                                     std::int32_t mtime, std::string_view long_name,
                                                     std::uint8_t attribute) {
  const PathParts parts = split_path(path);
  Node& dir = add_directory(parts.drive + parts.directory);
  const std::string name = parts.base + parts.extension;
  Node* node = child(dir, name);
  if (!node) {
    auto created = std::make_unique<Node>();
    created->name = name;
    created->parent = &dir;
    node = created.get();
    dir.children.push_back(std::move(created));
  }
  node->contents = std::string(contents);
  node->mtime = mtime;
  node->long_name = std::string(long_name);
  node->attribute = attribute;
  return *node;
}

// Does not check that the directory exists, so code that walks the current parts must expect a
// missing node. A path that does not resolve throws.
void SimulatedPlatform::set_current(std::string_view absolute_directory) {
  const auto split = split_absolute(absolute_directory);
  current_drive_ = split.value().first;
  drives_[current_drive_].current = split->second;
}

void SimulatedPlatform::set_environment(std::string_view name, std::string_view value) {
  environment_[std::string(name)] = std::string(value);
}

// An empty path means standard output, whose stream is replaced and the earlier one destroyed. For
// a file the limit is only noted here and is picked up when the file is next opened, so a stream
// already open is not affected.
void SimulatedPlatform::fail_write_after(std::string_view path, std::size_t bytes) {
  if (path.empty()) {
    out_ = std::make_unique<TextStream>(std::make_unique<StringDevice>(&stdout_, bytes), line_end_);
  } else {
    write_limits_[key(path)] = bytes;
  }
}

std::optional<std::string> SimulatedPlatform::contents(std::string_view path) {
  Node* node = resolve(path);
  if (!node || node->is_directory()) return std::nullopt;
  return node->contents;
}

std::string SimulatedPlatform::current_directory() const {
  std::string out(1, static_cast<char>('A' + current_drive_));
  out += ":\\";
  const auto& parts = drives_.at(current_drive_).current;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '\\';
    out += parts[i];
  }
  return out;
}

// The pattern is ignored: each entry of the current directory that the mask admits is a match. The
// handle is stored even when nothing is found, but not when the current directory does not exist.
bool SimulatedPlatform::find_first(std::string_view, std::uint8_t attribute_mask, SearchState& state,
                                   FoundEntry& found) {
  auto search = std::make_unique<SimSearch>();
  search->disk = this;
  search->directory = resolve(".");
  search->mask = attribute_mask;
  if (!search->directory) return false;
  const bool ok = next_found(*search, found);
  state.handle = std::move(search);
  return ok;
}

bool SimulatedPlatform::find_next(SearchState& state, FoundEntry& found) {
  // A state without a handle, or with one of another kind, casts to null and finds nothing.
  auto* search = dynamic_cast<SimSearch*>(state.handle.get());
  return search != nullptr && next_found(*search, found);
}

std::optional<std::uint16_t> SimulatedPlatform::get_attributes(std::string_view path) {
  if (fail_attr_.count(key(path))) return std::nullopt;
  Node* node = resolve(path);
  // A root has no directory entry of its own, so it has no attributes to give.
  if (!node || !node->parent) return std::nullopt;
  return node->attribute;
}

// Sets the current directory of the drive in the path but does not select that drive: "D:\X" while
// on C leaves C current. The names are taken from the nodes, so the stored parts have the disk's
// case and not the caller's.
bool SimulatedPlatform::change_directory(std::string_view path) {
  if (fail_cd_.count(key(path))) return false;
  Node* node = resolve(path);
  if (!node || !node->is_directory()) return false;
  const auto split = split_absolute(path);
  std::vector<std::string> names;
  for (Node* n = node; n->parent; n = n->parent) names.insert(names.begin(), n->name);
  drives_[split->first].current = names;
  return true;
}

bool SimulatedPlatform::select_drive(int drive) {
  if (fail_drive_.count(drive) || !drives_.count(drive)) return false;
  current_drive_ = drive;
  return true;
}

std::optional<std::int32_t> SimulatedPlatform::file_mtime(std::string_view path) {
  if (fail_stat_.count(key(path))) return std::nullopt;
  Node* node = resolve(path);
  if (!node || !node->parent) return std::nullopt;
  return node->mtime;
}

// Rebuilds the node's absolute path by climbing its parents, then finds the drive whose root it
// ends at. The status is read through file_status, so an injected failure for that path also
// leaves the status empty here.
ListedBeside SimulatedPlatform::listed_beside_of(const Node& node) {
  ListedBeside beside;
  std::string path;
  for (const Node* n = &node; n->parent != nullptr; n = n->parent) path.insert(0, "\\" + n->name);
  for (const auto& [drive, d] : drives_) {
    const Node* root = &node;
    while (root->parent != nullptr) root = root->parent;
    if (d.root.get() != root) continue;
    path.insert(0, std::string(1, static_cast<char>('A' + drive)) + ":");
    beside.status = file_status(path);
  }
  if (spelling_) {
    const std::string& host = node.long_name.empty() ? node.name : node.long_name;
    beside.host = HostComponentView{host, host};
  }
  return beside;
}

// Only the simulated long-name driver knows which entry a record describes; with another handler,
// or none, the answer is empty.
ListedBeside SimulatedPlatform::listed_beside(std::uint16_t record_segment) {
  auto* driver = dynamic_cast<testing::SimulatedLfnDriver*>(handler_.get());
  return driver != nullptr ? driver->beside(record_segment) : ListedBeside();
}

// file_mtime has already turned away missing entries, roots and injected failures, so the node
// found below is not null. Directories have size 0.
std::optional<FileStatus> SimulatedPlatform::file_status(std::string_view path) {
  const auto mtime = file_mtime(path);
  if (!mtime) return std::nullopt;
  const Node* node = resolve(path);
  return FileStatus{*mtime, node->is_directory() ? 0 : node->contents.size()};
}

bool SimulatedPlatform::set_file_mtime(std::string_view path, std::int32_t mtime) {
  if (fail_set_time_.count(key(path))) return false;
  Node* node = resolve(path);
  if (!node || !node->parent) return false;
  node->mtime = mtime;
  return true;
}

// The count goes up for failed attempts too. Under a limit the bytes before it are still delivered
// and then the read fails: a 20-byte file limited to 10 gives parts of 7 and 3 and returns false.
// An empty file succeeds without a call to each.
bool SimulatedPlatform::read_file(std::string_view path, const std::function<void(std::string_view part)>& each) {
  ++files_read_;
  const std::string k = key(path);
  if (fail_open_.count(k)) return false;
  const Node* node = resolve(path);
  if (!node || node->is_directory()) return false;
  std::string_view bytes = node->contents;
  const auto limit = read_limits_.find(k);
  if (limit != read_limits_.end()) bytes = bytes.substr(0, std::min(bytes.size(), limit->second));
  // In parts of a few bytes, as a real read gives a large file in parts.
  constexpr std::size_t kPart = 7;
  for (std::size_t at = 0; at < bytes.size(); at += kPart) each(bytes.substr(at, kPart));
  return limit == read_limits_.end() || limit->second >= node->contents.size();
}

// Create refuses a path that already exists, and read needs an existing file; the other modes take
// either but refuse directories and read-only files. Only write clears the old contents. The time
// is stamped at opening, not when bytes are written or the stream is closed.
std::unique_ptr<TextStream> SimulatedPlatform::open_text(std::string_view path, OpenMode mode) {
  const std::string k = key(path);
  if (fail_open_.count(k)) return nullptr;
  Node* node = resolve(path);
  if (mode == OpenMode::create && node) return nullptr;
  if (mode == OpenMode::read) {
    if (!node || node->is_directory()) return nullptr;
  } else {
    if (node && (node->is_directory() || (node->attribute & attr::kReadOnly))) return nullptr;
    if (!node) {
      const PathParts parts = split_path(path);
      // The added dot lets a bare file name resolve: with no drive or directory the path becomes
      // ".", the current directory.
      Node* dir = resolve(parts.drive + parts.directory + ".");
      const std::string name = upper_ascii(parts.base + parts.extension);
      if (!dir || !dir->is_directory() || name.empty()) return nullptr;
      auto created = std::make_unique<Node>();
      created->name = name;
      created->parent = dir;
      created->mtime = now_;
      node = created.get();
      dir->children.push_back(std::move(created));
    }
    if (mode == OpenMode::write) node->contents.clear();
    node->mtime = now_;
  }
  std::optional<std::size_t> limit;
  if (const auto it = write_limits_.find(k); it != write_limits_.end()) limit = it->second;
  if (mode == OpenMode::create) {
    auto device = std::make_unique<HeldDevice>(&node->contents, limit);
    // Only create marks the file as held; a stream opened in another mode does not make
    // remove_leftover answer held.
    node->holder = device->token;
    return std::make_unique<TextStream>(std::move(device), line_end_);
  }
  return std::make_unique<TextStream>(std::make_unique<StringDevice>(&node->contents, limit), line_end_);
}

// The order decides the answer: links and held files are reported before the contents are read,
// and directories never reach the caller's test. A file that passes the test but that remove_file
// refuses, such as a read-only one, counts as kept.
Leftover SimulatedPlatform::remove_leftover(std::string_view path,
                                            const std::function<bool(TextStream&)>& is_leftover) {
  Node* node = resolve(path);
  if (!node) return Leftover::none;
  if (node->link) return Leftover::link;
  if (!node->holder.expired()) return Leftover::held;
  if (node->is_directory() || !node->parent) return Leftover::kept;
  TextStream text(std::make_unique<StringDevice>(&node->contents, std::nullopt), line_end_);
  if (!is_leftover(text)) return Leftover::kept;
  return remove_file(path) ? Leftover::removed : Leftover::kept;
}

bool SimulatedPlatform::remove_file(std::string_view path) {
  if (fail_remove_.count(key(path))) return false;
  Node* node = resolve(path);
  if (!node || !node->parent || node->is_directory() || (node->attribute & attr::kReadOnly)) return false;
  auto& siblings = node->parent->children;
  // Erasing destroys the node, so pointers from find and streams open on its contents must not be
  // used afterwards.
  siblings.erase(std::find_if(siblings.begin(), siblings.end(), [&](const auto& c) { return c.get() == node; }));
  return true;
}

// In one step, as a POSIX rename: the file takes the place of the one it
// replaces, in the listing too.
bool SimulatedPlatform::rename_file(std::string_view from, std::string_view to) {
  if (fail_rename_.count(key(from))) return false;
  Node* source = resolve(from);
  if (!source || !source->parent || source->is_directory()) return false;
  const PathParts parts = split_path(to);
  Node* dir = resolve(parts.drive + parts.directory + ".");
  const std::string name = upper_ascii(parts.base + parts.extension);
  // Renames only within one directory. The source's parent is not null, so a missing target
  // directory fails this comparison as well.
  if (dir != source->parent || name.empty()) return false;
  auto& siblings = dir->children;
  const auto at = [&](const Node* n) {
    return std::find_if(siblings.begin(), siblings.end(), [&](const auto& c) { return c.get() == n; });
  };
  Node* target = child(*dir, name);
  // Names are compared folded, so renaming a file to another case of its own name succeeds and
  // changes nothing.
  if (target == source) return true;
  if (target && (target->is_directory() || (target->attribute & attr::kReadOnly))) return false;
  source->name = name;
  if (target) {
    // The file takes over the long name of the entry it replaces; without a target it ends up with
    // none.
    source->long_name = target->long_name;
    const auto from_at = at(source);
    // The node is moved out before its slot is erased, so it survives the erase. The target must
    // be looked up again after that, because erasing shifts the later entries. With A, B and C in
    // the listing, renaming A to C leaves B, then the old A in C's place.
    auto moved = std::move(*from_at);
    siblings.erase(from_at);
    *at(target) = std::move(moved);
  } else {
    source->long_name.clear();
  }
  return true;
}

std::optional<std::string> SimulatedPlatform::environment(std::string_view name) {
  // Variable names are matched exactly, case included, as set_environment stored them.
  const auto it = environment_.find(std::string(name));
  if (it == environment_.end()) return std::nullopt;
  return it->second;
}

std::string SimulatedPlatform::program_path(std::string_view) { return program_; }

void SimulatedPlatform::multiplex_interrupt(Registers& regs) {
  // Without a handler the registers come back unchanged, which is how a caller sees that nothing
  // is resident.
  if (handler_) handler_->interrupt_2f(regs, memory_);
}

// Sets the line end of both standard streams and of text streams opened from now on; files already
// open keep theirs.
void SimulatedPlatform::start_run(const RunSetup& setup) {
  line_end_ = setup.line_end;
  out_->set_line_end(line_end_);
  err_->set_line_end(line_end_);
}

// A POSIX-like host whose names are the entries' long names, else their 8.3
// names, and whose text is the program's own.
class SimulatedPlatform::Spelling final : public HostSpelling {
 public:
  explicit Spelling(SimulatedPlatform& platform) : platform_(platform) {}
  [[nodiscard]] bool has_host_names() const override { return true; }
  std::optional<HostPath> spell_path(std::string_view dos_path) override { return platform_.spell_path(dos_path); }
  std::optional<std::string> respelled(std::string_view, HostComponentView) override { return std::nullopt; }
  std::string host_text(std::string_view text) override { return std::string(text); }
  std::optional<std::string> from_host_text(std::string_view) override { return std::nullopt; }

 private:
  SimulatedPlatform& platform_;
};

void SimulatedPlatform::set_host_names(bool on) {
  // An existing object is kept when names are switched on again, so a pointer from host() stays
  // valid until they are switched off.
  if (on && !spelling_) spelling_ = std::make_unique<Spelling>(*this);
  if (!on) spelling_.reset();
}

HostSpelling* SimulatedPlatform::host() { return spelling_.get(); }

SimulatedPlatform::~SimulatedPlatform() = default;

// Spells an existing path on the current drive with host names; another drive or a missing
// component gives nothing. A relative path stays relative, so "." gives an empty path, while "\"
// gives "/".
std::optional<HostPath> SimulatedPlatform::spell_path(std::string_view dos_path) {
  const int start_drive = current_drive_;
  const std::vector<std::string>& start_parts = drives_.at(start_drive).current;
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    if (std::toupper(static_cast<unsigned char>(dos_path[0])) - 'A' != start_drive) return std::nullopt;
    dos_path.remove_prefix(2);
  }
  const bool absolute = !dos_path.empty() && (dos_path[0] == '\\' || dos_path[0] == '/');
  Node* node = drives_.at(start_drive).root.get();
  if (!absolute) {
    for (const auto& part : start_parts)
      if (node) node = child(*node, part);
    // The current directory may have been set without existing, so the walk to the start can end
    // in null.
    if (!node) return std::nullopt;
  }
  std::vector<std::string> spelled;  // ".." above the start, then host names
  for (const auto& part : components(dos_path)) {
    if (part == ".") continue;
    if (!node->is_directory()) return std::nullopt;
    // A ".." cancels the name before it, or is kept when it climbs above the start. From C:\A,
    // "..\B\..\C.TXT" becomes "../C.TXT". An absolute path never keeps one, since climbing above
    // the root has already failed.
    if (part == "..") {
      if (!node->parent) return std::nullopt;
      node = node->parent;
      if (spelled.empty() || spelled.back() == "..") {
        spelled.push_back("..");
      } else {
        spelled.pop_back();
      }
      continue;
    }
    node = child(*node, part);
    if (!node) return std::nullopt;
    spelled.push_back(node->long_name.empty() ? node->name : node->long_name);
  }
  HostPath out;
  out.path = absolute ? "/" : "";
  for (std::size_t i = 0; i < spelled.size(); ++i) {
    if (i) out.path += '/';
    out.path += spelled[i];
    out.components.push_back({spelled[i], spelled[i]});
  }
  return out;
}

}  // namespace dravix
