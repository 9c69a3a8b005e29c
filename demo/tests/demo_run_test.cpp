#include <gtest/gtest.h>
TEST(DemoRun, Placeholder) { GTEST_SKIP(); }
