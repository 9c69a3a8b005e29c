// The line renderer: backdrop, then the 381 sprites in VRAM order with chains,
// vertical zoom, horizontal shrink, flips and auto-animation, then the fix
// layer on top. It reads the VRAM and palette as they stand at the line's start.
// This file holds the per-frame sprite lists, the tables and the plain pixel
// loops; render_avx2.cpp and render_avx512.cpp hold faster ones.
#include "video/render_internal.h"

#include <cstring>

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

constinit const column_selectors shrink_columns{};

alignas(64) uint32_t line_buffer[line_buffer_width];
sprite_geometry geometry[sprite_count];
uint16_t line_sprites[visible_lines][sprites_per_line];
uint8_t line_drawn_count[visible_lines];
alignas(64) uint16_t geometry_copy[geometry_words];
bool geometry_valid;
uint16_t zoom_lines[2 * 256 * 512];
int render_isa = render_isa_detect();

namespace {

// Per-line sprite counts while the lists are built: every sprite on a line
// counts, drawn or not, and the 97th and all later ones are not drawn.
struct line_counts {
    uint8_t on_line[visible_lines];
    bool touched;  // the last sprite lay on a visible line
};

bool every_line_full(const line_counts& counts)
{
    uint8_t least = sprites_per_line;
    for (uint8_t n : counts.on_line)
        least = n < least ? n : least;
    return least == sprites_per_line;
}

// Adds sprite s to the visible lines among raster lines first..last.
void add_to_lines(int s, int first, int last, bool drawn, line_counts& counts)
{
    if (first < raster_offset)
        first = raster_offset;
    if (last > raster_offset + visible_lines - 1)
        last = raster_offset + visible_lines - 1;
    int begin = first - raster_offset, end = last - raster_offset;
    if (begin > end)
        return;
    uint8_t* on_line = counts.on_line;
    if (drawn) {
        uint16_t* list = line_sprites[begin];
        for (int i = begin; i <= end; i++, list += sprites_per_line) {
            if (on_line[i] < sprites_per_line) {
                on_line[i]++;
                list[line_drawn_count[i]++] = uint16_t(s);
            }
        }
    } else {
        for (int i = begin; i <= end; i++)
            if (on_line[i] < sprites_per_line)
                on_line[i]++;
    }
    counts.touched = true;
}

}  // namespace

void build_line_lists()
{
    std::memcpy(geometry_copy, vram + vram_shrink_zoom, sizeof geometry_copy);
    geometry_valid = true;

    line_counts counts = {};
    std::memset(line_drawn_count, 0, sizeof line_drawn_count);
    int x = 0, y = 0, height = 0, zoom = 0, prev_shrink = 0;
    for (int s = 0; s < sprite_count; s++) {
        uint16_t shrink_zoom = vram[vram_shrink_zoom + s];
        uint16_t y_word = vram[vram_y_position + s];
        int shrink = (shrink_zoom >> 8) & 0xF;
        if (y_word & 0x40) {
            // A chained sprite follows its predecessor by that one's width and
            // takes its y, height and zoom from the head of the chain.
            x = (x + prev_shrink + 1) & 0x1FF;
        } else {
            y = 512 - (y_word >> 7);
            height = y_word & 0x3F;
            zoom = shrink_zoom & 0xFF;
            x = vram[vram_x_position + s] >> 7;
        }
        prev_shrink = shrink;
        geometry[s] = {int16_t(y), int16_t(x < screen_width ? x : x - 512),
                       uint32_t(((height > 32) * 256 + zoom) * 512), uint16_t(64 * s), uint8_t(shrink)};
        if (height == 0)
            continue;
        // 16 lines per tile of height (all 512 from 32 tiles up), wrapping at 512.
        bool drawn = x < screen_width || x > 496;
        int span = height < 32 ? height * 16 : 512;
        int first = y & 0x1FF;
        int last = first + span - 1;
        counts.touched = false;
        add_to_lines(s, first, last < 512 ? last : 511, drawn, counts);
        if (last >= 512)
            add_to_lines(s, 0, last - 512, drawn, counts);
        // Once every line has its 96, no later sprite can be drawn.
        if (counts.touched && every_line_full(counts))
            break;
    }
}

