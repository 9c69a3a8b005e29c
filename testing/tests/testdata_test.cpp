// Missing outside test data: skipped with one line on a user's clone, a failure
// when KELVANE_REQUIRE_TESTDATA is set (as CI sets it).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

namespace {

// A status of -1 means that the command could not be started or did not end by a normal exit.
struct outcome {
    int status;
    std::string output;
};

outcome run(const std::string& command)
{
    outcome o = {-1, ""};
    // popen hands the text to a shell, so a command may begin with a variable assignment; 2>&1 is
    // needed because testdata_require prints its line on stderr.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return o;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe))
        o.output += buffer;
    int raw = pclose(pipe);
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return o;
}

// Repeats the wording of testdata_missing_line instead of calling it, so a change to either text
// must be made in both. The newline is the one testdata_require prints after it.
std::string line_for(const std::string& path, bool required)
{
    if (required)
        return "error: outside test data missing: " + path + " (KELVANE_REQUIRE_TESTDATA is set, so this fails)\n";
    return "skipped: outside test data missing: " + path + " (configure with -DKELVANE_TESTDATA=DIR to point at it)\n";
}

TEST(testdata, missing_data_skips_with_one_line_or_fails_when_required)
{
    const std::string empty = EMPTY_TESTDATA;
    const struct { std::string command, missing; } programs[] = {
        {std::string(M68K_VECTORS) + " " + empty + "/m68000", empty + "/m68000"},
        {std::string(Z80_VECTORS) + " " + empty + "/z80/vectors", empty + "/z80/vectors"},
        {std::string(ZEX_RUN) + " " + empty + "/z80/zexdoc.com", empty + "/z80/zexdoc.com"},
        {std::string(TESTDATA_PROBE) + " --plain", empty + "/m68000"},
    };
    for (const auto& p : programs) {
        // testdata_required treats an empty value and "0" like an unset variable, so only "1"
        // turns exit 77 into exit 1.
        for (const char* required : {"", "0", "1"}) {
            bool must = std::string(required) == "1";
            outcome o = run("KELVANE_REQUIRE_TESTDATA=" + std::string(required) + " " + p.command);
            EXPECT_EQ(o.status, must ? 1 : 77) << p.command << " required=" << required;
            // Comparing the whole output also catches a second line or a usage text.
            EXPECT_EQ(o.output, line_for(p.missing, must)) << p.command << " required=" << required;
        }
    }
}

TEST(testdata, googletest_programs_skip_or_fail)
{
    const std::string missing = std::string(EMPTY_TESTDATA) + "/m68000";
    // env -u drops a value inherited from the caller, such as the one CI sets, which would turn
    // the skip into a failure.
    outcome skipped = run("env -u KELVANE_REQUIRE_TESTDATA " TESTDATA_PROBE);
    // GoogleTest counts a skipped test as no failure, hence 0 and not 77.
    EXPECT_EQ(skipped.status, 0);
    EXPECT_NE(skipped.output.find(line_for(missing, false)), std::string::npos) << skipped.output;
    EXPECT_NE(skipped.output.find("[  SKIPPED ] probe.needs_the_vectors"), std::string::npos) << skipped.output;

    outcome failed = run("KELVANE_REQUIRE_TESTDATA=1 " TESTDATA_PROBE);
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.output.find(line_for(missing, true)), std::string::npos) << failed.output;
    EXPECT_NE(failed.output.find("[  FAILED  ] probe.needs_the_vectors"), std::string::npos) << failed.output;
}

}  // namespace
