// The clash table against a plain map of remote paths: the earlier file's
// local path must come back whole however its record was coded (against the
// name before it, across blocks, after a subdirectory's files), and however
// crowded the buckets are.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "upload/name_clashes.h"

namespace dravix {
namespace {

std::uint64_t full_hash(std::string_view text) {
  std::uint64_t h = 1469598103934665603u;
  for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211u;
  return h;
}

// Eight distinct high halves: every slot lands in a few buckets, which fill
// and spill into the next; the low halves still tell the paths apart.
std::uint64_t crowded_hash(std::string_view text) {
  const std::uint64_t h = full_hash(text);
  return (h % 8) << 32 | (h & 0xffffffffu);
}

// One high half for all: a table that is one long run of full buckets.
std::uint64_t one_tag_hash(std::string_view text) { return full_hash(text) & 0xffffffffu; }

std::string short_name_of(std::mt19937& random, int i) {
  switch (random() % 5) {
    case 0: return "PAGE" + std::to_string(10000 + i % 10000).substr(1) + ".HTM";
    case 1: return "IMAGEF~" + std::to_string(i % 10) + ".JPE";
    case 2: return "\x8e\xca\x90\x5e" + std::to_string(i % 1000) + ".JPG";  // 写真
    case 3: return std::string(1 + random() % 12, static_cast<char>('A' + random() % 3));
    default: return std::string(13 + random() % 250, 'L');  // longer than any 8.3 name
  }
}

// `remote_directories` 1: every file in one remote directory, one long
// batch; more: the remote directory follows the local one, and comes back
// after others.
void check_against_map(NameClashes::Hash hash, int files, unsigned remote_directories = 1) {
  NameClashes clashes = hash != nullptr ? NameClashes(hash) : NameClashes();
  std::map<std::string, std::string> earlier;
  std::mt19937 random(7);
  // Directories entered and left as a walk does: a parent's files resume
  // after a subdirectory's.
  std::vector<std::uint32_t> open = {clashes.add_directory("SITE\\")};
  std::vector<std::string> paths = {"SITE\\"};
  for (int i = 0; i < files; ++i) {
    const unsigned turn = random() % 64;
    if (turn == 0 || open.size() == 1) {
      paths.push_back(paths[open.back()] + "D" + std::to_string(i) + "\\");
      open.push_back(clashes.add_directory(paths.back()));
    } else if (turn == 1) {
      open.pop_back();
    }
    const std::string name = short_name_of(random, i);
    // Every fifth remote path is one given before.
    const std::string remote = "/site/" +
                               (remote_directories > 1 ? "d" + std::to_string(open.back() % remote_directories) + "/"
                                                       : std::string()) +
                               "f" + std::to_string(random() % 5 == 0 ? random() % (i + 1) : i + 1000000);
    const auto got = clashes.record(remote, open.back(), name);
    const auto known = earlier.find(remote);
    if (known == earlier.end()) {
      ASSERT_FALSE(got) << "file " << i << " " << remote << " reported with " << *got;
      earlier.emplace(remote, paths[open.back()] + name.substr(0, 255));
    } else {
      ASSERT_TRUE(got) << "file " << i << " " << remote;
      ASSERT_EQ(*got, known->second) << "file " << i;
    }
  }
}

TEST(NameClashes, NamesTheEarlierFileOfEachRemotePath) {
  check_against_map(nullptr, 200000);
  check_against_map(full_hash, 20000);
}

TEST(NameClashes, RemoteDirectoriesThatComeBack) {
  check_against_map(nullptr, 200000, 7);
  check_against_map(full_hash, 20000, 3);
}

TEST(NameClashes, CrowdedBucketsStillTellPathsApart) {
  check_against_map(crowded_hash, 20000);
  check_against_map(one_tag_hash, 3000);
  check_against_map(crowded_hash, 20000, 5);
  check_against_map(one_tag_hash, 3000, 5);
}

TEST(NameClashes, OneHashIsOneRemotePath) {
  // Paths are told apart by the hashes of their directory and name alone.
  NameClashes clashes([](std::string_view) { return std::uint64_t{42}; });
  const std::uint32_t dir = clashes.add_directory("A\\");
  EXPECT_FALSE(clashes.record("/x", dir, "X.HTM"));
  EXPECT_EQ(clashes.record("/y", dir, "Y.HTM"), "A\\X.HTM");
}

}  // namespace
}  // namespace dravix
