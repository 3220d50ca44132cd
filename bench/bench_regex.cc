// The pattern engine per call: typical case-rule patterns on 8.3 names, the
// same with the pattern compiled once, and patterns that are exponential in a
// plain backtracker.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "regex/regex.h"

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
