/*
 * Turns bytes into an XXH3 128-bit digest, either in one call or fed part by part from the
 * platform's file reader, and carries it to and from text. Writer and reader of the text both put
 * the high half first, so a digest survives the round trip unchanged.
 */
#include "upload/content_digest.h"

// The library's one header, its functions built in here.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "text/hex_digits.h"

namespace dravix {

namespace {

ContentDigest from_hash(const XXH128_hash_t& hash) { return {hash.high64, hash.low64}; }

}  // namespace

ContentDigest digest_of(std::string_view bytes) { return from_hash(XXH3_128bits(bytes.data(), bytes.size())); }

std::optional<ContentDigest> file_digest(Platform& platform, std::string_view path) {
  XXH3_state_t state;
  if (XXH3_128bits_reset(&state) != XXH_OK) return std::nullopt;
  // XXH3's streaming result does not depend on where the parts are cut, so this equals digest_of
  // over the same bytes. A failed read may have hashed only a beginning, hence no digest then.
  const bool whole = platform.read_file(path, [&](std::string_view part) {
    static_cast<void>(XXH3_128bits_update(&state, part.data(), part.size()));
  });
  if (!whole) return std::nullopt;
  return from_hash(XXH3_128bits_digest(&state));
}

void put_digest_text(const ContentDigest& digest, char* out) {
  for (std::size_t i = 0; i < 16; ++i) {
    // Filled from the right: at i = 0 the lowest four bits of `high` land in out[15], those of
    // `low` in out[31]. No terminator is written.
    out[15 - i] = hex_digits::kLower[(digest.high >> (4 * i)) & 0xF];
    out[31 - i] = hex_digits::kLower[(digest.low >> (4 * i)) & 0xF];
  }
}

std::string digest_text(const ContentDigest& digest) {
  std::string text(kDigestDigits, '0');
  put_digest_text(digest, text.data());
  return text;
}

std::optional<ContentDigest> read_digest_text(std::string_view text) {
  if (text.size() != kDigestDigits) return std::nullopt;
  std::uint64_t halves[2] = {0, 0};
  std::uint8_t bad = 0;
  for (std::size_t h = 0; h < 2; ++h) {
    for (std::size_t i = 0; i < 16; ++i) {
      const std::uint8_t value = hex_digits::kLowerValues[static_cast<unsigned char>(text[h * 16 + i])];
      // Gathered here so that one test after the loop covers all 32 digits.
      bad |= value;
      halves[h] = (halves[h] << 4) | (value & 0xF);
    }
  }
  // Only 0xFF has the bits above a digit's.
  if ((bad & 0xF0) != 0) return std::nullopt;
  return ContentDigest{halves[0], halves[1]};
}

}  // namespace dravix
