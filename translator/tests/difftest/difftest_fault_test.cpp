// The differential test catches a deliberately wrong translation: a wrong
// value through the engine's verification replay, in the replay's own report
// format, and a wrong cycle count through its own timing check.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct tool_run {
    int status = -1;
    std::vector<std::string> lines;  // stdout and stderr
};

tool_run run_difftest(const std::string& fault)
{
    std::string work = std::string(DIFFTEST_WORK_DIR) + "/fault_" + fault;
    std::string output = work + ".log";
    std::string command = std::string(KELVANE_DIFFTEST) + " --blocks 20 --runs 1 --inject-fault " + fault +
                          " --work " + work + " > " + output + " 2>&1";
    tool_run run;
    int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(output);
    for (std::string line; std::getline(in, line);) run.lines.push_back(line);
    return run;
}

size_t find_line(const std::vector<std::string>& lines, const std::string& start)
{
    for (size_t i = 0; i < lines.size(); i++)
        if (lines[i].rfind(start, 0) == 0) return i;
    return lines.size();
}

std::string joined(const std::vector<std::string>& lines)
{
    std::ostringstream s;
    for (const std::string& l : lines) s << l << "\n";
    return s.str();
}

TEST(DiffTestFault, WrongValueIsReportedInTheVerificationReplayFormat)
{
    tool_run run = run_difftest("value");
    std::string text = joined(run.lines);
    EXPECT_EQ(run.status, 1) << text;
    size_t first = find_line(run.lines, "[verify] MISMATCH");
    ASSERT_LT(first, run.lines.size()) << text;
    EXPECT_TRUE(std::regex_match(run.lines[first],
                                 std::regex(R"(\[verify\] MISMATCH in block entered at \$[0-9A-F]{6} \(\d+ instructions\))")))
        << run.lines[first];
    // Every line of the report is one of the replay's forms, and a data register differs.
    std::regex report_line(
        R"(  bus: .*|    native .*|  [DA][0-7] native [0-9A-F]{8} interp [0-9A-F]{8}|  PC native [0-9A-F]{6,} interp [0-9A-F]{6,})"
        R"(|  other SP native [0-9A-F]{8} interp [0-9A-F]{8}|  SR native [0-9A-F]{4} interp [0-9A-F]{4} \(XNZVC\))"
        R"(|    [0-9A-F]{6}  .*)");
    std::regex data_register(R"(  D[0-7] native [0-9A-F]{8} interp [0-9A-F]{8})");
    bool register_line = false;
    size_t i = first + 1;
    for (; i < run.lines.size() && run.lines[i].rfind("[difftest]", 0) != 0; i++) {
        EXPECT_TRUE(std::regex_match(run.lines[i], report_line)) << run.lines[i];
        register_line = register_line || std::regex_match(run.lines[i], data_register);
    }
    EXPECT_TRUE(register_line) << text;
    // Then the harness names the seed, the way to reproduce it and the block.
    EXPECT_LT(find_line(run.lines, "[difftest] seed 0x"), run.lines.size()) << text;
    EXPECT_LT(find_line(run.lines, "[difftest] reproduce: kelvane_difftest --seed 0x"), run.lines.size()) << text;
    EXPECT_LT(find_line(run.lines, "[difftest] the block"), run.lines.size()) << text;
}

TEST(DiffTestFault, WrongCycleCountIsCaughtByTheTimingCheck)
{
    tool_run run = run_difftest("cycles");
    std::string text = joined(run.lines);
    EXPECT_EQ(run.status, 1) << text;
    EXPECT_EQ(find_line(run.lines, "[verify] MISMATCH"), run.lines.size()) << text;
    EXPECT_LT(find_line(run.lines, "[difftest] first difference: cycles: native "), run.lines.size()) << text;
}

}  // namespace
