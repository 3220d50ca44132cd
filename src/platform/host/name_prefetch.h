#pragma once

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

  // Names read by a read of names alone (ReadPart::names), read completely;
  // taken over.
  void hold(std::string path, ListingBuffer&& names) {
    path_ = std::move(path);
    names_ = std::move(names);
    held_ = true;
  }

  // A whole read of the directory: from the names held for it, or anew.
  // The names held become the listing, their statuses read into the same
  // records: the directory is never held twice.
  HostRead read(const std::string& path, ListingBuffer& listing) {
    if (!held_ || !system_.same_path(path_, path)) return system_.read_directory(path, ReadPart::whole, listing);
    held_ = false;
    std::swap(listing, names_);
    names_ = ListingBuffer();
    return system_.read_directory(path, ReadPart::statuses, listing);
  }

  // The directory was written into: its names held are out of date.
  void forget(const std::string& path) {
    if (held_ && system_.same_path(path_, path)) {
      held_ = false;
      names_ = ListingBuffer();
    }
  }

 private:
  HostSystem& system_;
  std::string path_;
  ListingBuffer names_;
  bool held_ = false;
};

}  // namespace dravix
