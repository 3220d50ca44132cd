/*
 * Stands between the caller and the wrapped host system, and makes chosen reads and status calls
 * fail on request. Faults are set up first and held in members. Directory reads then run on the
 * wrapped system, and their results go through apply_read_faults, which may thin the listing or
 * replace the result. Status calls share one countdown, and a vanished entry stays in its listing
 * but has no status. Captured streams and set environment variables are answered here before the
 * wrapped system is asked.
 */
#include "support/faulty_system.h"

#include <algorithm>

#include "platform/string_device.h"

namespace dravix::testing {

// An empty `directory` matches every path. With nth 2 the first matching read passes, the second
// gets `result`, and the fault is then spent; with nth 0 it applies to every matching read.
void FaultySystem::fail_read(std::string directory, HostRead result, std::size_t kept, int nth) {
  read_faults_.push_back({std::move(directory), result, kept, nth});
}

void FaultySystem::vanish(std::string directory, std::string name) {
  vanished_[std::move(directory)].push_back(std::move(name));
}

void FaultySystem::fail_status(int nth) { status_countdown_ = nth; }

// An entry holding nullopt still counts as found in environment(), so it hides a variable the
// wrapped system has.
void FaultySystem::set_environment(std::string name, std::optional<std::string> value) {
  environment_[std::move(name)] = std::move(value);
}

bool FaultySystem::vanished(const std::string& directory, std::string_view name) const {
  const auto it = vanished_.find(directory);
  return it != vanished_.end() && std::find(it->second.begin(), it->second.end(), name) != it->second.end();
}

// From 2, the first call leaves 1 and passes, the second reaches 0 and fails. The test for > 0
// stops the count there, so later calls pass.
bool FaultySystem::status_fails() { return status_countdown_ > 0 && --status_countdown_ == 0; }

HostRead FaultySystem::read_directory(const std::string& path, HostListing& listing) {
  ++reads_;
  const HostRead result = HostSystemWrapper::read_directory(path, listing);
  return apply_read_faults(path, result, listing);
}

HostRead FaultySystem::stream_directory(const std::string& path, HostListingSink& sink) {
  ++reads_;
  // What the system streams, held to put the faults in, then handed on.
  struct Collect final : HostListingSink {
    HostListing listing;
    void add(std::string_view host_name, std::string_view short_name, const HostStatus* status) override {
      HostListed& listed = listing.entries.emplace_back();
      listed.host_name = host_name;
      listed.short_name = short_name;
      // Kept apart from the status itself, so that a vanished entry can be handed on with a null
      // status.
      listed.has_status = status != nullptr;
      if (status) listed.status = *status;
    }
  } collect;
  HostRead result = HostSystemWrapper::stream_directory(path, collect);
  result = apply_read_faults(path, result, collect.listing);
  // Set before the first add, so the sink knows the order when entries arrive.
  sink.in_name_order = collect.in_name_order;
  for (const auto& listed : collect.listing.entries)
    sink.add(listed.host_name, listed.short_name, listed.has_status ? &listed.status : nullptr);
  return result;
}

HostRead FaultySystem::read_names(const std::string& path, ListingBuffer& listing) {
  // Returns with `listing` untouched. Reading names neither raises reads_ nor moves a read fault's
  // countdown.
  if (std::find(failed_names_.begin(), failed_names_.end(), path) != failed_names_.end()) return HostRead::failed;
  return HostSystemWrapper::read_names(path, listing);
}

HostRead FaultySystem::read_statuses(const std::string& path, ListingBuffer& listing) {
  ++reads_;
  // This failure comes before apply_read_faults, so it uses up no countdown, though the read is
  // counted.
  if (std::find(failed_statuses_.begin(), failed_statuses_.end(), path) != failed_statuses_.end()) {
    listing.clear();
    return HostRead::failed;
  }
  HostRead result = HostSystemWrapper::read_statuses(path, listing);
  // The faults are put into the listing as a whole listing holds it.
  HostListing whole;
  whole.in_name_order = listing.in_name_order;
  for (const auto& r : listing.records()) {
    HostListed& listed = whole.entries.emplace_back();
    listed.host_name = listing.host_name(r);
    listed.short_name = listing.short_name(r);
    listed.has_status = r.has_status;
    listed.status = r.status;
  }
  result = apply_read_faults(path, result, whole);
  listing = ListingBuffer(whole);
  return result;
}

std::optional<HostTarget> FaultySystem::resolve_directory(std::string_view dos_path, HostDirectories& directories) {
  auto target = HostSystemWrapper::resolve_directory(dos_path, directories);
  // Compared after resolving, because failed_directories_ holds host paths, not DOS ones.
  if (target && std::find(failed_directories_.begin(), failed_directories_.end(), target->host) !=
                    failed_directories_.end())
    return std::nullopt;
  return target;
}

HostRead FaultySystem::apply_read_faults(const std::string& path, HostRead result, HostListing& listing) {
  for (auto& listed : listing.entries)
    if (vanished(path, listed.host_name)) listed.has_status = false;
  // Every matching fault is applied in the order added: a later one overrides the result and works
  // on the entries an earlier one left.
  for (auto& fault : read_faults_) {
    if (fault.done || (!fault.directory.empty() && fault.directory != path)) continue;
    if (fault.countdown > 0) {
      if (--fault.countdown != 0) continue;
      fault.done = true;
    }
    result = fault.result;
    if (result == HostRead::failed) {
      listing.entries.clear();
    } else if (result == HostRead::failed_part_way) {
      // What a system reads first is not its listing order: the entries
      // kept are those first in byte order.
      std::vector<HostListed> kept;
      std::vector<HostListed> named;
      // "." and ".." go in front and do not count towards fault.kept: from "b", ".", "a", "C" with
      // kept 2, the listing becomes ".", "C", "a".
      for (auto& listed : listing.entries)
        (listed.host_name == "." || listed.host_name == ".." ? kept : named).push_back(std::move(listed));
      std::sort(named.begin(), named.end(),
                [](const HostListed& a, const HostListed& b) { return a.host_name < b.host_name; });
      // The min keeps resize from adding blank entries when fewer names exist than are to be kept.
      named.resize(std::min(named.size(), fault.kept));
      for (auto& listed : named) kept.push_back(std::move(listed));
      listing.entries = std::move(kept);
    }
  }
  return result;
}

std::optional<HostStatus> FaultySystem::status(const std::string& path) {
  if (status_fails()) return std::nullopt;
  return HostSystemWrapper::status(path);
}

std::optional<HostStatus> FaultySystem::entry_status(const std::string& directory, std::string_view name) {
  // The countdown is tested first, so a call for a vanished name uses up one step of it too.
  if (status_fails() || vanished(directory, name)) return std::nullopt;
  return HostSystemWrapper::entry_status(directory, name);
}

std::unique_ptr<ByteDevice> FaultySystem::standard_stream(HostStream which) {
  std::string* capture = which == HostStream::error ? err_ : out_;
  if (capture) return std::make_unique<StringDevice>(capture, std::nullopt);
  return HostSystemWrapper::standard_stream(which);
}

std::optional<std::string> FaultySystem::environment(std::string_view name) {
  if (const auto it = environment_.find(name); it != environment_.end()) return it->second;
  return HostSystemWrapper::environment(name);
}

}  // namespace dravix::testing
