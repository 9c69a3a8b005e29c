// The line renderer: backdrop, then the 381 sprites in VRAM order with chains,
// vertical zoom, horizontal shrink, flips and auto-animation, then the fix
// layer on top. It reads the VRAM and palette as they stand at the line's start.
#include "video/video.h"

#include "video/video_internal.h"

// Which of a tile row's 16 columns each horizontal shrink draws; row s has s + 1 ones.
const uint8_t x_shrink_table[16][16] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
    {0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
    {0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0},
    {0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 0},
    {0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0},
    {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0},
    {1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0},
    {1, 0, 1, 1, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0},
    {1, 0, 1, 1, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 1},
    {1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1},
    {1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
};

namespace {

constexpr int screen_width = 320;
constexpr int raster_offset = 16;     // visible line 0 is raster line 16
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

// The shrink table turned into the source columns drawn, in screen order, for
// each shrink and horizontal flip, so drawing loops over drawn pixels only.
struct column_lists {
    uint8_t cols[16][2][16];
    constexpr column_lists() : cols()
    {
        for (int s = 0; s < 16; s++) {
            int n = 0;
            for (int k = 0; k < 16; k++) {
                if (x_shrink_table[s][k]) {
                    cols[s][0][n] = uint8_t(k);
                    cols[s][1][n] = uint8_t(15 - k);
                    n++;
                }
            }
        }
    }
};
constexpr column_lists shrink_columns{};

// One sprite's tile row at x, with shrink and flip; wraps at 512 and clips at 320.
inline void draw_sprite_row(uint32_t* row, int x, const uint8_t* src, const uint32_t* colours,
                            int shrink, int flip)
{
    int width = shrink + 1;
    if (x + width <= screen_width) {
        uint32_t* out = row + x;
        if (shrink == 15) {
            if (!flip) {
                for (int i = 0; i < 16; i++)
                    if (uint8_t p = src[i])
                        out[i] = colours[p];
            } else {
                for (int i = 0; i < 16; i++)
                    if (uint8_t p = src[15 - i])
                        out[i] = colours[p];
            }
            return;
        }
        const uint8_t* cols = shrink_columns.cols[shrink][flip];
        for (int i = 0; i < width; i++)
            if (uint8_t p = src[cols[i]])
                out[i] = colours[p];
        return;
    }
    const uint8_t* cols = shrink_columns.cols[shrink][flip];
    for (int i = 0; i < width; i++) {
        uint8_t p = src[cols[i]];
        if (p && x < screen_width)
            row[x] = colours[p];
        x = (x + 1) & 0x1FF;
    }
}

void sprite_pass(int t, uint32_t* row, const uint32_t* palette)
{
    int x = 0, y = 0, height = 0, zoom = 0, prev_shrink = 0, on_line = 0;
    uint8_t anim = lspc_state.anim_counter;
    for (int s = 0; s < sprite_count; s++) {
        uint16_t shrink_zoom = vram[vram_shrink_zoom + s];
        uint16_t y_word = vram[vram_y_position + s];
        int shrink = (shrink_zoom >> 8) & 0xF;
        if (y_word & 0x40) {
            // A chained sprite follows its predecessor by that one's width.
            x = (x + prev_shrink + 1) & 0x1FF;
        } else {
            y = 512 - (y_word >> 7);
            height = y_word & 0x3F;
            zoom = shrink_zoom & 0xFF;
            x = vram[vram_x_position + s] >> 7;
        }
        prev_shrink = shrink;
        if (height == 0)
            continue;

        // d is the line within the sprite's 512; the sprite covers the first
        // 16 per tile of height (all of them from 32 tiles up), wrapping at 512.
        int d = (t - y) & 0x1FF;
        int span = height < 32 ? height * 16 : 512;
        if (d >= span)
            continue;
        if (++on_line > sprites_per_line)
            return;
        if (x >= screen_width && x <= 496)
            continue;

        // The lower half of the 512 lines mirrors the upper half.
        int invert = d >> 8;
        int z = invert ? 255 - (d & 0xFF) : d & 0xFF;
        if (height > 32) {
            // A shrunken tall sprite repeats its picture every p lines, forward then mirrored.
            int p = 2 * (zoom + 1);
            z %= p;
            if (z > zoom) {
                z = p - 1 - z;
                invert ^= 1;
            }
        }
        uint8_t v = zoom_table[zoom * 256 + z];
        int n = v >> 4, tile_row = v & 15;
        if (invert) {
            n = 31 - n;
            tile_row = 15 - tile_row;
        }
        uint16_t w = vram[64 * s + 2 * n];
        uint16_t a = vram[64 * s + 2 * n + 1];
        uint32_t tile = w | uint32_t((a >> 4) & 0xF) << 16;
        if (a & 8)
            tile = (tile & ~7u) | (anim & 7);
        else if (a & 4)
            tile = (tile & ~3u) | (anim & 3);
        if (a & 2)
            tile_row = 15 - tile_row;  // the vertical flip applies after the zoom table
        tile &= sprite_tile_mask;
        const uint8_t* src = sprite_tiles + size_t(tile) * sprite_tile_bytes + tile_row * 16;
        draw_sprite_row(row, x, src, palette + (a >> 8) * 16, shrink, a & 1);
    }
}

// Bank type 1: one bank for the whole line from the pairs at 0x7500/0x7580.
// A matching pair fills two entries, so the entry index runs ahead of the pair.
int line_bank_type1(int r)
{
    uint8_t table[32] = {};
    int bank = 0, j = 0;
    for (int k = 0; j <= 31; k++) {
        uint16_t p = vram[vram_fix_banks + 2 * k];
        uint16_t q = vram[vram_fix_bank_q + 2 * k];
        if (p == 0x0200 && (q >> 8) == 0xFF) {
            bank = q & 3;
            table[j++] = uint8_t(bank);
        }
        if (j <= 31)
            table[j] = uint8_t(bank);
        j++;
    }
    return table[(r - 2) & 31];
}

void fix_pass(int t, uint32_t* row, const uint32_t* palette)
{
    int r = t >> 3;
    int pixel_row = t & 7;
    const uint8_t* tiles;
    uint32_t limit;
    uint32_t banking = 0;
    if (fix_source) {
        tiles = system_fix_tiles;
        limit = system_fix_tile_count;
    } else {
        tiles = fix_tiles;
        limit = fix_tile_count;
        if (fix_banking)
            banking = fix_bank_type;
    }
    if (!tiles)
        return;

    uint32_t line_offset = 0;
    if (banking == 1)
        line_offset = uint32_t(line_bank_type1(r) ^ 3) * 4096;
    const uint16_t* map = vram + vram_fix_map + r;
    for (int c = 0; c < fix_columns; c++) {
        uint16_t m = map[32 * c];
        uint32_t code = (m & 0xFFFu) + line_offset;
        if (banking == 2) {
            // Each word holds the banks of six columns, the leftmost in bits 11-10.
            uint16_t w = vram[vram_fix_banks + 32 * (c / 6) + ((r - 1) & 31)];
            code += uint32_t(((w >> (2 * (5 - c % 6))) & 3) ^ 3) * 4096;
        }
        if (code >= limit)
            continue;
        const uint8_t* src = tiles + size_t(code) * fix_tile_bytes + pixel_row * 8;
        const uint32_t* colours = palette + (m >> 12) * 16;
        uint32_t* out = row + 8 * c;
        for (int i = 0; i < 8; i++)
            if (uint8_t p = src[i])
                out[i] = colours[p];
    }
}

}  // namespace

void render_line(int line, uint32_t* row)
{
    const uint32_t* palette = palette_argb[palette_bank];
    uint32_t backdrop = palette[backdrop_colour];
    for (int i = 0; i < screen_width; i++)
        row[i] = backdrop;
    int t = line + raster_offset;
    if (sprite_tiles)
        sprite_pass(t, row, palette);
    fix_pass(t, row, palette);
}
