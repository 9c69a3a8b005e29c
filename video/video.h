// The LSPC video chip: its registers, timer and vblank, the palette with its
// colour cache, the converted graphics ROMs and the line renderer.
//
// Contents:
//   lspc.cpp     VRAM, LSPC register file, timer, vblank, interrupt acknowledge
//   palette.cpp  palette RAM, colour cache, palette bank
//   gfx.cpp      graphics ROM conversion, zoom table, fix source
//   render.cpp   the line renderer (its pixel loops also come compiled for
//                AVX2 and AVX-512 in render_avx2.cpp and render_avx512.cpp)
#pragma once
#include <cstddef>
#include <cstdint>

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

void lspc_reset();                                 // clear VRAM and registers, stop the timer
uint16_t lspc_read(uint32_t address);              // word read at 0x3C0000-0x3DFFFF
void lspc_write(uint32_t address, uint16_t value); // word write (byte writes arrive doubled)
int64_t lspc_timer_deadline();                     // next timer expiry, INT64_MAX when stopped
void lspc_timer_fire();                            // expire the timer; the scheduler calls it at the deadline
void lspc_vblank();                                // level 1, auto-animation, timer load at vblank

// palette.cpp
extern uint16_t palette_ram[2][4096];  // two banks of colour words, host order
extern uint32_t palette_argb[2][4096]; // the same colours as 0xFFRRGGBB pixels
extern int palette_bank;               // current bank, 0 or 1

uint16_t palette_read(uint32_t address);              // word at 0x400000-0x7FFFFF, current bank
void palette_write(uint32_t address, uint16_t value); // store the word and its converted pixel
void palette_set_bank(int value);                     // bank = value & 1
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

// Converts the images (which stay the caller's) and primes the colour cache.
// Short system fix or zoom images are converted as far as they go, the rest
// left blank. Returns 0, or -1 after an "error: " line if memory ran out.
int video_init(const uint8_t* sprite_image, size_t sprite_size,
               const uint8_t* s_rom, size_t s_size,
               const uint8_t* system_fix_rom, size_t system_fix_size,
               const uint8_t* zoom_rom, size_t zoom_size,
               uint32_t bank_type);
void video_select_fix(int value);      // fix_source = value
void video_free();                     // release the converted tiles; safe to repeat

// render.cpp
extern const uint8_t x_shrink_table[16][16]; // columns drawn for each horizontal shrink
void render_line(int line, uint32_t* row);   // draw visible line 0-223 into its 320 pixels
