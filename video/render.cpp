// The line renderer: backdrop, then the 381 sprites in VRAM order with chains,
// vertical zoom, horizontal shrink, flips and auto-animation, then the fix
// layer on top. It reads the VRAM and palette as they stand at the line's start.
#include "video/video.h"

#include <immintrin.h>

#include <cstring>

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
alignas(32) uint32_t line_buffer[line_pad + FRAME_WIDTH + line_pad];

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
constexpr column_selectors shrink_columns{};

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

// For each zoomY, short (up to 32 tiles) or tall, and line d of the sprite's
// 512: the tile (bits 8-4) and tile row (bits 3-0) drawn, before the tile's
// own vertical flip. Built from zoom_table whenever that is loaded.
uint16_t zoom_lines[2 * 256 * 512];

constexpr uint32_t geometry_words = vram_x_position + 0x180 - vram_shrink_zoom;  // 0x8000-0x857F

sprite_geometry geometry[sprite_count];
uint16_t line_sprites[visible_lines][sprites_per_line];
uint8_t line_drawn_count[visible_lines];
alignas(32) uint16_t geometry_copy[geometry_words];
bool geometry_valid;

// Adds sprite s to the visible lines among raster lines first..last.
void add_to_lines(int s, int first, int last, bool drawn, uint8_t* on_line)
{
    if (first < raster_offset)
        first = raster_offset;
    if (last > raster_offset + visible_lines - 1)
        last = raster_offset + visible_lines - 1;
    int begin = first - raster_offset, end = last - raster_offset;
    // The 97th sprite on a line and all later ones are not drawn; every
    // sprite on the line counts, drawn or not.
    if (!drawn) {
        for (int i = begin; i <= end; i++)
            if (on_line[i] < sprites_per_line)
                on_line[i]++;
        return;
    }
    uint16_t* list = line_sprites[begin];
    for (int i = begin; i <= end; i++, list += sprites_per_line) {
        if (on_line[i] < sprites_per_line) {
            on_line[i]++;
            list[line_drawn_count[i]++] = uint16_t(s);
        }
    }
}

void build_line_lists()
{
    std::memcpy(geometry_copy, vram + vram_shrink_zoom, sizeof geometry_copy);
    geometry_valid = true;

    uint8_t on_line[visible_lines] = {};  // every sprite on the line counts, drawn or not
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
        add_to_lines(s, first, last < 512 ? last : 511, drawn, on_line);
        if (last >= 512)
            add_to_lines(s, 0, last - 512, drawn, on_line);
    }
}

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

[[gnu::always_inline]] inline sprite_row row_of_sprite(int s, int t, uint32_t anim, const uint32_t* palette)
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

// The fix layer's source and banking for one line.
struct fix_line {
    const uint8_t* tiles;  // null: nothing to draw
    uint32_t limit;
    uint32_t banking;      // 0 none, 1 or 2
    uint32_t line_offset;  // bank type 1: the line's bank as a code offset
    int r;                 // map row
    int pixel_row;
};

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
[[gnu::always_inline]] inline const uint8_t* fix_cell(const fix_line& f, int c, uint16_t m)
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

// Writes colour p over *out unless p is 0 (transparent), without a branch:
// graphics mix opaque and clear pixels too unpredictably for one.
[[gnu::always_inline]] inline void put_pixel(uint32_t* out, uint8_t p, const uint32_t* colours)
{
    uint32_t keep = uint32_t(p != 0) - 1u;  // all ones when transparent
    *out = (colours[p] & ~keep) | (*out & keep);
}

void render_line_plain(int line, uint32_t* row)
{
    const uint32_t* palette = palette_argb[palette_bank];
    uint32_t backdrop = palette[backdrop_colour];
    for (uint32_t& pixel : line_buffer)
        pixel = backdrop;
    uint32_t* screen = line_buffer + line_pad;
    int t = line + raster_offset;

    if (sprite_tiles) {
        if (!geometry_valid || std::memcmp(geometry_copy, vram + vram_shrink_zoom, sizeof geometry_copy) != 0)
            build_line_lists();
        uint32_t anim = lspc_state.anim_counter;
        for (int i = 0, count = line_drawn_count[line]; i < count; i++) {
            sprite_row sr = row_of_sprite(line_sprites[line][i], t, anim, palette);
            for (int k = 0; k < sr.width; k++)
                put_pixel(screen + sr.x + k, sr.src[sr.sel[k]], sr.colours);
        }
    }

    fix_line f = fix_line_setup(t);
    if (f.tiles) {
        for (int c = 0; c < fix_columns; c++) {
            uint16_t m = vram[vram_fix_map + 32 * c + f.r];
            if (const uint8_t* src = fix_cell(f, c, m))
                for (int k = 0; k < 8; k++)
                    put_pixel(screen + 8 * c + k, src[k], palette + (m >> 12) * 16);
        }
    }
    std::memcpy(row, screen, screen_width * sizeof *row);
}

