#include "upload/content_digest.h"

// The library's one header, its functions built in here.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace dravix {

namespace {

ContentDigest from_hash(const XXH128_hash_t& hash) { return {hash.high64, hash.low64}; }

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

ContentDigest digest_of(std::string_view bytes) { return from_hash(XXH3_128bits(bytes.data(), bytes.size())); }

std::optional<ContentDigest> file_digest(Platform& platform, std::string_view path) {
  XXH3_state_t state;
  if (XXH3_128bits_reset(&state) != XXH_OK) return std::nullopt;
  const bool whole = platform.read_file(path, [&](std::string_view part) {
    static_cast<void>(XXH3_128bits_update(&state, part.data(), part.size()));
  });
  if (!whole) return std::nullopt;
  return from_hash(XXH3_128bits_digest(&state));
}

std::string digest_text(const ContentDigest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(kDigestDigits, '0');
  for (std::size_t i = 0; i < 16; ++i) {
    text[15 - i] = kDigits[(digest.high >> (4 * i)) & 0xF];
    text[31 - i] = kDigits[(digest.low >> (4 * i)) & 0xF];
  }
  return text;
}

std::optional<ContentDigest> read_digest_text(std::string_view text) {
  if (text.size() != kDigestDigits) return std::nullopt;
  ContentDigest digest;
  for (std::size_t i = 0; i < kDigestDigits; ++i) {
    const int value = digit_value(text[i]);
    if (value < 0) return std::nullopt;
    std::uint64_t& half = i < 16 ? digest.high : digest.low;
    half = (half << 4) | static_cast<std::uint64_t>(value);
  }
  return digest;
}

}  // namespace dravix
