// The game's generated data and the program entry point.
//
// Everything particular to the one game apart from its translated code: the
// game record (names, ROM file layout, cartridge bus fields; its form is the
// driver's, in driver/roms.h) and the table of native entry points. Both are
// constant and written by the generator.
#pragma once
#include <cstdint>

#include "driver/roms.h"      // game_record
#include "machine/machine.h"  // entry_point, CODE_REGION_COUNT

// game_data.cpp (generated)
extern const game_record game_data;          // this game's record

// entry_table.cpp (generated, with the routines of the units it lists)
extern const entry_point* const entry_table; // entry_count records, sorted by pc, unique, even
extern const uint64_t entry_count;           // 0: everything runs in the interpreter
// CRC-32 of the bytes each region's routines were translated from (code_region_checksum):
// a region whose loaded bytes differ runs in the interpreter.
extern const uint32_t translated_checksums[CODE_REGION_COUNT];

// main.cpp: main() hands argc, argv and the data above to run_game.
