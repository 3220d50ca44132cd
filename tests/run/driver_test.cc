#include <gtest/gtest.h>

#include "support/run_helpers.h"

namespace dravix {
namespace {

using testing::dos;
using testing::run_with;

TEST(Driver, EmptyDiskGivesTheFrame) {
  SimulatedPlatform p;
  EXPECT_EQ(run_with(p, {}), 0);
  EXPECT_EQ(p.stdout_bytes(), dos("TYPE I\nQUIT\n"));
}

}  // namespace
}  // namespace dravix