// Bank type 1: one bank for the whole line from the pairs at 0x7500/0x7580.
// A matching pair fills two entries, so the entry index runs ahead of the pair.
static int line_bank_type1(int r)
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

fix_line fix_line_setup(int t)
{
    fix_line f = {};
    f.r = t >> 3;
    f.pixel_row = t & 7;
    if (fix_source) {
        f.tiles = system_fix_tiles;
        f.limit = system_fix_tile_count;
    } else {
        f.tiles = fix_tiles;
        f.limit = fix_tile_count;
        if (fix_banking)
            f.banking = fix_bank_type;
    }
    if (f.banking == 1)
        f.line_offset = uint32_t(line_bank_type1(f.r) ^ 3) * 4096;
    return f;
}

namespace {

// Line d of a sprite: the lower half (d 256-511) mirrors the upper, showing
// tiles 31-16; a tall sprite (more than 32 tiles) shrunken by zoomY repeats
// its picture every 2 * (zoomY + 1) lines, forward then mirrored.
uint16_t zoom_line(int zoom, bool tall, int d)
{
    int invert = d >> 8;
    int z = invert ? 255 - (d & 0xFF) : d & 0xFF;
    if (tall) {
        int p = 2 * (zoom + 1);
        z %= p;
        if (z > zoom) {
            z = p - 1 - z;
            invert ^= 1;
        }
    }
    int v = zoom_table[zoom * 256 + z];
    int n = v >> 4, tile_row = v & 15;
    if (invert) {
        n = 31 - n;
        tile_row = 15 - tile_row;
    }
    return uint16_t(n << 4 | tile_row);
}

// Writes colour p over *out unless p is 0 (transparent), without a branch:
// graphics mix opaque and clear pixels too unpredictably for one.
inline void put_pixel(uint32_t* out, uint8_t p, const uint32_t* colours)
{
    uint32_t keep = uint32_t(p != 0) - 1u;  // all ones when transparent
    *out = (colours[p] & ~keep) | (*out & keep);
}

struct plain_kernel {
    static void fill(uint32_t backdrop)
    {
        for (uint32_t& pixel : line_buffer)
            pixel = backdrop;
    }
    static bool geometry_changed()
    {
        return std::memcmp(geometry_copy, vram + vram_shrink_zoom, sizeof geometry_copy) != 0;
    }
    static void sprite(uint32_t* screen, const sprite_row& sr)
    {
        for (int k = 0; k < sr.width; k++)
            put_pixel(screen + sr.x + k, sr.src[sr.sel[k]], sr.colours);
    }
    static void fix(uint32_t* out, const uint8_t* src, const uint32_t* colours)
    {
        for (int k = 0; k < 8; k++)
            put_pixel(out + k, src[k], colours);
    }
    static void copy(uint32_t* row, const uint32_t* screen)
    {
        std::memcpy(row, screen, screen_width * sizeof *row);
    }
};

}  // namespace

int render_isa_detect()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl"))
        return render_isa_avx512;
    if (__builtin_cpu_supports("avx2"))
        return render_isa_avx2;
    return render_isa_plain;
}

void render_zoom_changed()
{
    for (int tall = 0; tall < 2; tall++)
        for (int zoom = 0; zoom < 256; zoom++)
            for (int d = 0; d < 512; d++)
                zoom_lines[(tall * 256 + zoom) * 512 + d] = zoom_line(zoom, tall, d);
    geometry_valid = false;
}

void render_line(int line, uint32_t* row)
{
    if (line < 0 || line >= visible_lines)
        return;
    if (render_isa == render_isa_avx512)
        render_line_avx512(line, row);
    else if (render_isa == render_isa_avx2)
        render_line_avx2(line, row);
    else
        render_line_with<plain_kernel>(line, row);
}
