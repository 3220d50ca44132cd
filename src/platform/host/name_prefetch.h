#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/host/host_snapshot.h"
#include "platform/host/host_system.h"

namespace dravix {

// The names of the directory last read for a look-up of one name (the
// configuration file is looked for in the start directory before the walk
// reads it), held until that directory is read in full or written into: the
// full read then reads only the statuses of the names held, with no second
// pass over the directory's names.
class NamePrefetch {
 public:
  explicit NamePrefetch(HostSystem& system) : system_(system) {}

  // Names read by HostSystem::read_names, read completely.
  void hold(std::string path, HostListing names) {
    path_ = std::move(path);
    names_ = std::move(names);
  }

  // A whole read of the directory: from the names held for it, or anew.
  HostRead read(const std::string& path, ListingBuffer& listing) {
    if (!names_ || !system_.same_path(path_, path)) return system_.stream_directory(path, listing);
    HostListing named = std::move(*names_);
    names_.reset();
    const HostRead read = system_.read_statuses(path, named);
    listing = ListingBuffer(named);
    return read;
  }

  // The directory was written into: its names held are out of date.
  void forget(const std::string& path) {
    if (names_ && system_.same_path(path_, path)) names_.reset();
  }

 private:
  HostSystem& system_;
  std::string path_;
  std::optional<HostListing> names_;
};

}  // namespace dravix
