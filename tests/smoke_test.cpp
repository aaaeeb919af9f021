/*
 * Checks that the body count is zero before anything is added.
 */
#include "support/test_support.h"
#include "tumbrel/tumbrel.h"

namespace {

using WorldSmoke = tbtest::WorldTest;

TEST_F(WorldSmoke, FreshLibraryHasNoBodies) { EXPECT_EQ(TB_GetRigitNum(), 0); }

}  // namespace
