// Shared by the renderer's sources: render.cpp, and render_avx2.cpp and
// render_avx512.cpp, whose pixel loops are compiled for those instruction
// sets and run only where the CPU has them. Not for other folders. The
// functions here have internal linkage, so each source gets its own copy
// compiled for its own instruction set.
#pragma once
#include <cstddef>
#include <cstdint>

#include "video/video.h"
#include "video/video_internal.h"

constexpr int screen_width = FRAME_WIDTH;
constexpr int visible_lines = FRAME_HEIGHT;
constexpr int raster_offset = -FIRST_LINE;  // visible line 0 is raster line 16
constexpr int sprite_count = 381;
constexpr int sprites_per_line = 96;
constexpr int backdrop_colour = 4095;
constexpr int fix_columns = 40;

// VRAM layout read by the renderer
constexpr uint32_t vram_shrink_zoom = 0x8000;
constexpr uint32_t vram_y_position = 0x8200;
constexpr uint32_t vram_x_position = 0x8400;
constexpr uint32_t vram_fix_map = 0x7000;
constexpr uint32_t vram_fix_banks = 0x7500;
constexpr uint32_t vram_fix_bank_q = 0x7580;

// Each line is drawn into a padded buffer: 16 pixels left of x 0 take the
// part of a sprite at X 497-511 that lies left of the screen, 16 right of
// x 319 the part that runs past the right edge, so every sprite row is drawn
// as 16 pixels without clipping.
constexpr int line_pad = 16;
constexpr int line_buffer_width = line_pad + FRAME_WIDTH + line_pad;
alignas(64) extern uint32_t line_buffer[line_buffer_width];

// The shrink table turned into the source columns drawn, in screen order, for
// each shrink and horizontal flip; entries past the drawn width pick
// transparent (0x80), so a shrunken row is drawn as 16 pixels too.
struct column_selectors {
    alignas(16) uint8_t sel[16][2][16];
    constexpr column_selectors() : sel()
    {
        for (int s = 0; s < 16; s++) {
            int n = 0;
            for (int k = 0; k < 16; k++) {
                if (x_shrink_table[s][k]) {
                    sel[s][0][n] = uint8_t(k);
                    sel[s][1][n] = uint8_t(15 - k);
                    n++;
                }
            }
            for (; n < 16; n++)
                sel[s][0][n] = sel[s][1][n] = 0x80;
        }
    }
};
extern const column_selectors shrink_columns;  // render.cpp

// Sprite geometry depends only on the shrink/zoom, y and x words, which games
// rarely change mid-frame. The chains are resolved and each line's list of
// sprites (the first 96 on it, less those at X 320-496) built once, and built
// again whenever those words differ from the copy taken at the last build.
struct sprite_geometry {
    int16_t y;          // 512 - y: 1 to 512
    int16_t buffer_x;   // x in the padded line buffer: X 497-511 start in the left pad
    uint32_t zoom_row;  // this sprite's row of zoom_lines
    uint16_t tiles;     // its tile words: 64 * sprite number
    uint8_t shrink;     // its own horizontal shrink
};

constexpr uint32_t geometry_words = vram_x_position + 0x180 - vram_shrink_zoom;  // 0x8000-0x857F

extern sprite_geometry geometry[sprite_count];
extern uint16_t line_sprites[visible_lines][sprites_per_line];
extern uint8_t line_drawn_count[visible_lines];
alignas(64) extern uint16_t geometry_copy[geometry_words];
extern bool geometry_valid;

// For each zoomY, short (up to 32 tiles) or tall, and line d of the sprite's
// 512: the tile (bits 8-4) and tile row (bits 3-0) drawn, before the tile's
// own vertical flip. Built from zoom_table whenever that is loaded.
extern uint16_t zoom_lines[2 * 256 * 512];

void build_line_lists();  // resolve the chains and list each line's sprites

// What one sprite draws on one line: 16 pixels at x (in the padded buffer),
// source bytes src[sel[k]], the first width of them drawn.
struct sprite_row {
    const uint8_t* src;
    const uint32_t* colours;
    const uint8_t* sel;
    int x;
    int width;
};

