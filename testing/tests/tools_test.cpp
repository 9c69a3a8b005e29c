// The command line of every tool the README names: --help prints the usage on stdout
// (exit 1 when stdout cannot take it), and an option the tool does not know is a usage
// error. None of them starts its work for either.
#include <string>

#include <gtest/gtest.h>

#include "driver/tests/romset.h"

namespace {

TEST(tools, help_goes_to_stdout_and_an_unknown_option_is_a_usage_error)
{
    const struct { const char* name; const char* path; } tools[] = {
        {"bench_bus", BENCH_BUS},         {"bench_native", BENCH_NATIVE},         {"bench_render", BENCH_RENDER},
        {"bench_ym2610", BENCH_YM2610},   {"bench_m68k", BENCH_M68K},             {"bench_z80", BENCH_Z80},
        {"kelvane_difftest", DIFFTEST},   {"kelvane_translate", KELVANE_TRANSLATE},
    };
    for (const auto& t : tools) {
        SCOPED_TRACE(t.name);
        const std::string tool = "timeout 60 " + shell_quoted(t.path);
        command_result help = run_command(tool + " --help");
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.rfind("usage: " + std::string(t.name), 0), 0u) << help.out;

        command_result unknown = run_command(tool + " --no-such-option");
        EXPECT_EQ(unknown.status, 2);
        EXPECT_EQ(unknown.err, "error: unknown option '--no-such-option'\n" + help.out);
        EXPECT_EQ(unknown.out, "");

        // The group's own redirection of stdout comes after the runner's.
        const struct { const char* redirect, *reason; } unwritable[] = {
            {">/dev/full", "No space left on device"},
            {">&-", "Bad file descriptor"},
        };
        for (const auto& u : unwritable) {
            command_result r = run_command("{ " + tool + " --help " + u.redirect + "; }");
            EXPECT_EQ(r.status, 1) << u.redirect;
            EXPECT_EQ(r.err, "error: cannot write the usage text to stdout: " + std::string(u.reason) + "\n") << u.redirect;
        }
    }
}

}  // namespace
