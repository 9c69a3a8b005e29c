// A minimal CP/M machine for the Z80 exercisers: 64 KB of flat memory, the
// program at 0x0100, BDOS functions 2 and 9 through a trap at 0x0005, and an
// end at a jump to 0x0000. The core runs through z80_run; the traps are the
// opcode fetches at those two addresses.
#pragma once
#include <cstdint>
#include <string>
#include "z80/z80.h"

struct cpm_machine {
    z80_cpu cpu;
    uint8_t memory[0x10000];
    std::string output;       // everything the program printed
    bool echo;                // also copy the output to stdout as it comes
    bool ended;               // the program jumped to 0
    uint64_t tstates;         // T-states run: up to the jump to 0, or the whole budget
};

// Loads a .com file and resets the core; false with a message on failure.
bool cpm_load(cpm_machine *m, const char *path);
// Runs until the program jumps to 0 or max_tstates pass; true when it ended.
bool cpm_run(cpm_machine *m, uint64_t max_tstates);
