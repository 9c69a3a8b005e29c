// The LSPC video chip: its registers, timer and vblank, the palette with its
// colour cache, the converted graphics ROMs and the line renderer. The state
// they share is in video_internal.h.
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
void lspc_reset();                                 // clear VRAM and registers, stop the timer
uint16_t lspc_read(uint32_t address);              // word read at 0x3C0000-0x3DFFFF
void lspc_write(uint32_t address, uint16_t value); // word write (byte writes arrive doubled)
int64_t lspc_timer_deadline();                     // next timer expiry, INT64_MAX when stopped
void lspc_timer_fire();                            // expire the timer; the scheduler calls it at the deadline
void lspc_vblank();                                // level 1, auto-animation, timer load at vblank

// palette.cpp
uint16_t palette_read(uint32_t address);              // word at 0x400000-0x7FFFFF, current bank
void palette_write(uint32_t address, uint16_t value); // store the word and its converted pixel
void palette_set_bank(int value);                     // bank = value & 1

// gfx.cpp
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
void render_line(int line, uint32_t* row);   // draw visible line 0-223 into its 320 pixels
