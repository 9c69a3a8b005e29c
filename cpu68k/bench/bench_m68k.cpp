// Runs a CPU-bound 68000 program through the kit against a flat 16 MB memory
// for at least a billion emulated cycles and reports the speed.
// Usage: bench_m68k [flat 68000 binary]   (default: the program built from bench.s)
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "cpu68k/cpu68k.h"
#include "cpu68k/tools/flat_memory.h"

#ifndef BENCH_PROGRAM_PATH
#define BENCH_PROGRAM_PATH "bench.bin"
#endif

namespace {

constexpr uint32_t LOAD_ADDRESS = 0x1000;
constexpr uint32_t INITIAL_SP = 0x00FF0000;
constexpr int64_t TOTAL_CYCLES = 1000000000;
constexpr int SLICE_CYCLES = 100000;         // the engine's interpreter-only slice
constexpr int64_t CALIBRATION_CYCLES = 20000000;  // stepped one instruction at a time

double now_seconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

bool load_program(const char* path)
{
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    size_t n = fread(flat_memory + LOAD_ADDRESS, 1, FLAT_MEMORY_SIZE - LOAD_ADDRESS, f);
    fclose(f);
    if (n == 0) return false;
    flat_poke16(0, INITIAL_SP >> 16);
    flat_poke16(2, INITIAL_SP & 0xFFFF);
    flat_poke16(4, LOAD_ADDRESS >> 16);
    flat_poke16(6, LOAD_ADDRESS & 0xFFFF);
    return true;
}

void reset_cpu()
{
    c68_set_reg(C68_SR, 0x2700);
    for (int i = 0; i < 16; i++) c68_set_reg(C68_D0 + i, 0);
    c68_set_reg(C68_A0 + 7, interp_read32(0));
    c68_set_reg(C68_PC, interp_read32(4));
    c68_set_stopped(0);
    c68_set_irq(0);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : BENCH_PROGRAM_PATH;
    flat_memory_init();
    if (!load_program(path)) {
        fprintf(stderr, "error: cannot load %s\n", path);
        return 1;
    }
    c68_init();
    c68_set_cpu_type(C68_CPU_68000);

    // Cycles per instruction, from a stepped run (the kit counts no instructions).
    reset_cpu();
    int64_t steps = 0, stepped = 0;
    while (stepped < CALIBRATION_CYCLES && !c68_is_stopped()) {
        stepped += c68_execute(1);
        steps++;
    }
    double cycles_per_instruction = double(stepped) / double(steps);

    reset_cpu();
    int64_t cycles = 0;
    double start = now_seconds();
    while (cycles < TOTAL_CYCLES && !c68_is_stopped()) cycles += c68_execute(SLICE_CYCLES);
    double seconds = now_seconds() - start;

    double cps = double(cycles) / seconds;
    printf("program: %s\n", path);
    printf("emulated cycles: %lld in %.3f s\n", static_cast<long long>(cycles), seconds);
    printf("cycles per instruction: %.2f\n", cycles_per_instruction);
    printf("instructions_per_second: %.0f\n", cps / cycles_per_instruction);
    printf("cycles_per_second: %.0f\n", cps);
    return 0;
}
