// The game this program runs, as the translator writes it into the generated data
// and as the driver's tests lay out their synthetic ROM set.
#include "driver/roms.h"

// Its set name, title, ROM layout and cartridge hardware.
const game_record gossduel_record = {
    "gossduel",
    "Gossamer Duel",
    0x300000,
    {
        {"913-p1.p1", 0x000000, 0x000000, 0x100000, 1},
        {"913-p2.sp2", 0x000000, 0x100000, 0x200000, 1},
        {nullptr, 0, 0, 0, 0},
    },
    25165824,
    {
        {"913-c1.c1", "913-c2.c2"},
        {"913-c3.c3", "913-c4.c4"},
        {"913-c5.c5", "913-c6.c6"},
        {nullptr, nullptr},
    },
    "913-s1.s1",
    "913-m1.m1",
    {"913-v1.v1", "913-v2.v2", nullptr},
    0,
    nullptr,
    0,
    0,
    0,
    0,
};
