// Outside test data (the vectors and exercisers in ../shared/testdata beside the
// clone, or wherever KELVANE_TESTDATA points): where it is, and what a test does
// when it is missing. A user's clone has no such folder, so the tests that need it
// skip with one line; CI sets the environment variable KELVANE_REQUIRE_TESTDATA,
// and then a missing folder fails the test instead.
//
// Use: link the CMake target kelvane_testdata (it defines KELVANE_TESTDATA_DIR), then
//   GoogleTest:     TESTDATA_OR_SKIP(path);  at the top of the test body
//   plain program:  testdata_require(path);  before reading it, and register the test
//                   with kelvane_testdata_test() so that ctest counts exit 77 as skipped
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#ifndef KELVANE_TESTDATA_DIR
#error "link the kelvane_testdata target: it tells where the outside test data is"
#endif

constexpr int TESTDATA_SKIP_CODE = 77;  // SKIP_RETURN_CODE of the plain test programs

// The path of a file or folder inside the test data, e.g. testdata_path("m68000").
inline std::string testdata_path(const char* part)
{
    return std::string(KELVANE_TESTDATA_DIR) + "/" + part;
}

inline bool testdata_required()
{
    const char* value = std::getenv("KELVANE_REQUIRE_TESTDATA");
    return value && *value && std::strcmp(value, "0") != 0;
}

inline bool testdata_present(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The one line that says what is missing and how to point at it.
inline std::string testdata_missing_line(const std::string& path)
{
    if (testdata_required())
        return "error: outside test data missing: " + path +
               " (KELVANE_REQUIRE_TESTDATA is set, so this fails)";
    return "skipped: outside test data missing: " + path +
           " (configure with -DKELVANE_TESTDATA=DIR to point at it)";
}

// For plain test programs: returns when path exists; otherwise prints the line and
// ends the program with TESTDATA_SKIP_CODE, or with 1 when the data is required.
inline void testdata_require(const std::string& path)
{
    if (testdata_present(path))
        return;
    std::fprintf(stderr, "%s\n", testdata_missing_line(path).c_str());
    std::exit(testdata_required() ? 1 : TESTDATA_SKIP_CODE);
}

// For GoogleTest bodies: skips the test when path is missing, or fails it when the
// data is required.
#define TESTDATA_OR_SKIP(path)                                         \
    do {                                                               \
        const std::string testdata_checked_ = (path);                  \
        if (!testdata_present(testdata_checked_)) {                    \
            if (testdata_required())                                   \
                FAIL() << testdata_missing_line(testdata_checked_);    \
            GTEST_SKIP() << testdata_missing_line(testdata_checked_);  \
        }                                                              \
    } while (0)
