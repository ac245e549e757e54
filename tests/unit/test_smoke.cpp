/*
 * Checks that the no-input result code keeps the value 17.
 */
#include <gtest/gtest.h>
#include "TZeltaTypes.h"
TEST(Smoke, ResultCodes) { EXPECT_EQ(QVERR_NO_INPUT, 17); }
