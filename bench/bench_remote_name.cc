/*
 * Times the making of one remote name with no rules, with 52 that all miss and with 52 of which
 * the last one hits, then a whole script-writing walk over an in-memory disk. In the name
 * benchmarks the settings and compiled rules are prepared before the loop, so they stay out of the
 * timing. The walk builds a new context each round, and that setup counts towards its time.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "support/simulated_platform.h"
#include "run/driver.h"
#include "upload/remote_name.h"

namespace dravix {
namespace {

// Rules shaped like real ones, none of which matches the names below.
void add_rules(CaseRuleList& rules, int count, bool last_matches) {
  for (int i = 0; i < count; ++i) {
    std::string pattern = "^QZ" + std::to_string(i) + "[0-9]*\\.(GIF|JPG)$";
    // With 52 rules the last index is 51: its QZ51 pattern gives way to one that INDEX.HTM meets,
    // so 51 misses come before the hit.
    if (last_matches && i == count - 1) pattern = "\\.HTM$";
    rules.push_back({pattern, 0, std::nullopt});
  }
  compile_case_rules(rules);
}

void remote_name_loop(benchmark::State& state, int rules, bool last_matches) {
  Settings settings;
  set_defaults(settings);
  settings.htm_to_html = 1;
  CaseRuleList case_rules;
  add_rules(case_rules, rules, last_matches);
  for (auto _ : state) {
    std::string dir = "DOCS\\IMAGES\\";
    std::string name = "INDEX.HTM";
    auto remote = make_remote_name(settings, case_rules, dir, name);
    benchmark::DoNotOptimize(remote);
  }
}

void BM_RemoteNameNoRules(benchmark::State& state) { remote_name_loop(state, 0, false); }
void BM_RemoteName52RulesNoneMatching(benchmark::State& state) { remote_name_loop(state, 52, false); }
void BM_RemoteName52RulesLastMatching(benchmark::State& state) { remote_name_loop(state, 52, true); }
BENCHMARK(BM_RemoteNameNoRules);
BENCHMARK(BM_RemoteName52RulesNoneMatching);
BENCHMARK(BM_RemoteName52RulesLastMatching);

// The walk's own work per file, on the in-memory disk: listing, exclusions,
// remote name and the script line. Reported per file.
void BM_SimulatedWalkPerFile(benchmark::State& state) {
  constexpr int kFiles = 1000;
  SimulatedPlatform platform;
  for (int i = 0; i < kFiles; ++i) platform.add_file("C:\\SITE\\F" + std::to_string(i) + ".HTM");
  platform.set_current("C:\\SITE");
  for (auto _ : state) {
    RunContext ctx(platform);
    set_defaults(ctx.settings);
    ctx.settings.htm_to_html = 1;
    static_cast<void>(ctx.settings.output_file.assign("NUL.OUT"));
    benchmark::DoNotOptimize(write_script(ctx));
    // Drops the script text so that it does not pile up over the rounds; the file must exist by
    // now, as the result of find is dereferenced.
    platform.find("C:\\SITE\\NUL.OUT")->contents.clear();
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_SimulatedWalkPerFile);

}  // namespace
}  // namespace dravix
