// The upload record of a 20,000-file site: read from the in-memory disk, the
// plan of a walk that finds the site unchanged but for one removed section,
// and the new record written.

#include <benchmark/benchmark.h>

#include <string>

#include "support/simulated_platform.h"
#include "upload/upload_record.h"

namespace {

using namespace dravix;

const RecordTarget kTarget{"host", "/www", ""};

std::string page(int d, int f) { return "section" + std::to_string(d) + "/page " + std::to_string(f) + ".html"; }

// With 200 sections this gives 200 directory entries and 20,000 files. The stamp follows from the
// page number alone: page 7 of any section gets 700 and 7.
RecordTable site(int sections) {
  RecordTable table;
  for (int d = 0; d < sections; ++d) {
    table.add(RecordKind::directory, "section" + std::to_string(d));
    for (int f = 0; f < 100; ++f) table.add(RecordKind::file, page(d, f), {std::uint64_t(f) * 100, f});
  }
  static_cast<void>(table.finish());
  return table;
}

void BM_ReadRecord(benchmark::State& state) {
  SimulatedPlatform disk;
  std::string problem;
  const RecordTable table = site(200);
  // Written once, before timing starts; if that fails, SkipWithError keeps the loop from running
  // on a missing record.
  if (!write_upload_record(disk, "C:\\SITE.REC", kTarget, entries_of(table), problem)) state.SkipWithError("write");
  for (auto _ : state) {
    RecordRead read = read_upload_record(disk, "C:\\SITE.REC", "SITE.REC", kTarget);
    benchmark::DoNotOptimize(read.table.size());
  }
}
BENCHMARK(BM_ReadRecord)->Unit(benchmark::kMillisecond);

void BM_PlanAndWrite(benchmark::State& state) {
  const RecordTable old = site(200);
  SimulatedPlatform disk;
  for (auto _ : state) {
    // The plan gets a pointer to the old table, which is built outside the loop and has to outlive
    // every plan.
    RecordPlan plan(&old, true, 1);
    plan.listed("", true);
    // Starting at 1 leaves out section0, so the old table holds one directory and 100 files that
    // this walk does not report.
    for (int d = 1; d < 200; ++d) {
      const std::string directory = "section" + std::to_string(d);
      benchmark::DoNotOptimize(plan.enter_directory(directory));
      plan.listed(directory, true);
      // These are the same stamp values as in site(), which is what makes the 19,900 remaining
      // files count as unchanged.
      for (int f = 0; f < 100; ++f) benchmark::DoNotOptimize(plan.file(page(d, f), FileStamp{std::uint64_t(f) * 100, f}));
    }
    benchmark::DoNotOptimize(plan.finish());
    std::string problem;
    benchmark::DoNotOptimize(write_upload_record(disk, "C:\\SITE.REC", kTarget, plan.new_record(), problem));
  }
}
BENCHMARK(BM_PlanAndWrite)->Unit(benchmark::kMillisecond);

}  // namespace
