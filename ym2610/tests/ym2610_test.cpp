#include <gtest/gtest.h>
#include "ym2610/ym2610.h"
TEST(ym2610, builds) { ym2610_interface i; ym2610_chip c(i, YM2610_FM_MASK_NEOGEO); EXPECT_EQ(c.read(2), 0); }
