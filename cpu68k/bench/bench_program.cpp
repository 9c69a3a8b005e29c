// Loading the benchmark program and timing the interpreter on it.
#include "cpu68k/bench/bench_program.h"

#include <time.h>

#include <cstdio>

#include "cpu68k/cpu68k.h"
#include "cpu68k/tools/flat_memory.h"

namespace {

// Loads a flat program into the emulated memory and measures the interpreter on it in two runs
// from reset: a stepped one for the average cycles per instruction, then a timed one in large
// slices. load_bench_program must succeed first, since the reset takes SP and PC from the vectors
// it writes.
constexpr int SLICE_CYCLES = 100000;              // the engine's interpreter-only slice
constexpr int64_t CALIBRATION_CYCLES = 20000000;  // stepped one instruction at a time

void reset_cpu()
{
    // Supervisor mode with interrupt mask 7, set first so that A7 below means the supervisor
    // stack.
    c68_set_reg(C68_SR, 0x2700);
    for (int i = 0; i < 16; i++) c68_set_reg(C68_D0 + i, 0);
    c68_set_reg(C68_A0 + 7, interp_read32(0));
    c68_set_reg(C68_PC, interp_read32(4));
    c68_set_stopped(0);
    c68_set_irq(0);
}

}  // namespace

double now_seconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

bool load_bench_program(const char* path)
{
    flat_memory_init();
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    size_t n = fread(flat_memory + BENCH_LOAD_ADDRESS, 1, FLAT_MEMORY_SIZE - BENCH_LOAD_ADDRESS, f);
    fclose(f);
    if (n == 0) return false;
    flat_poke16(0, BENCH_INITIAL_SP >> 16);
    flat_poke16(2, BENCH_INITIAL_SP & 0xFFFF);
    flat_poke16(4, BENCH_LOAD_ADDRESS >> 16);
    flat_poke16(6, BENCH_LOAD_ADDRESS & 0xFFFF);
    return true;
}

interpreter_figures measure_interpreter(int64_t total)
{
    static bool ready;
    if (!ready) {
        c68_init();
        c68_set_cpu_type(C68_CPU_68000);
        ready = true;
    }
    reset_cpu();
    int64_t steps = 0, stepped = 0;
    while (stepped < CALIBRATION_CYCLES && !c68_is_stopped()) {
        // A budget of one cycle still runs a whole instruction and returns its full cycles. The
        // reset cleared the stopped state, so steps reaches at least 1 before the division.
        stepped += c68_execute(1);
        steps++;
    }
    interpreter_figures out;
    out.cycles_per_instruction = double(stepped) / double(steps);

    reset_cpu();
    out.cycles = 0;
    double start = now_seconds();
    while (out.cycles < total && !c68_is_stopped()) out.cycles += c68_execute(SLICE_CYCLES);
    out.seconds = now_seconds() - start;
    return out;
}
