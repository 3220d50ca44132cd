/*
 * Each override checks the faults a test has registered, then either reports failure or passes the
 * call to HostSystemWrapper and hands on its answer, sometimes altered. Registration only stores
 * data, so a fault touches calls made after it. Directory reads run the real read first and then
 * reshape its listing, whereas status calls fail before the real system is asked. The countdowns
 * are used up by the calls themselves, so the order of calls decides which one fails.
 */
#include "support/faulty_system.h"

#include <algorithm>

#include "platform/string_device.h"

namespace dravix::testing {

void FaultySystem::fail_read(std::string directory, HostRead result, std::size_t kept, int nth) {
  read_faults_.push_back({std::move(directory), result, kept, nth});
}

void FaultySystem::vanish(std::string directory, std::string name) {
  vanished_[std::move(directory)].push_back(std::move(name));
}

// One countdown serves both kinds of status call; a second call here replaces the first, and 0
// turns the fault off.
void FaultySystem::fail_status(int nth) { status_countdown_ = nth; }

void FaultySystem::set_environment(std::string name, std::optional<std::string> value) {
  environment_[std::move(name)] = std::move(value);
}

bool FaultySystem::vanished(const std::string& directory, std::string_view name) const {
  const auto it = vanished_.find(directory);
  return it != vanished_.end() && std::find(it->second.begin(), it->second.end(), name) != it->second.end();
}

// With nth 2 the first call goes 2 to 1 and passes, the second reaches 0 and fails, and later
// calls stop at the first test, so the count never goes below 0.
bool FaultySystem::status_fails() { return status_countdown_ > 0 && --status_countdown_ == 0; }

HostRead FaultySystem::read_directory(const std::string& path, ReadPart part, ListingBuffer& listing) {
  const auto listed = [&](const std::vector<std::string>& directories) {
    return std::find(directories.begin(), directories.end(), path) != directories.end();
  };
  // Reads of names alone return here, so they neither add to reads_ nor use up a fail_read
  // countdown.
  if (part == ReadPart::names) {
    if (listed(failed_names_)) return HostRead::failed;
    return HostSystemWrapper::read_directory(path, part, listing);
  }
  ++reads_;
  if (part == ReadPart::statuses && listed(failed_statuses_)) {
    listing.clear();
    return HostRead::failed;
  }
  const HostRead result = HostSystemWrapper::read_directory(path, part, listing);
  return apply_read_faults(path, result, listing);
}

std::optional<HostTarget> FaultySystem::resolve_directory(std::string_view dos_path, HostDirectories& directories) {
  auto target = HostSystemWrapper::resolve_directory(dos_path, directories);
  if (target && std::find(failed_directories_.begin(), failed_directories_.end(), target->host) !=
                    failed_directories_.end())
    return std::nullopt;
  return target;
}

HostRead FaultySystem::apply_read_faults(const std::string& path, HostRead result, ListingBuffer& listing) {
  for (auto& r : listing.records())
    if (vanished(path, listing.host_name(r))) r.has_status = false;
  // Every matching fault is applied in the order added: a later one replaces the result, but
  // entries already dropped stay dropped.
  for (auto& fault : read_faults_) {
    if (fault.done || (!fault.directory.empty() && fault.directory != path)) continue;
    if (fault.countdown > 0) {
      if (--fault.countdown != 0) continue;
      fault.done = true;
    }
    result = fault.result;
    if (result == HostRead::failed_part_way) {
      // What a system reads first is not its listing order: the entries
      // kept are those first in byte order.
      std::vector<ListingBuffer::Record> dots;
      std::vector<ListingBuffer::Record> named;
      for (const auto& r : listing.records()) {
        const std::string_view name = listing.host_name(r);
        (name == "." || name == ".." ? dots : named).push_back(r);
      }
      std::sort(named.begin(), named.end(), [&](const auto& a, const auto& b) {
        return listing.host_name(a) < listing.host_name(b);
      });
      // The dot entries don't count towards kept; the minimum stops resize from growing the list
      // when kept exceeds the names read.
      named.resize(std::min(named.size(), fault.kept));
      dots.insert(dots.end(), named.begin(), named.end());
      listing.records() = std::move(dots);
    }
  }
  if (result == HostRead::failed) listing.records().clear();
  return result;
}

std::optional<HostStatus> FaultySystem::status(const std::string& path) {
  if (status_fails()) return std::nullopt;
  return HostSystemWrapper::status(path);
}

std::optional<HostStatus> FaultySystem::entry_status(const std::string& directory, std::string_view name) {
  // The countdown is tested first, so asking for a vanished entry uses up a step too.
  if (status_fails() || vanished(directory, name)) return std::nullopt;
  return HostSystemWrapper::entry_status(directory, name);
}

std::unique_ptr<ByteDevice> FaultySystem::standard_stream(HostStream which) {
  std::string* capture = which == HostStream::error ? err_ : out_;
  if (capture) return std::make_unique<StringDevice>(capture, std::nullopt);
  return HostSystemWrapper::standard_stream(which);
}

std::optional<std::string> FaultySystem::environment(std::string_view name) {
  // A stored nullopt is returned as it is, which hides a variable the wrapped system may have.
  if (const auto it = environment_.find(name); it != environment_.end()) return it->second;
  return HostSystemWrapper::environment(name);
}

}  // namespace dravix::testing