// Auto-animation replaces the low 3 (attribute bit 3) or 2 (bit 2) bits of
// the tile number; indexed by attribute bits 3-2, the bits kept.
constexpr uint32_t anim_keep[4] = {~0u, ~3u, ~7u, ~7u};

[[gnu::always_inline]] static inline sprite_row row_of_sprite(int s, int t, uint32_t anim, const uint32_t* palette)
{
    const sprite_geometry& g = geometry[s];
    uint32_t v = zoom_lines[g.zoom_row + ((t - g.y) & 0x1FF)];
    const uint16_t* words = vram + g.tiles + 2 * (v >> 4);
    uint32_t a = words[1];
    uint32_t keep = anim_keep[(a >> 2) & 3];
    uint32_t tile = (((words[0] | (a & 0xF0) << 12) & keep) | (anim & ~keep)) & sprite_tile_mask;
    uint32_t tile_row = (v & 15) ^ ((a >> 1) & 1) * 15;  // 15 - row: the vertical flip
    return {sprite_tiles + size_t(tile) * sprite_tile_bytes + tile_row * 16, palette + (a >> 8) * 16,
            shrink_columns.sel[g.shrink][a & 1], g.buffer_x, g.shrink + 1};
}

// The fix layer's source and banking for one line.
struct fix_line {
    const uint8_t* tiles;  // null: nothing to draw
    uint32_t limit;
    uint32_t banking;      // 0 none, 1 or 2
    uint32_t line_offset;  // bank type 1: the line's bank as a code offset
    int r;                 // map row
    int pixel_row;
};

fix_line fix_line_setup(int t);

// Bank type 2: each word at 0x7500 + 32 * (c / 6) + row holds the banks of six
// columns, the leftmost in bits 11-10; per column, the word's offset and shift.
struct bank_word_places {
    uint8_t offset[40];
    uint8_t shift[40];
    constexpr bank_word_places() : offset(), shift()
    {
        for (int c = 0; c < 40; c++) {
            offset[c] = uint8_t(32 * (c / 6));
            shift[c] = uint8_t(2 * (5 - c % 6));
        }
    }
};
constexpr bank_word_places bank_places{};

// The tile row of column c, or null when its code is at or past the limit.
[[gnu::always_inline]] static inline const uint8_t* fix_cell(const fix_line& f, int c, uint16_t m)
{
    uint32_t code = (m & 0xFFFu) + f.line_offset;
    if (f.banking == 2) {
        uint32_t w = vram[vram_fix_banks + bank_places.offset[c] + ((f.r - 1) & 31)];
        code += (((w >> bank_places.shift[c]) & 3) ^ 3) * 4096;
    }
    if (code >= f.limit)
        return nullptr;
    return f.tiles + size_t(code) * fix_tile_bytes + f.pixel_row * 8;
}

// One line with the pixel loops of Kernel: fill(backdrop), geometry_changed(),
// sprite(screen, row), fix(out, src, colours) and copy(row, screen).
template <class Kernel>
[[gnu::always_inline]] static inline void render_line_with(int line, uint32_t* row)
{
    const uint32_t* palette = palette_argb[palette_bank];
    Kernel::fill(palette[backdrop_colour]);
    uint32_t* screen = line_buffer + line_pad;
    int t = line + raster_offset;

    if (sprite_tiles) {
        if (!geometry_valid || Kernel::geometry_changed())
            build_line_lists();
        uint32_t anim = lspc_state.anim_counter;
        const uint16_t* list = line_sprites[line];
        for (int i = 0, count = line_drawn_count[line]; i < count; i++)
            Kernel::sprite(screen, row_of_sprite(list[i], t, anim, palette));
    }

    fix_line f = fix_line_setup(t);
    if (f.tiles) {
        for (int c = 0; c < fix_columns; c++) {
            uint16_t m = vram[vram_fix_map + 32 * c + f.r];
            if (const uint8_t* src = fix_cell(f, c, m))
                Kernel::fix(screen + 8 * c, src, palette + (m >> 12) * 16);
        }
    }
    Kernel::copy(row, screen);
}

void render_line_avx2(int line, uint32_t* row);    // render_avx2.cpp
void render_line_avx512(int line, uint32_t* row);  // render_avx512.cpp
