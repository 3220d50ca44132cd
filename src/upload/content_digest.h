#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace dravix {

// A digest of a file's contents: XXH3 in its 128-bit form (xxHash). It tells
// a file whose bytes changed from one only saved again; it guards against no
// one, and no one needs it to.
struct ContentDigest {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  friend bool operator==(const ContentDigest&, const ContentDigest&) = default;
};

inline constexpr std::size_t kDigestDigits = 32;

// The digest of `bytes`, for a caller that holds them.
ContentDigest digest_of(std::string_view bytes);

// The digest of the plain file `path`, read whole through the platform;
// nothing when it cannot be read to its end.
std::optional<ContentDigest> file_digest(Platform& platform, std::string_view path);

// 32 lower-case hexadecimal digits, the high half first (xxHash's canonical
// order), and back; nothing for text that is not 32 such digits.
std::string digest_text(const ContentDigest& digest);
// The same into `out`, which has room for kDigestDigits bytes.
void put_digest_text(const ContentDigest& digest, char* out);
std::optional<ContentDigest> read_digest_text(std::string_view text);

}  // namespace dravix
