// The pattern engine per call: typical case-rule patterns on 8.3 names, the
// same with the pattern compiled once, with and without the prefilter, rules
// that match nothing, and patterns that are exponential in a plain
// backtracker.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "regex/regex.h"
#include "regex/regex_internal.h"
#include "regex_cases.h"

namespace {

struct TypicalCase {
  const char* pattern;
  const char* subject;
  const char* label;
};

const TypicalCase kTypical[] = {
    {"^[A-Z0-9_]+\\.HTM$", "INDEX.HTM", "^[A-Z0-9_]+\\.HTM$ on INDEX.HTM"},
    {"^[A-Z0-9_]+\\.HTM$", "README.TXT", "^[A-Z0-9_]+\\.HTM$ on README.TXT"},
    {"\\.GIF$", "LOGO.GIF", "\\.GIF$ on LOGO.GIF"},
    {"\\.GIF$", "ABOUT.HTM", "\\.GIF$ on ABOUT.HTM"},
    // [あ-ん] on あい.HTM and on NEWS.HTM
    {"[\x82\xa0-\x82\xf1]", "\x82\xa0\x82\xa2.HTM", "[hiragana range] on 2 hiragana + .HTM"},
    {"[\x82\xa0-\x82\xf1]", "NEWS.HTM", "[hiragana range] on NEWS.HTM"},
};

void BM_RegexSearchTypical(benchmark::State& state) {
  const TypicalCase& c = kTypical[state.range(0)];
  state.SetLabel(c.label);
  for (auto _ : state) {
    dravix::MatchResult result;
    benchmark::DoNotOptimize(dravix::regex_search(result, c.subject, c.pattern));
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_RegexSearchTypical)->DenseRange(0, 5);

void BM_SearchCompiledTypical(benchmark::State& state) {
  const TypicalCase& c = kTypical[state.range(0)];
  state.SetLabel(c.label);
  const dravix::CompiledPattern pattern = dravix::compile_pattern(c.pattern);
  const dravix::Subject subject = dravix::convert_subject(c.subject);
  for (auto _ : state) {
    dravix::MatchResult result;
    benchmark::DoNotOptimize(dravix::search_compiled(result, pattern, subject));
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_SearchCompiledTypical)->DenseRange(0, 5);

// The case rules' shape: a name converted once, one pattern compiled per rule.
void BM_CaseRulesOnOneName(benchmark::State& state) {
  const char* patterns[] = {"^[A-Z0-9_]+\\.HTM$", "\\.GIF$", "[\x82\xa0-\x82\xf1]", "^INDEX\\.", "\\.JPE?G$"};
  std::vector<dravix::CompiledPattern> compiled;
  for (const char* pattern : patterns) {
    compiled.push_back(dravix::compile_pattern(pattern));
  }
  for (auto _ : state) {
    const dravix::Subject subject = dravix::convert_subject("PHOTO01.JPG");
    for (const dravix::CompiledPattern& pattern : compiled) {
      dravix::MatchResult result;
      if (dravix::search_compiled(result, pattern, subject) > 0) {
        break;
      }
    }
  }
}
BENCHMARK(BM_CaseRulesOnOneName);

// Search-only calls: pattern and subject prepared once, as the case rules do.
void search_only(benchmark::State& state, bool filtered) {
  const dravix::bench::SearchCase& c = dravix::bench::typical_cases()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(c.label);
  const dravix::CompiledPattern pattern = dravix::compile_pattern(c.pattern);
  const dravix::Subject subject = dravix::convert_subject(c.subject);
  for (auto _ : state) {
    dravix::MatchResult result;
    benchmark::DoNotOptimize(filtered ? dravix::search_compiled(result, pattern, subject)
                                      : dravix::regex::search_unfiltered(result, pattern, subject));
    benchmark::DoNotOptimize(result);
  }
}

void BM_SearchOnly(benchmark::State& state) { search_only(state, true); }
void BM_SearchOnlyUnfiltered(benchmark::State& state) { search_only(state, false); }
BENCHMARK(BM_SearchOnly)->DenseRange(0, static_cast<int>(dravix::bench::typical_cases().size()) - 1);
BENCHMARK(BM_SearchOnlyUnfiltered)->DenseRange(0, static_cast<int>(dravix::bench::typical_cases().size()) - 1);

// Fifty-two rules that match nothing against one name: the name converted
// once, every rule tried.
void rules_on_name(benchmark::State& state, bool filtered) {
  const char* name = dravix::bench::rule_subjects()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(name);
  std::vector<dravix::CompiledPattern> compiled;
  for (const std::string& rule : dravix::bench::non_matching_rules()) {
    compiled.push_back(dravix::compile_pattern(rule));
  }
  for (auto _ : state) {
    const dravix::Subject subject = dravix::convert_subject(name);
    int found = 0;
    for (const dravix::CompiledPattern& pattern : compiled) {
      dravix::MatchResult result;
      found += filtered ? dravix::search_compiled(result, pattern, subject)
                        : dravix::regex::search_unfiltered(result, pattern, subject);
    }
    benchmark::DoNotOptimize(found);
  }
}

void BM_52RulesNoneMatching(benchmark::State& state) { rules_on_name(state, true); }
void BM_52RulesNoneMatchingUnfiltered(benchmark::State& state) { rules_on_name(state, false); }
BENCHMARK(BM_52RulesNoneMatching)->DenseRange(0, 2);
BENCHMARK(BM_52RulesNoneMatchingUnfiltered)->DenseRange(0, 2);

// The name's conversion alone: what a run pays per name without rules.
void BM_ConvertName(benchmark::State& state) {
  const char* name = dravix::bench::rule_subjects()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(name);
  for (auto _ : state) {
    benchmark::DoNotOptimize(dravix::convert_subject(name));
  }
}
BENCHMARK(BM_ConvertName)->DenseRange(0, 2);

const char* const kPathological[] = {"(a|a)*b", "(a|aa)*b", "((a*)*)*b", "(a*a*)*b"};

void BM_RegexSearchPathological(benchmark::State& state) {
  const char* pattern = kPathological[state.range(0)];
  const std::string subject(static_cast<std::size_t>(state.range(1)), 'a');
  state.SetLabel(pattern);
  for (auto _ : state) {
    dravix::MatchResult result;
    benchmark::DoNotOptimize(dravix::regex_search(result, subject, pattern));
  }
}
BENCHMARK(BM_RegexSearchPathological)
    ->ArgsProduct({{0, 1, 2, 3}, {50, 100, 200}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// 200 'a's, then "cb": the prefilter lets it through (it holds a 'b'), and
// the search must still finish in bounded time.
void BM_PathologicalThenMatch(benchmark::State& state) {
  const char* pattern = kPathological[state.range(0)];
  const std::string subject = std::string(200, 'a') + "cb";
  state.SetLabel(pattern);
  for (auto _ : state) {
    dravix::MatchResult result;
    benchmark::DoNotOptimize(dravix::regex_search(result, subject, pattern));
  }
}
BENCHMARK(BM_PathologicalThenMatch)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
