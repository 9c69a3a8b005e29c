// Runs translated flat programs outside the machine: the machine layer's
// processor state, a page table over one flat 16 MB memory, slow paths onto
// the same memory (used only where a page is left out), and a dispatch loop
// that calls the routine of each PC as the engine does, without interrupts.
#pragma once
#include <cstdint>

#include "machine/native.h"

// native_runner.cpp
void runner_init(uint8_t* memory, const entry_point* entries, uint64_t count);  // every page mapped
int runner_run(int64_t target);  // dispatch until cycle_count reaches target; 0, or -1 at a PC with no routine
