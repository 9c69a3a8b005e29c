// Constants and outside state shared by the video sources; not for other folders.
#pragma once
#include <cstddef>
#include <cstdint>

#include "machine/machine.h"  // frame_start_cycle, the line timing, the interrupt lines

constexpr int64_t timer_stopped = INT64_MAX;
constexpr uint32_t timer_off_reload = 0xFFFFFFFFu;

// timer_control bits, kept in place from the mode write
constexpr uint8_t timer_irq_enable = 0x10;
constexpr uint8_t timer_load_on_write = 0x20;
constexpr uint8_t timer_load_at_vblank = 0x40;
constexpr uint8_t timer_repeat = 0x80;

// Tile sizes: in the ROMs, and converted to one byte per pixel
constexpr int sprite_tile_rows = 16;
constexpr int fix_tile_rows = 8;
constexpr size_t sprite_tile_rom_bytes = 128;
constexpr size_t sprite_tile_bytes = 256;
constexpr size_t fix_tile_rom_bytes = 32;
constexpr size_t fix_tile_bytes = 64;
constexpr uint32_t system_fix_tile_count = 4096;
// An S ROM larger than this needs the fix bank words
constexpr size_t fix_unbanked_size = 0x20000;

// render.cpp: the pixel loops come plain, with AVX2 and with AVX-512; the
// best the CPU has is chosen at start, and tests may choose a lesser one.
enum : int { render_isa_plain = 0, render_isa_avx2 = 1, render_isa_avx512 = 2 };
extern int render_isa;
int render_isa_detect();     // the best pixel loops this CPU runs
void render_zoom_changed();  // rebuild the renderer's tables from zoom_table (video_init calls it)
