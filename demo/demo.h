// The project's own demo ROM set: what the build produces and what a run of it shows.
// Tests include this to find the files and to judge screenshots; nothing here runs code.
#pragma once
#include <cstdint>

namespace demo {

// demo_files.cpp
struct rom_file { const char *name; uint32_t size; };
extern const rom_file game_files[];   // the game set, in loading order
extern const int game_file_count;
extern const rom_file system_files[]; // the system set
extern const int system_file_count;

// Timing of a run (frames counted from 0, as --frames and --screenshot count them).
constexpr int handover_vblank = 30;     // system ROM hands over at its 30th vblank (frame 29)
constexpr int first_cart_frame = 31;    // first whole frame drawn by the cartridge program
constexpr int palette_bank_period = 128;  // cartridge frames per palette bank
constexpr int raster_period_lines = 1;    // LSPC timer fires once per line

// Work-RAM markers (68000 addresses) and what their values mean.
constexpr uint32_t ram_boot_magic = 0x10FE00;   // long 'KVLN' once the system ROM has run
constexpr uint32_t ram_boot_count = 0x10FE04;   // word: system ROM starts, 1 in a run without watchdog reset
constexpr uint32_t ram_sys_vblanks = 0x10FE06;  // word: vblanks seen by the system ROM
constexpr uint32_t ram_sys_sound = 0x10FE08;    // byte: system sound ROM reply to command 0x3C (0xC3 = ok)
constexpr uint32_t ram_cart_frame = 0x100000;   // word: cartridge vblank count
constexpr uint32_t ram_status = 0x100010;       // 8 bytes: check results, 1 ok, 2 failed, 0 pending
constexpr int status_bank = 0, status_backup = 1, status_calendar = 2, status_sound = 3,
              status_timer = 4, status_boots = 5;

// Screen positions the tests look at (pixels of the 320x224 picture).
constexpr int status_block_x = 13 * 8 + 4;     // centre of the status block column
constexpr int status_row_y(int status) { return (18 + status) * 8 + 4; }

} // namespace demo
