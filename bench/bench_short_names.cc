// Aliases for one large directory of names that all need `~N`: camera files
// with a caption, numbered pages, and photos with their sidecar files side by
// side (two families taking turns).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "dos/host_names.h"

namespace {

// The number is padded to at least five digits, so 1 gives "DSC_00001 holiday.JPG" and 100000
// simply widens to six; either fits buf with its NUL.
std::vector<std::string> camera_files(int count) {
  std::vector<std::string> names;
  char buf[32];
  for (int i = 1; i <= count; ++i) {
    std::snprintf(buf, sizeof buf, "DSC_%05d holiday.JPG", i);
    names.emplace_back(buf);
  }
  return names;
}

// The stem "page00001" has nine characters, one more than an 8.3 name can hold.
std::vector<std::string> page_files(int count) {
  std::vector<std::string> names;
  char buf[32];
  for (int i = 1; i <= count; ++i) {
    std::snprintf(buf, sizeof buf, "page%05d.htm", i);
    names.emplace_back(buf);
  }
  return names;
}

std::vector<std::string> photo_pairs(int count) {
  std::vector<std::string> names;
  char buf[32];
  // Each round adds two names with the same stem, so an odd count yields one name fewer than
  // asked; assign counts items by the requested number, so keep the sizes even.
  for (int i = 1; i <= count / 2; ++i) {
    std::snprintf(buf, sizeof buf, "photo-%06d.jpg", i);
    names.emplace_back(buf);
    std::snprintf(buf, sizeof buf, "photo-%06d.xmp", i);
    names.emplace_back(buf);
  }
  return names;
}

void assign(benchmark::State& state, std::vector<std::string> (*make)(int)) {
  const std::vector<std::string> hosts = make(static_cast<int>(state.range(0)));
  // The views point into the strings of hosts, which must stay unchanged while they are in use.
  const std::vector<std::string_view> views(hosts.begin(), hosts.end());
  // Twelve bytes hold eight, a dot and three. Sized once outside the timed loop, the slots are
  // reused by every iteration.
  std::vector<dravix::FixedText<12>> names(hosts.size());
  for (auto _ : state) {
    dravix::host_names::assign_short_names(views, names);
    benchmark::DoNotOptimize(names.data());
  }
  // Counting names rather than calls makes the sizes comparable: 10 iterations over 1000 names
  // count as 10000 items.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_AliasCameraFiles(benchmark::State& state) { assign(state, camera_files); }
void BM_AliasPageFiles(benchmark::State& state) { assign(state, page_files); }
void BM_AliasPhotoPairs(benchmark::State& state) { assign(state, photo_pairs); }

// A rate that falls from 1000 to 100000 names shows a cost per name that grows with the directory.
BENCHMARK(BM_AliasCameraFiles)->Arg(1000)->Arg(16000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AliasPageFiles)->Arg(1000)->Arg(16000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AliasPhotoPairs)->Arg(1000)->Arg(16000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