// Eight pixels: indices in the low 8 bytes of index8, the 16 colours in low (0-7) and high (8-15).
[[gnu::target("avx2"), gnu::always_inline]] inline void put8(uint32_t* out, __m128i index8, __m256i low,
                                                              __m256i high)
{
    __m256i index = _mm256_cvtepu8_epi32(index8);
    __m256 from_low = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(low, index));
    __m256 from_high = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(high, index));
    __m256 bit3 = _mm256_castsi256_ps(_mm256_slli_epi32(index, 28));  // sign bit = index bit 3
    __m256i colour = _mm256_castps_si256(_mm256_blendv_ps(from_low, from_high, bit3));
    __m256i clear = _mm256_cmpeq_epi32(index, _mm256_setzero_si256());
    __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_blendv_epi8(colour, old, clear));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i load_colours(const uint32_t* colours)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colours));
}

[[gnu::target("avx2")]] bool geometry_changed_avx2()
{
    if (!geometry_valid)
        return true;
    const __m256i* a = reinterpret_cast<const __m256i*>(vram + vram_shrink_zoom);
    const __m256i* b = reinterpret_cast<const __m256i*>(geometry_copy);
    __m256i diff = _mm256_setzero_si256();
    for (size_t i = 0; i < sizeof geometry_copy / 32; i++)
        diff = _mm256_or_si256(diff, _mm256_xor_si256(_mm256_loadu_si256(a + i), _mm256_load_si256(b + i)));
    return !_mm256_testz_si256(diff, diff);
}

[[gnu::target("avx2")]] void render_line_avx2(int line, uint32_t* row)
{
    const uint32_t* palette = palette_argb[palette_bank];
    __m256i backdrop = _mm256_set1_epi32(int(palette[backdrop_colour]));
    for (size_t i = 0; i < sizeof line_buffer / 32; i++)
        _mm256_store_si256(reinterpret_cast<__m256i*>(line_buffer) + i, backdrop);
    uint32_t* screen = line_buffer + line_pad;
    int t = line + raster_offset;

    if (sprite_tiles) {
        if (geometry_changed_avx2())
            build_line_lists();
        uint32_t anim = lspc_state.anim_counter;
        for (int i = 0, count = line_drawn_count[line]; i < count; i++) {
            sprite_row sr = row_of_sprite(line_sprites[line][i], t, anim, palette);
            __m128i sel = _mm_load_si128(reinterpret_cast<const __m128i*>(sr.sel));
            __m128i index = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sr.src)), sel);
            __m256i low = load_colours(sr.colours), high = load_colours(sr.colours + 8);
            put8(screen + sr.x, index, low, high);
            put8(screen + sr.x + 8, _mm_srli_si128(index, 8), low, high);
        }
    }

    fix_line f = fix_line_setup(t);
    if (f.tiles) {
        for (int c = 0; c < fix_columns; c++) {
            uint16_t m = vram[vram_fix_map + 32 * c + f.r];
            if (const uint8_t* src = fix_cell(f, c, m)) {
                const uint32_t* colours = palette + (m >> 12) * 16;
                put8(screen + 8 * c, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src)), load_colours(colours),
                     load_colours(colours + 8));
            }
        }
    }
    for (int i = 0; i < screen_width / 8; i++)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row) + i,
                            _mm256_load_si256(reinterpret_cast<const __m256i*>(screen) + i));
}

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

bool detect_avx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

}  // namespace

bool render_avx2 = detect_avx2();

void render_zoom_changed()
{
    for (int tall = 0; tall < 2; tall++)
        for (int zoom = 0; zoom < 256; zoom++)
            for (int d = 0; d < 512; d++)
                zoom_lines[(tall * 256 + zoom) * 512 + d] = zoom_line(zoom, tall, d);
}

void render_line(int line, uint32_t* row)
{
    if (line < 0 || line >= visible_lines)
        return;
    if (render_avx2)
        render_line_avx2(line, row);
    else
        render_line_plain(line, row);
}
