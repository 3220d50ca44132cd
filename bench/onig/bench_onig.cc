// The same searches as bench_regex.cc through Oniguruma with its Shift_JIS
// encoding, for comparison: pattern compiled once, search-only calls with a
// region allocated once. Built only where CMake finds Oniguruma.

#include <benchmark/benchmark.h>
#include <oniguruma.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "regex_cases.h"

namespace {

const auto* bytes(const char* text) { return reinterpret_cast<const OnigUChar*>(text); }

OnigRegex compile(const std::string& pattern) {
  // A function-local static runs the initialisation on the first call only, and later calls reuse
  // its result.
  static const bool initialised = [] {
    OnigEncoding encodings[] = {ONIG_ENCODING_SJIS};
    return onig_initialize(encodings, 1) == ONIG_NORMAL;
  }();
  OnigRegex regex = nullptr;
  OnigErrorInfo info;
  // The || skips onig_new when initialisation failed, so both failures end in the same abort and a
  // returned regex is usable. The caller owns it and must release it with onig_free.
  if (!initialised || onig_new(&regex, bytes(pattern.c_str()), bytes(pattern.c_str()) + pattern.size(),
                               ONIG_OPTION_NONE, ONIG_ENCODING_SJIS, ONIG_SYNTAX_RUBY, &info) != ONIG_NORMAL) {
    std::fprintf(stderr, "Oniguruma refused the pattern %s\n", pattern.c_str());
    std::abort();
  }
  return regex;
}

// Returns the byte offset of the match, or a negative value when there is none or the search
// fails. An offset of 0 is a match at the very start, as with ^README on README.TXT, so callers
// must test for >= 0. The strlen is part of each timed call.
int search(OnigRegex regex, const char* subject, OnigRegion* region) {
  const OnigUChar* start = bytes(subject);
  const OnigUChar* end = start + std::strlen(subject);
  return onig_search(regex, start, end, start, end, region, ONIG_OPTION_NONE);
}

void BM_OnigSearchOnly(benchmark::State& state) {
  const dravix::bench::SearchCase& c = dravix::bench::typical_cases()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(c.label);
  OnigRegex regex = compile(c.pattern);
  OnigRegion* region = onig_region_new();
  for (auto _ : state) {
    benchmark::DoNotOptimize(search(regex, c.subject, region));
  }
  // The 1 frees the region itself along with its offset arrays; 0 would keep the structure.
  onig_region_free(region, 1);
  onig_free(regex);
}
// The case count is read while static objects are being initialised. That works across source
// files because typical_cases() builds its table on first use.
BENCHMARK(BM_OnigSearchOnly)->DenseRange(0, static_cast<int>(dravix::bench::typical_cases().size()) - 1);

void BM_Onig52RulesNoneMatching(benchmark::State& state) {
  const char* name = dravix::bench::rule_subjects()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(name);
  std::vector<OnigRegex> compiled;
  for (const std::string& rule : dravix::bench::non_matching_rules()) {
    compiled.push_back(compile(rule));
  }
  OnigRegion* region = onig_region_new();
  for (auto _ : state) {
    int found = 0;
    for (OnigRegex regex : compiled) {
      // Counts hits rather than adding up return values, since a miss is negative and an offset
      // can be any size. There is no early exit, so every rule is tried on the name.
      found += search(regex, name, region) >= 0 ? 1 : 0;
    }
    benchmark::DoNotOptimize(found);
  }
  onig_region_free(region, 1);
  for (OnigRegex regex : compiled) {
    onig_free(regex);
  }
}
BENCHMARK(BM_Onig52RulesNoneMatching)->DenseRange(0, 2);

void BM_OnigPathologicalThenMatch(benchmark::State& state) {
  const char* const patterns[] = {"(a|a)*b", "(a|aa)*b", "((a*)*)*b", "(a*a*)*b"};
  const char* pattern = patterns[state.range(0)];
  // The 'c' at byte 200 stops each run of 'a's short of the 'b', so starts 0 to 200 all fail. The
  // match is the lone "b" at byte 201, where the starred group matches nothing.
  const std::string subject = std::string(200, 'a') + "cb";
  state.SetLabel(pattern);
  OnigRegex regex = compile(pattern);
  OnigRegion* region = onig_region_new();
  for (auto _ : state) {
    benchmark::DoNotOptimize(search(regex, subject.c_str(), region));
  }
  onig_region_free(region, 1);
  onig_free(regex);
}
BENCHMARK(BM_OnigPathologicalThenMatch)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
