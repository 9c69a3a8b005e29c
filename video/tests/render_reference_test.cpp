// The renderer against a plain line-by-line transcription of the drawing
// rules, on random VRAM: sprite lists built once per frame, the zoom line
// table, the shrink selectors and the padded line buffer must change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "video/video.h"
#include "video/video_internal.h"

namespace {

// Works everything out anew from the globals on each call and paints back to front: backdrop,
// sprites in rising number, fix layer.
void reference_line(int line, uint32_t* row)
{
    const uint32_t* palette = palette_argb[palette_bank];
    for (int i = 0; i < 320; i++)
        row[i] = palette[4095];
    int t = line + 16;
    int x = 0, y = 0, height = 0, zoom = 0, prev_shrink = 0, count = 0;
    for (int s = 0; s < 381; s++) {
        int sz = vram[0x8000 + s], yw = vram[0x8200 + s];
        int shrink = (sz >> 8) & 0xF;
        // A chained sprite keeps the y, height and zoom of the one before and starts where that
        // one's columns end: x 100 after shrink 15 gives 116.
        if (yw & 0x40) {
            x = (x + prev_shrink + 1) & 0x1FF;
        } else {
            y = 512 - (yw >> 7);
            height = yw & 0x3F;
            zoom = sz & 0xFF;
            x = vram[0x8400 + s] >> 7;
        }
        // Set before the height test, because a chained sprite moves x on even when nothing is
        // drawn.
        prev_shrink = shrink;
        if (height == 0)
            continue;
        // Heights above 32 cover the same 512 lines as 32. A range that passes 511 wraps: y 500
        // with height 2 gives bottom 19, so rasters 500-511 and 0-19 match.
        int bottom = (y + std::min(height, 32) * 16 - 1) & 0x1FF;
        bool on = y <= bottom ? (y <= t && t <= bottom) : (t >= y || t <= bottom);
        if (!on)
            continue;
        // Counted before the x test, so sprites off the side use up the limit of 96 too.
        if (++count > 96)
            break;
        if (x >= 320 && x <= 496)
            continue;
        // The lower 256 lines read the table backwards: d 256 gives z 255, and d 511 gives z 0.
        int d = (t - y) & 0x1FF;
        int invert = (d >> 8) & 1;
        int z = d & 0xFF;
        if (invert)
            z = 255 - z;
        // Tall sprites repeat every p lines, the second half of each period mirrored: zoom 127
        // gives p 256, so z 200 becomes 55 with invert toggled.
        if (height > 32) {
            int p = 2 * (zoom + 1);
            z = z % p;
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
        int w = vram[64 * s + 2 * n], a = vram[64 * s + 2 * n + 1];
        uint32_t tile = uint32_t(w) | uint32_t((a >> 4) & 0xF) << 16;
        if (a & 8)
            tile = (tile & ~7u) | (lspc_state.anim_counter & 7);
        else if (a & 4)
            tile = (tile & ~3u) | (lspc_state.anim_counter & 3);
        if (a & 2)
            tile_row = 15 - tile_row;
        tile &= sprite_tile_mask;
        const uint8_t* src = sprite_tiles + tile * 256 + tile_row * 16;
        int px = x;
        for (int k = 0; k < 16; k++) {
            // A dropped column does not move px, so the rest close up; the choice goes by k,
            // before any flip.
            if (!x_shrink_table[shrink][k])
                continue;
            int p = src[(a & 1) ? 15 - k : k];
            if (p && px <= 319)
                row[px] = palette[(a >> 8) * 16 + p];
            px = (px + 1) & 0x1FF;
        }
    }

    int r = t >> 3;
    const uint8_t* tiles = fix_source ? system_fix_tiles : fix_tiles;
    uint32_t limit = fix_source ? 4096 : fix_tile_count;
    uint32_t type = (!fix_source && fix_banking) ? fix_bank_type : 0;
    int line_bank = 0;
    if (type == 1) {
        int table[32] = {}, bank = 0, j = 0;
        for (int k = 0; j <= 31; k++) {
            int p = vram[0x7500 + 2 * k], q = vram[0x7580 + 2 * k];
            // A matching pair sets the bank and fills two entries; any other pair repeats the
            // current bank in one.
            if (p == 0x0200 && (q >> 8) == 0xFF) {
                bank = q & 3;
                if (j <= 31)
                    table[j] = bank;
                j++;
            }
            // A match at entry 31 has already moved j to 32, past the table.
            if (j <= 31)
                table[j] = bank;
            j++;
        }
        line_bank = table[(r - 2) & 31];
    }
    for (int c = 0; c < 40; c++) {
        int m = vram[0x7000 + 32 * c + r];
        uint32_t code = m & 0xFFF;
        if (type == 1)
            code += uint32_t(line_bank ^ 3) * 4096;
        if (type == 2) {
            // One word serves six columns, two bits each from the top down: column 0 uses bits
            // 11-10, column 5 bits 1-0.
            int w = vram[0x7500 + 32 * (c / 6) + ((r - 1) & 31)];
            code += uint32_t(((w >> (2 * (5 - c % 6))) & 3) ^ 3) * 4096;
        }
        if (code >= limit)
            continue;
        for (int i = 0; i < 8; i++) {
            int p = tiles[code * 64 + (t & 7) * 8 + i];
            if (p)
                row[8 * c + i] = palette[(m >> 12) * 16 + p];
        }
    }
}

class RenderReference : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override
    {
        video_free();
        // render_isa is a global, so without this a lesser choice would stay for later tests.
        render_isa = render_isa_detect();
    }
};

uint32_t rng_state;
uint32_t rng()
{
    rng_state = rng_state * 1103515245u + 12345u;
    return rng_state >> 8;
}

TEST_P(RenderReference, RandomFrames)
{
    render_isa = std::min(GetParam(), render_isa_detect());
    rng_state = 77;
    for (int frame = 0; frame < 12; frame++) {
        uint32_t bank_type = uint32_t(frame % 4);  // 3 is no scheme: no banking
        std::vector<uint8_t> sprite(size_t(40 + frame) * 128), s_rom(4 * 4096 * 32 + 32), sfix(131072), zoom(65536);
        for (auto* image : {&sprite, &s_rom, &sfix, &zoom})
            for (uint8_t& b : *image)
                b = uint8_t(rng() & (rng() & 1 ? 0xFF : 0x0F));  // plenty of transparent pixels
        ASSERT_EQ(video_init(sprite.data(), sprite.size(), s_rom.data(), s_rom.size(), sfix.data(), sfix.size(),
                             zoom.data(), zoom.size(), bank_type),
                  0);
        // Filled after video_init, which primes this cache and would overwrite the values.
        for (int b = 0; b < 2; b++)
            for (int i = 0; i < 4096; i++)
                palette_argb[b][i] = 0xFF000000u | rng();
        for (uint16_t& w : vram)
            w = uint16_t(rng());
        for (int s = 0; s < 381; s++) {
            // Mostly short sprites, some chained, some absent, a few tall.
            int kind = int(rng() % 8);
            // Fully random heights would be above 32 about half the time, and such sprites cover
            // every line, so the limit of 96 would hide many later sprites.
            int height = kind == 0 ? 0 : kind == 1 ? 33 + int(rng() % 31) : 1 + int(rng() % 6);
            vram[0x8200 + s] = uint16_t((rng() & 0xFF80) | (rng() % 5 == 0 ? 0x40 : 0) | height);
        }
        // Of these frames only frame 9 uses type 1; its pair k = 2 selects bank 1.
        if (frame % 3 == 0)  // a frame with a matching bank pair
            vram[0x7500 + 2 * (frame % 7)] = 0x0200, vram[0x7580 + 2 * (frame % 7)] = uint16_t(0xFF00 | frame);
        lspc_state.anim_counter = uint8_t(rng());
        palette_set_bank(frame & 1);
        video_select_fix(frame % 5 == 0);

        uint32_t row[320], expected[320];
        for (int line = 0; line < 224; line++) {
            render_line(line, row);
            reference_line(line, expected);
            for (int i = 0; i < 320; i++)
                ASSERT_EQ(row[i], expected[i]) << "frame " << frame << " line " << line << " x " << i;
        }
    }
}

const char* isa_name(const ::testing::TestParamInfo<int>& info)
{
    // Names the requested set, even where the CPU ran a lesser one.
    return info.param == render_isa_avx512 ? "avx512" : info.param == render_isa_avx2 ? "avx2" : "plain";
}
INSTANTIATE_TEST_SUITE_P(Pixels, RenderReference,
                         ::testing::Values(render_isa_avx512, render_isa_avx2, render_isa_plain), isa_name);

}  // namespace
