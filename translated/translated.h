// The game's generated data and the program entry point.
//
// Everything particular to the one game apart from its translated code: the
// game record (names, ROM file layout, cartridge bus fields) and the table of
// native entry points. Both are constant and written by the generator.
#pragma once
#include <cstdint>

#include "bus/native.h"  // native_routine, entry_point

struct bank_descriptor;  // bus/bus.h

// One program ROM file of the layout.
struct rom_load_entry {
    const char* name;       // file name; null ends the list
    uint32_t file_offset;   // first byte of the file copied
    uint32_t image_offset;  // where the bytes go in the program ROM image
    uint32_t length;        // bytes copied
    uint32_t byte_swap;     // nonzero: the file holds byte-swapped 16-bit words
};

enum : int { GAME_LIST_MAX = 8 };  // slots of every list in the game record

struct game_record {
    const char* short_name;                      // set name, for the start line
    const char* title;                           // full title, for the window
    uint32_t program_size;                       // program ROM image bytes
    rom_load_entry program_layout[GAME_LIST_MAX];  // ends at the first null name
    uint32_t sprite_size;                        // sprite ROM image bytes
    const char* sprite_pairs[GAME_LIST_MAX][2];  // interleaved pairs; ends at a null first name
    const char* s_rom;                           // fix layer ROM
    const char* m1_rom;                          // sound CPU ROM
    const char* v_roms[GAME_LIST_MAX];           // sample ROMs in address order; ends at null
    uint32_t fix_bank_type;                      // fix layer banking scheme, 0 none
    const struct bank_descriptor* bank_descriptor;  // null: the plain bank select
    uint32_t bank_register;                      // 0: the default register range
    uint32_t random_address_a;                   // cartridge random-number registers, 0 none
    uint32_t random_address_b;
    uint16_t random_seed;
};

// game_data.cpp (generated)
extern const game_record game_data;          // this game's record

// The regions that hold translatable ROM code, in the order of translated_checksums:
// the first program ROM, the second program ROM's window (bank 0) and the system ROM.
enum : int { CODE_REGION_P1 = 0, CODE_REGION_WINDOW = 1, CODE_REGION_SYSTEM = 2, CODE_REGION_COUNT = 3 };
constexpr uint32_t code_region_base[CODE_REGION_COUNT] = {0x000000, 0x200000, 0xC00000};
constexpr uint32_t CODE_REGION_SIZE = 0x100000;  // 68000 addresses in each

// entry_table.cpp (generated, with the routines of the units it lists)
extern const entry_point* const entry_table; // entry_count records, sorted by pc, unique, even
extern const uint64_t entry_count;           // 0: everything runs in the interpreter
// CRC-32 of the bytes each region's routines were translated from (code_region_checksum):
// a region whose loaded bytes differ runs in the interpreter.
extern const uint32_t translated_checksums[CODE_REGION_COUNT];

// main.cpp: main() hands argc, argv and the data above to run_game.
