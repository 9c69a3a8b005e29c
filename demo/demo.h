// The project's own demo ROM set: what the build produces and what a run of it shows.
// Tests include this to find the files and to judge screenshots; nothing here runs the machine.
#pragma once
#include <cstdint>

namespace demo {

// demo_files.cpp: the files the build writes into <build>/roms
struct rom_file { const char *name; uint32_t size; int byte_swapped; };
extern const rom_file game_files[];
extern const int game_file_count;
extern const rom_file system_files[];
extern const int system_file_count;

// font.cpp: the fix-layer font (characters 0x20-0x5F; 0x60-0x7E show as upper case)
constexpr int fix_solid_tile = 0x7F;        // a fully set 8x8 block, colour 1
extern const uint8_t font_rows[64][7];      // 5x7 glyphs, bit 4 the leftmost column
constexpr int system_fix_body = 3;          // sfix.sfix draws glyphs in colour 3, 913-s1.s1 in 1
int fix_glyph_pixel(int code, int x, int y, int body = 1);  // colour index of a fix tile pixel

// art.cpp: sprite tiles, palettes, raster colours, zoom table
constexpr uint32_t tile_solid = 1, tile_ball_top = 2, tile_ball_bottom = 3, tile_stripes = 4,
                   tile_ship = 5, tile_checker = 6, tile_anim_base = 8,
                   tile_wrap_h = 0x10001,   // left half colour 1, right half colour 2
                   tile_wrap_v = 0x20002;   // solid colour 3; lies in the third C ROM pair
int sprite_tile_pixel(uint32_t tile, int x, int y);  // colour index 0-15
constexpr int pal_text_white = 1, pal_text_green = 2, pal_text_grey = 3, pal_text_red = 4,
              pal_text_yellow = 5, pal_ship = 17, pal_ball = 20, pal_strip = 21, pal_anim = 22,
              pal_wrap = 23;
constexpr int palette_count = 32;           // palettes the program loads into each bank
uint16_t palette_word(int bank, int index); // initial colour word of palette entry index (< 512)
uint16_t raster_colour(int line);           // backdrop colour word of visible line 0-223
uint8_t zoom_entry(int zoom, int n);        // 000-lo.lo byte zoom * 256 + n
uint32_t palette_argb(uint16_t word);       // a colour word as the screen shows it, 0xFFRRGGBB

// Timing of a run, in frames counted from 0 as --frames and --screenshot count them.
constexpr int handover_frame = 29;     // the system ROM hands over after this frame's vblank
constexpr int first_cart_frame = 31;   // first frame the cartridge program draws whole
constexpr int cart_frame_offset = 30;  // a screenshot of frame G shows cartridge frame F = G - 30
constexpr int palette_bank_frames = 128;  // cartridge frames per palette bank (bank = F >> 7 & 1)
constexpr int raster_first_table_line = 38;  // raster table index of visible line 0

// Work-RAM markers (68000 addresses) and their values.
constexpr uint32_t ram_boot_magic = 0x10FE00;  // long 'KVLN' once the system ROM has started
constexpr uint32_t ram_boot_count = 0x10FE04;  // word: system ROM starts; 1 unless the watchdog fired
constexpr uint32_t ram_sys_vblanks = 0x10FE06; // word: vblanks seen by the system ROM
constexpr uint32_t ram_sys_sound = 0x10FE08;   // byte: system sound ROM's reply to 0x3C (0xC3 = ok)
constexpr uint32_t ram_cart_frame = 0x100000;  // word: cartridge vblank count F
constexpr uint32_t ram_status = 0x100010;      // 6 bytes, one per check: 0 pending, 1 ok, 2 failed
constexpr int status_bank = 0, status_backup = 1, status_calendar = 2, status_sound = 3,
              status_timer = 4, status_boots = 5, status_count = 6;

// Where the cartridge screen shows things (pixels of the 320x224 picture; fix cells are 8x8).
constexpr int status_block_x = 8 * 8 + 4;              // centre of the status block column
constexpr int status_block_y(int status) { return (18 + status) * 8 + 4; }
constexpr int p1_block_x(int bit) { return (4 + bit) * 8 + 4; }   // bit 0 up .. 7 D
constexpr int p2_block_x(int bit) { return (17 + bit) * 8 + 4; }
constexpr int input_block_y = 3 * 8 + 4;
constexpr int system_block_x(int k) { return (4 + 4 * k) * 8 + 4; } // P1 start, P2 start, P1 select,
constexpr int system_block_y = 5 * 8 + 4;                            // P2 select, coin 1, coin 2, service, test
constexpr int raster_probe_x = 316;                    // column kept free of text and still sprites

} // namespace demo
