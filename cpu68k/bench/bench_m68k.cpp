// Runs a CPU-bound 68000 program through the kit against a flat 16 MB memory
// for at least a billion emulated cycles and reports the speed.
// Usage: bench_m68k [flat 68000 binary]   (default: the build's benchmark program)
#include <cstdio>

#include "cpu68k/bench/bench_program.h"
#include "files/usage.h"

#ifndef BENCH_PROGRAM_PATH
#define BENCH_PROGRAM_PATH "bench.bin"
#endif

namespace {

const char usage[] =
    "usage: bench_m68k [FILE]\n"
    "  times the interpreter on a flat 68000 binary loaded at 0x1000\n"
    "  FILE   the binary (default " BENCH_PROGRAM_PATH ")\n";

}  // namespace

int main(int argc, char** argv)
{
    if (int status = tool_arguments(argc, argv, usage, 1); status >= 0)
        return status;
    const char* path = argc > 1 ? argv[1] : BENCH_PROGRAM_PATH;
    if (!load_bench_program(path)) {
        fprintf(stderr, "error: cannot load %s\n", path);
        return 1;
    }
    interpreter_figures r = measure_interpreter(1000000000);
    double cps = double(r.cycles) / r.seconds;
    printf("program: %s\n", path);
    printf("emulated cycles: %lld in %.3f s\n", static_cast<long long>(r.cycles), r.seconds);
    printf("cycles per instruction: %.2f\n", r.cycles_per_instruction);
    printf("instructions_per_second: %.0f\n", cps / r.cycles_per_instruction);
    printf("cycles_per_second: %.0f\n", cps);
    return 0;
}
