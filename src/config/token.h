#pragma once

#include <cstddef>

namespace dravix {

// Room for the longest configuration line and its terminator; every token
// copy fits in it.
constexpr std::size_t kLineBufferSize = 256;

// Splits one configuration line into tokens. Blanks separate tokens, quotes
// (" or ') join blanks into a token, and a ';' outside quotes ends the line.
// The scanner writes terminators into the line as it goes; the caller owns
// the line and must not change it between calls.
class TokenScanner {
 public:
  // With a line, starts at its beginning; with nullptr, goes on where the
  // last call stopped. Returns the token's raw text in the line (quotes
  // kept), or nullptr when the line holds no further token. When `output` is
  // given (kLineBufferSize bytes), it receives the token without its quote
  // characters, or the empty string when there is none.
  char* next_token(char* line, char* output);

 private:
  char* token_position_ = nullptr;
};

}  // namespace dravix
