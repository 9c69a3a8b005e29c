// The game record's form (the layout of the game's files and its cartridge
// hardware) and the ROM loading the translator shares with the driver: it reads a
// set through the same loaders and stamps the regions with the guard's checksum.
#pragma once
#include <cstdint>

#include "machine/native.h"  // entry_point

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

// game.cpp
extern const game_record gossduel_record;  // the game this program runs

// ROM set loading (roms.cpp): the pieces the translator uses too. A file is name in
// dir, or name itself when it is an absolute path (--bios /path/file); failures are
// reported on an "error: " line.
uint8_t* load_file(const char* dir, const char* name, uint64_t limit,
                   uint64_t* size);  // the whole file, or null; one of more than limit bytes is refused
uint8_t* load_file_start(const char* dir, const char* name, uint64_t count, uint64_t* file_size,
                         uint64_t* held);  // its first count bytes (all of a shorter file), or null
void swap_bytes16(uint8_t* buffer, uint64_t count);                          // exchange the bytes of each 16-bit word
uint8_t* load_program_rom(const char* dir, const game_record* game);         // program ROM image, or null

// ROM guard (guard.cpp): native code runs only over the bytes it was translated from.
uint32_t code_region_checksum(const uint8_t* program, uint64_t program_size, const uint8_t* system,
                              int region);  // CRC-32 of a region's bytes: image MB 0 or 1, or the 128 KB system ROM
