#pragma once

#include <cstdint>

namespace dravix::hash_mix {

// The steps the program's own hash tables mix their keys with, in one place.

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15u;  // 2^64 over the golden ratio
constexpr std::uint64_t kSecond = 0xC2B2AE3D27D4EB4Fu;
constexpr std::uint64_t kFnvPrime = 0x100000001B3u;
constexpr std::uint64_t kFnvOffset = 0xCBF29CE484222325u;  // FNV-1a's start, 14695981039346656037
// MurmurHash3's two multipliers of its finalizer.
constexpr std::uint64_t kMurmurFirst = 0xFF51AFD7ED558CCDu;
constexpr std::uint64_t kMurmurSecond = 0xC4CEB9FE1A85EC53u;

// Two words as one, each multiplied by an odd constant of its own.
constexpr std::uint64_t combine(std::uint64_t a, std::uint64_t b) { return a * kGolden ^ b * kSecond; }

// One byte more into a running hash (FNV-1a's step).
constexpr std::uint64_t add_byte(std::uint64_t h, unsigned char byte) { return (h ^ byte) * kFnvPrime; }

// A hash whose every bit depends on every bit of `h` (MurmurHash3's
// finalizer): the top bits, or the low ones, can choose a slot.
constexpr std::uint64_t finish(std::uint64_t h) {
  h ^= h >> 33;
  h *= kMurmurFirst;
  h ^= h >> 33;
  h *= kMurmurSecond;
  h ^= h >> 33;
  return h;
}

}  // namespace dravix::hash_mix
