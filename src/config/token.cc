#include "config/token.h"

namespace dravix {

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_quote(char c) { return c == '"' || c == '\''; }
}  // namespace

char* TokenScanner::next_token(char* line, char* output) {
  if (line != nullptr) token_position_ = line;
  if (output != nullptr) output[0] = '\0';
  if (token_position_ == nullptr) return nullptr;

  while (is_blank(*token_position_)) ++token_position_;
  if (*token_position_ == '\0') return nullptr;

  char* const start = token_position_;
  char quote = '\0';
  std::size_t copied = 0;
  const auto copy = [&](char c) {
    if (output != nullptr) output[copied++] = c;
  };
  for (;;) {
    const char c = *token_position_;
    if (quote != '\0') {
      if (c == quote) {
        quote = '\0';
      } else {
        copy(c);
      }
    } else if (is_quote(c)) {
      quote = c;
    } else if (is_blank(c)) {
      *token_position_++ = '\0';
      break;
    } else if (c == ';') {
      // The line ends here, and the token in progress goes with it; the
      // position stays on the terminator so that later calls find nothing.
      *token_position_ = '\0';
      if (output != nullptr) output[0] = '\0';
      return nullptr;
    } else {
      copy(c);
    }
    ++token_position_;
    if (*token_position_ == '\0') break;
  }
  if (output != nullptr) output[copied] = '\0';
  return start;
}

}  // namespace dravix
