// demo/demo_files.cpp: the files of the demo ROM set and their sizes.
#include "demo/demo.h"

namespace demo {

// Sizes are exact byte counts that the tests compare with the built files; the last field is 1 for
// 68000 images, whose bytes are stored swapped within each word.
const rom_file game_files[] = {
    {"913-p1.p1", 0x100000, 1},  {"913-p2.sp2", 0x200000, 1}, {"913-c1.c1", 0x400000, 0},
    {"913-c2.c2", 0x400000, 0},  {"913-c3.c3", 0x400000, 0},  {"913-c4.c4", 0x400000, 0},
    {"913-c5.c5", 0x400000, 0},  {"913-c6.c6", 0x400000, 0},  {"913-s1.s1", 0x20000, 0},
    {"913-m1.m1", 0x20000, 0},   {"913-v1.v1", 0x100000, 0},  {"913-v2.v2", 0x100000, 0},
};
// Counted here because other files see only an unsized extern array.
const int game_file_count = sizeof game_files / sizeof game_files[0];

const rom_file system_files[] = {
    {"sp-s2.sp1", 0x20000, 1}, {"sfix.sfix", 0x20000, 0}, {"sm1.sm1", 0x20000, 0}, {"000-lo.lo", 0x20000, 0},
};
const int system_file_count = sizeof system_files / sizeof system_files[0];

} // namespace demo
