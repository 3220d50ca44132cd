/*
 * Checks that a content digest comes out the same from bytes in memory, from its text form and
 * from a file read through the simulated platform, and that malformed text or an unreadable file
 * yields no digest.
 */
#include "upload/content_digest.h"

#include <gtest/gtest.h>

#include <string>

#include "support/simulated_platform.h"

namespace dravix {
namespace {

TEST(ContentDigest, XXH3OfTheBytesInItsCanonicalText) {
  // As xxHash's own xxh128sum prints them.
  struct Case {
    std::string bytes;
    const char* text;
  } cases[] = {
      {"", "99aa06d3014798d86001c324468d497f"},
      {"home", "a31aa7a9c2f303d1fee9e63fce526ec2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(digest_text(digest_of(c.bytes)), c.text) << c.bytes;
    EXPECT_EQ(read_digest_text(c.text), digest_of(c.bytes)) << c.bytes;
    // Read through the platform in parts, the same digest.
    SimulatedPlatform disk;
    disk.add_file("C:\\A.HTM", c.bytes);
    EXPECT_EQ(file_digest(disk, "C:\\A.HTM"), digest_of(c.bytes)) << c.bytes;
  }
}

TEST(ContentDigest, TextThatIsNoDigest) {
  // Valid text is exactly 32 lowercase hex digits: here come 31 and 33 digits, capitals, and two
  // of the right length holding a g or a blank.
  for (const char* text : {"", "-", "99aa06d3014798d86001c324468d497", "99aa06d3014798d86001c324468d497f0",
                           "99AA06D3014798D86001C324468D497F", "99aa06d3014798d86001c324468d497g",
                           "99aa06d3014798d8 6001c324468d497"})
    EXPECT_FALSE(read_digest_text(text)) << text;
}

TEST(ContentDigest, AFileThatCannotBeReadWholeHasNone) {
  SimulatedPlatform disk;
  disk.add_file("C:\\A.HTM", "a page of some length");
  disk.add_directory("C:\\DOCS");
  // The read breaks off after 10 of the 21 bytes; a digest of just those would pass for that of a
  // whole, different file.
  disk.fail_read_after("C:\\A.HTM", 10);
  EXPECT_FALSE(file_digest(disk, "C:\\A.HTM"));
  EXPECT_FALSE(file_digest(disk, "C:\\DOCS"));
  EXPECT_FALSE(file_digest(disk, "C:\\NONE.HTM"));
}

}  // namespace
}  // namespace dravix
