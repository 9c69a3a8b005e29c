// Run driver: command line, scripted input, ROM set loading, start-up and reset,
// the slice scheduler with the watchdog, the frame loop and shutdown. The program
// entry calls start_process (files.h), then run_game; the rest is in driver_internal.h.
#pragma once
#include <cstdint>
#include "driver/roms.h"  // game_record

int run_game(int argc, char** argv, const game_record* game, const entry_point* entries,
             uint64_t count, const uint32_t* checksums);            // exit status 0, 1 or 2
