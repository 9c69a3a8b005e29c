// State and constants shared by the video sources and their tests; not for other folders.
#pragma once
#include <cstddef>
#include <cstdint>

#include "machine/machine.h"  // frame_start_cycle, the line timing, the interrupt lines
#include "video/video.h"

// lspc.cpp
struct lspc_state_record {
    uint16_t vram_address;   // bit 15 selects the upper region
    uint16_t vram_modulo;    // added to vram_address after each data write
    uint8_t anim_speed;      // high byte of the last mode write
    uint8_t anim_disable;    // bit 3 of the last mode write
    uint8_t anim_countdown;  // vblanks left before the next animation step
    uint8_t anim_counter;    // auto-animation counter, wraps at 256
    uint8_t timer_control;   // 0x10 irq enable, 0x20 load on low word, 0x40 load at vblank, 0x80 repeat
    uint32_t timer_reload;   // 0xFFFFFFFF stops the timer whenever it is loaded
    int64_t timer_deadline;  // cycle of the next expiry; INT64_MAX when stopped
};

extern uint16_t vram[65536];           // host-order words, reached only through the registers
extern lspc_state_record lspc_state;
extern uint16_t vram[65536];           // host-order words, reached only through the registers

// palette.cpp
extern uint16_t palette_ram[2][4096];  // two banks of colour words, host order
extern uint32_t palette_argb[2][4096]; // the same colours as 0xFFRRGGBB pixels
extern int palette_bank;               // current bank, 0 or 1
uint32_t palette_convert(uint16_t value);             // colour word to 0xFFRRGGBB

// gfx.cpp
extern uint8_t* sprite_tiles;          // 256 bytes per 16x16 tile, one colour index per byte
extern uint32_t sprite_tile_mask;      // tile slots - 1 (slots a power of two)
extern uint8_t* fix_tiles;             // game S ROM, 64 bytes per 8x8 tile
extern uint32_t fix_tile_count;
extern uint8_t* system_fix_tiles;      // 4,096 tiles of the system fix ROM
extern uint8_t zoom_table[65536];      // zoomY * 256 + line -> tile << 4 | row
extern int fix_source;                 // nonzero: system fix tiles; 0: game fix tiles
extern uint32_t fix_bank_type;         // 0 none, 1 or 2
extern int fix_banking;                // 1 when banking applies to the game fix tiles

// render.cpp
extern const uint8_t x_shrink_table[16][16]; // columns drawn for each horizontal shrink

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
