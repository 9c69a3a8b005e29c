// The benchmark program and the interpreter's measurement, shared by
// bench_m68k and bench_native so that both run the same program the same way.
#pragma once
#include <cstdint>

constexpr uint32_t BENCH_LOAD_ADDRESS = 0x1000;
constexpr uint32_t BENCH_INITIAL_SP = 0x00FF0000;

struct interpreter_figures {
    int64_t cycles;
    double seconds;
    double cycles_per_instruction;  // from a stepped run: the kit counts no instructions
};

// bench_program.cpp
bool load_bench_program(const char* path);               // into flat_memory at 0x1000, with SP and PC vectors
interpreter_figures measure_interpreter(int64_t cycles);  // from reset, slices of 100,000 cycles
double now_seconds();
