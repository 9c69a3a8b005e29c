// Run driver: command line, scripted input, ROM set loading, start-up and reset,
// the slice scheduler with the watchdog, the frame loop and shutdown. The program
// entry calls start_process (files.h), then run_game; the rest is in driver_internal.h.
#pragma once
#include <cstdint>
#include "driver/roms.h"  // game_record

// Where the build put ROM sets, known when the program is built: absolute folders, or null.
struct build_rom_sets {
    const char* translated;  // the set the program was translated from
    const char* demo;        // where the build makes the demo set, when it builds it
};

int run_game(int argc, char** argv, const game_record* game, const entry_point* entries,
             uint64_t count, const uint32_t* checksums,
             const build_rom_sets* sets);  // exit status 0, 1 or 2; sets (may be null) for a hint
