#pragma once

// Patterns and subjects shared by the pattern-engine benchmarks and their
// Oniguruma counterparts: written in the syntax both read the same way, in
// Shift_JIS.

#include <string>
#include <vector>

namespace dravix::bench {

// ひらがな: the class [ぁ-ん] in Shift_JIS.
#define DRAVIX_BENCH_HIRAGANA "[\x82\x9f-\x82\xf1]"

// Long names of 60 characters.
#define DRAVIX_BENCH_LONG_NAME "Annual report of the neighbourhood association, final 2.html"
#define DRAVIX_BENCH_LONG_GIF "Annual report of the neighbourhood association, final 22.GIF"

struct SearchCase {
  const char* pattern;
  const char* subject;
  const char* label;
};

// Typical rules on 8.3 names and on 60-character long names, matching and not.
inline const std::vector<SearchCase>& typical_cases() {
  static const std::vector<SearchCase> cases = {
      {"\\.GIF$", "LOGO.GIF", "\\.GIF$ on LOGO.GIF"},
      {"\\.GIF$", "ABOUT.HTM", "\\.GIF$ on ABOUT.HTM"},
      {"\\.GIF$", DRAVIX_BENCH_LONG_NAME, "\\.GIF$ on 60-char name"},
      {"\\.GIF$", DRAVIX_BENCH_LONG_GIF, "\\.GIF$ on 60-char .GIF"},
      {"^[A-Z0-9_]+\\.HTM$", "INDEX.HTM", "^[A-Z0-9_]+\\.HTM$ on INDEX.HTM"},
      {"^[A-Z0-9_]+\\.HTM$", "README.TXT", "^[A-Z0-9_]+\\.HTM$ on README.TXT"},
      {"^[A-Z0-9_]+\\.NO07$", "PHOTO01.JPG", "^[A-Z0-9_]+\\.NO07$ on PHOTO01.JPG"},
      {"^README", "README.TXT", "^README on README.TXT"},
      {"^README", DRAVIX_BENCH_LONG_NAME, "^README on 60-char name"},
      {"\\.JPE?G$", "PHOTO01.JPG", "\\.JPE?G$ on PHOTO01.JPG"},
      {"INDEX", DRAVIX_BENCH_LONG_NAME, "INDEX on 60-char name"},
      {"()" DRAVIX_BENCH_HIRAGANA, "NEWS.HTM", "()[hiragana] on NEWS.HTM"},
      {".*" DRAVIX_BENCH_HIRAGANA, "NEWS.HTM", ".*[hiragana] on NEWS.HTM"},
      {".*" DRAVIX_BENCH_HIRAGANA, DRAVIX_BENCH_LONG_NAME,
       ".*[hiragana] on 60-char name"},
      {".*" DRAVIX_BENCH_HIRAGANA, "NEWS\x82\xa0.HTM", ".*[hiragana] on NEWSa.HTM (hiragana)"},
  };
  return cases;
}

// Fifty-two rules shaped like real ones, none of which matches ordinary names.
inline std::vector<std::string> non_matching_rules() {
  std::vector<std::string> rules;
  for (int i = 0; i < 52; ++i) {
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    switch (i % 4) {
      case 0:
        rules.push_back("^[A-Z0-9_]+\\.NO" + n + "$");
        break;
      case 1:
        rules.push_back("\\.X" + n + "$");
        break;
      case 2:
        rules.push_back("^QZ" + n + "[0-9]*\\.(GIF|PNG)$");
        break;
      default:
        rules.push_back(".*" DRAVIX_BENCH_HIRAGANA + n);
        break;
    }
  }
  return rules;
}

inline const std::vector<const char*>& rule_subjects() {
  static const std::vector<const char*> subjects = {
      "INDEX.HTM", "PHOTO01.JPG", DRAVIX_BENCH_LONG_NAME};
  return subjects;
}

}  // namespace dravix::bench
