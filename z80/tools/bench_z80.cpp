// Measures the core's speed on zexdoc, run through z80_run: emulated T-states
// per wall-clock second.
// Usage: bench_z80 [FILE.com] [T-states]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include "cpm_machine.h"
#include "files/usage.h"
#include "testing/testdata.h"

namespace {

// Times a CP/M program on the emulated core and prints the T-states run, the seconds taken and
// their ratio. main picks the program and budget, has cpm_load set up the machine, and reads the
// clock just before and just after cpm_run, so loading stays out of the figure. The ratio uses
// m.tstates, which cpm_run leaves at the real count, so a program that ends before its budget is
// still rated correctly.
constexpr uint64_t BENCH_DEFAULT_TSTATES = 2'000'000'000ull;

const char usage[] =
    "usage: bench_z80 [FILE.com [T-STATES]]\n"
    "  times the Z80 core running a CP/M program through z80_run\n"
    "  FILE.com   the program (default zexdoc.com of the outside test data)\n"
    "  T-STATES   how long to run it (default 2000000000)\n";

double now_seconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // 2 s and 500000000 ns give 2.5.
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char **argv)
{
    if (int status = tool_arguments(argc, argv, usage, 2); status >= 0)
        return status;
    std::string default_path = testdata_path("z80/zexdoc.com");
    // path may point into default_path's buffer, so that string must live as long as path is used.
    const char *path = argc > 1 ? argv[1] : default_path.c_str();
    testdata_require(path);
    uint64_t budget = argc > 2 ? strtoull(argv[2], nullptr, 10) : BENCH_DEFAULT_TSTATES;
    static cpm_machine m;
    m.echo = false;
    if (!cpm_load(&m, path))
        return 1;
    double start = now_seconds();
    cpm_run(&m, budget);
    double seconds = now_seconds() - start;
    double rate = double(m.tstates) / seconds;
    printf("program: %s\n", path);
    printf("tstates: %llu\n", (unsigned long long)m.tstates);
    printf("seconds: %.3f\n", seconds);
    printf("tstates_per_second: %.0f\n", rate);
    return 0;
}
