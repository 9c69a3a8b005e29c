// The benchmark program translated ahead of time and run natively against the
// flat memory through page tables, measured in the same run as the
// interpreter on the same program, so that the two figures compare directly.
// Usage: bench_native   (the program is fixed at build time: its routines are linked in)
#include <cstdio>
#include <cstring>

#include "cpu68k/bench/bench_program.h"
#include "cpu68k/tools/flat_memory.h"
#include "files/usage.h"
#include "translated/translated.h"
#include "translator/bench/native_runner.h"

#ifndef BENCH_PROGRAM_PATH
#define BENCH_PROGRAM_PATH "bench.bin"
#endif

namespace {

const char usage[] =
    "usage: bench_native\n"
    "  times the benchmark program translated at build time (" BENCH_PROGRAM_PATH ")\n"
    "  against the interpreter on the same program\n";

constexpr int64_t INTERPRETED_CYCLES = 1000000000;
constexpr int64_t NATIVE_CYCLES = 20000000000;

}  // namespace

int main(int argc, char** argv)
{
    if (int status = tool_arguments(argc, argv, usage, 0); status >= 0)
        return status;
    const char* path = BENCH_PROGRAM_PATH;
    if (!load_bench_program(path)) {
        fprintf(stderr, "error: cannot load %s\n", path);
        return 1;
    }
    interpreter_figures interp = measure_interpreter(INTERPRETED_CYCLES);
    double interp_cps = double(interp.cycles) / interp.seconds;

    load_bench_program(path);  // the same memory as the interpreter started from
    runner_init(flat_memory, entry_table, entry_count);
    memset(&cpu_state, 0, sizeof cpu_state);
    cpu_state.s = 1;
    cpu_state.irq_mask = 7;
    cpu_state.a[7] = BENCH_INITIAL_SP;
    cpu_state.pc = BENCH_LOAD_ADDRESS;
    double start = now_seconds();
    if (runner_run(NATIVE_CYCLES) != 0) {
        fprintf(stderr, "error: no routine at $%06X\n", cpu_state.pc & 0xFFFFFF);
        return 1;
    }
    double seconds = now_seconds() - start;
    double native_cps = double(cpu_state.cycle_count) / seconds;

    printf("program: %s\n", path);
    printf("interpreter: %lld cycles in %.3f s, %.0f cycles per second\n",
           static_cast<long long>(interp.cycles), interp.seconds, interp_cps);
    printf("native: %lld cycles, %llu instructions in %.3f s, %.0f instructions per second\n",
           static_cast<long long>(cpu_state.cycle_count), static_cast<unsigned long long>(cpu_state.instruction_count),
           seconds, double(cpu_state.instruction_count) / seconds);
    printf("native over interpreter: %.2f times\n", native_cps / interp_cps);
    printf("cycles_per_second: %.0f\n", native_cps);
    return 0;
}
