// A test program built with its data folder pointing at an empty folder. With
// --plain it behaves as a plain test program, else as a GoogleTest one.
#include <cstring>
#include <gtest/gtest.h>
#include "testing/testdata.h"

TEST(probe, needs_the_vectors)
{
    TESTDATA_OR_SKIP(testdata_path("m68000"));
    FAIL() << "an empty data folder has no vectors";
}

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--plain") == 0) {
        testdata_require(testdata_path("m68000"));
        return 3;  // never reached: the folder is empty
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
