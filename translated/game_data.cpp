// Game data for gossduel in the translator's output form; written by hand until the translator
// generates it. No routines are translated yet: the entry table is empty (interpreter only).
#include "translated/translated.h"

const game_record game_data = {
    "gossduel",                                   // short_name
    "Gossamer Duel",                              // title
    0x300000,                                     // program_size
    {
        {"913-p1.p1", 0x000000, 0x000000, 0x100000, 1},
        {"913-p2.sp2", 0x000000, 0x100000, 0x200000, 1},
        {nullptr, 0, 0, 0, 0},
    },
    25165824,                                     // sprite_size
    {
        {"913-c1.c1", "913-c2.c2"},
        {"913-c3.c3", "913-c4.c4"},
        {"913-c5.c5", "913-c6.c6"},
        {nullptr, nullptr},
    },
    "913-s1.s1",                                  // s_rom
    "913-m1.m1",                                  // m1_rom
    {"913-v1.v1", "913-v2.v2", nullptr},          // v_roms
    0,                                            // fix_bank_type
    nullptr,                                      // bank_descriptor
    0,                                            // bank_register
    0,                                            // random_address_a
    0,                                            // random_address_b
    0,                                            // random_seed
};

const entry_point* const entry_table = nullptr;
const uint64_t entry_count = 0;
