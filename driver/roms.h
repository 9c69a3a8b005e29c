// The game record and the ROM set: the layout of the game's files, their loading,
// and the guard that keeps native code to the bytes it was translated from. The
// translator reads a set through the same loaders.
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

// ROM set loading (roms.cpp)
struct rom_set {
    uint8_t* program_rom;      // game_record program_size bytes, 68000 byte order
    uint8_t* system_rom;       // first 128 KB swapped into 68000 byte order
    uint64_t system_rom_size;
    uint8_t* system_fix;       // "sfix.sfix", at least 128 KB (a short file is zero-padded)
    uint64_t system_fix_size;
    uint8_t* system_sound;     // "sm1.sm1", at least 128 KB (likewise)
    uint64_t system_sound_size;
    uint8_t* zoom_rom;         // "000-lo.lo", at least 64 KB (likewise)
    uint64_t zoom_size;
    uint8_t* sprite_rom;       // game_record sprite_size bytes; freed after conversion
    uint8_t* s_rom;
    uint64_t s_size;
    uint8_t* m1_rom;
    uint64_t m1_size;
    uint8_t* v_roms[GAME_LIST_MAX];
    uint64_t v_sizes[GAME_LIST_MAX];
    int v_count;
};

uint8_t* load_file(const char* dir, const char* name, uint64_t* size);     // whole file, or null
void swap_bytes16(uint8_t* buffer, uint64_t count);                          // exchange the bytes of each 16-bit word
uint8_t* load_program_rom(const char* dir, const game_record* game);         // program ROM image, or null
uint8_t* load_sprite_roms(const char* dir, const game_record* game);         // interleaved sprite image, or null
int load_rom_set(const char* rom_path, const char* bios_path, const char* bios_file,
                 const game_record* game, rom_set* roms);                    // 0, or 1 after the messages

// ROM guard (guard.cpp): native code runs only over the bytes it was translated from.
uint32_t code_region_checksum(const uint8_t* program, uint64_t program_size, const uint8_t* system,
                              int region);  // CRC-32 of a region's bytes: image MB 0 or 1, or the 128 KB system ROM
int guard_entries(const rom_set& roms, const game_record* game, const char* bios_file,
                  const entry_point* entries, uint64_t count, const uint32_t* checksums,
                  const entry_point** in_use, uint64_t* in_use_count);
    // the entries of the regions whose loaded bytes match checksums (null: no check), a
    // "warning: " line for each region left out; 0, or 1 after an "error: " line
