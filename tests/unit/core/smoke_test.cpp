/*
 * Checks at link time and at run time that core_anchor is defined and zero.
 */
#include <gtest/gtest.h>
namespace swfsaver { extern int core_anchor; }
// EXPECT_EQ binds a reference to core_anchor, so a missing definition breaks the link before any
// test runs.
TEST(Build, CoreLibraryLinks) { EXPECT_EQ(swfsaver::core_anchor, 0); }
