#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "video/video.h"
#include "video/video_internal.h"

namespace {

constexpr int tile_count = 64;

constexpr uint32_t backdrop = 0xFF000FFF;

// Palette entry i of bank b is a pixel that names it, so a drawn pixel tells
// which palette and colour index produced it.
uint32_t colour(int palette, int index, int bank = 0)
{
    return 0xFF000000u | uint32_t(bank) << 20 | uint32_t(palette * 16 + index);
}

class Render : public ::testing::TestWithParam<int> {
protected:
    uint32_t row[320];

    void SetUp() override
    {
        // A path the CPU lacks runs as the best one it has.
        render_isa = std::min(GetParam(), render_isa_detect());
        std::vector<uint8_t> sprite(tile_count * 128), s_rom(8 * 32), sfix(131072), zoom(65536);
        ASSERT_EQ(video_init(sprite.data(), sprite.size(), s_rom.data(), s_rom.size(), sfix.data(), sfix.size(),
                             zoom.data(), zoom.size(), 0),
                  0);
        // Every zoom row maps line z to tile z >> 4, row z & 15, as the full-size row does.
        for (int zy = 0; zy < 256; zy++)
            for (int z = 0; z < 256; z++)
                zoom_table[zy * 256 + z] = uint8_t(z);
        render_zoom_changed();
        for (int b = 0; b < 2; b++)
            for (int i = 0; i < 4096; i++)
                palette_argb[b][i] = colour(0, i, b);
        for (uint16_t& w : vram)
            w = 0;
        lspc_state.anim_counter = 0;
        palette_set_bank(0);
        video_select_fix(1);
    }
    void TearDown() override
    {
        video_free();
        render_isa = render_isa_detect();
    }

    // Tile t gets pixel (r, c) = f(r, c).
    template <typename F>
    void fill_tile(uint32_t t, F f)
    {
        for (int r = 0; r < 16; r++)
            for (int c = 0; c < 16; c++)
                sprite_tiles[t * 256 + r * 16 + c] = uint8_t(f(r, c));
    }
    // A head sprite at X, y, with its n-th tile words.
    void sprite(int s, int x, int y, int height, int shrink = 15, int zoom = 255)
    {
        vram[0x8000 + s] = uint16_t(shrink << 8 | zoom);
        vram[0x8200 + s] = uint16_t(y << 7 | height);
        vram[0x8400 + s] = uint16_t(x << 7);
    }
    void chained(int s, int shrink)
    {
        vram[0x8000 + s] = uint16_t(shrink << 8);
        vram[0x8200 + s] = 0x40;
    }
    void tile(int s, int n, uint16_t number, uint16_t attributes)
    {
        vram[64 * s + 2 * n] = number;
        vram[64 * s + 2 * n + 1] = attributes;
    }
    void draw(int line) { render_line(line, row); }
};

TEST_P(Render, BackdropAlone)
{
    palette_argb[0][4095] = backdrop;
    palette_argb[1][4095] = 0xFF123456;
    vram[0x8000 + 5] = 0x0FFF;  // a sprite with height 0 is skipped
    vram[0x8200 + 5] = uint16_t(496 << 7);
    draw(0);
    for (uint32_t p : row)
        ASSERT_EQ(p, backdrop);
    palette_set_bank(1);
    draw(100);
    for (uint32_t p : row)
        ASSERT_EQ(p, 0xFF123456u);
}

TEST_P(Render, OneSprite)
{
    fill_tile(3, [](int r, int c) { return c == 0 ? 0 : (r + c) % 15 + 1; });
    fill_tile(4, [](int, int) { return 9; });
    sprite(1, 100, 496, 2);  // Y 16: visible lines 0 to 31
    tile(1, 0, 3, 5 << 8);
    tile(1, 1, 4, 6 << 8);
    palette_argb[0][4095] = backdrop;
    for (int line : {0, 7, 15}) {
        draw(line);
        EXPECT_EQ(row[99], backdrop);
        EXPECT_EQ(row[100], backdrop) << "colour 0 is transparent";
        for (int c = 1; c < 16; c++)
            EXPECT_EQ(row[100 + c], colour(5, (line + c) % 15 + 1)) << line << " " << c;
        EXPECT_EQ(row[116], backdrop);
    }
    draw(20);  // second tile
    EXPECT_EQ(row[100], colour(6, 9));
    EXPECT_EQ(row[115], colour(6, 9));
    draw(32);
    EXPECT_EQ(row[100], backdrop);
}

TEST_P(Render, OnLineTestWraps)
{
    fill_tile(1, [](int, int) { return 1; });
    struct {
        int y, height, line;
        bool drawn;
    } cases[] = {
        {496, 2, 31, true}, {496, 2, 32, false}, {0, 1, 0, false},  // Y 512 covers raster 0-15
        {10, 2, 5, true},   {10, 2, 6, false},   {200, 32, 223, true}, {200, 40, 100, true},
        {300, 1, 0, false},
    };
    for (auto c : cases) {
        sprite(0, 0, c.y, c.height);
        for (int n = 0; n < 32; n++)
            tile(0, n, 1, 0x0100);
        draw(c.line);
        EXPECT_EQ(row[0] == colour(1, 1), c.drawn) << c.y << " " << c.height << " " << c.line;
    }
}

TEST_P(Render, ChainWithTwoShrinks)
{
    fill_tile(1, [](int, int c) { return c + 1 > 15 ? 15 : c + 1; });
    palette_argb[0][4095] = backdrop;
    sprite(0, 100, 496, 1, 15);
    chained(1, 15);
    chained(2, 7);
    for (int s = 0; s < 3; s++)
        tile(s, 0, 1, uint16_t((s + 1) << 8));
    vram[0x8400 + 1] = uint16_t(5 << 7);  // a chained sprite's own X is not used
    draw(0);
    for (int c = 0; c < 16; c++) {
        EXPECT_EQ(row[100 + c], colour(1, c + 1 > 15 ? 15 : c + 1)) << c;
        EXPECT_EQ(row[116 + c], colour(2, c + 1 > 15 ? 15 : c + 1)) << c;
    }
    for (int i = 0; i < 8; i++)  // shrink 7 draws columns 0, 2, ..., 14
        EXPECT_EQ(row[132 + i], colour(3, 2 * i + 1)) << i;
    EXPECT_EQ(row[140], backdrop);
    EXPECT_EQ(row[5], backdrop);
}

TEST_P(Render, ChainedSpriteZeroIsSkipped)
{
    fill_tile(1, [](int, int) { return 1; });
    palette_argb[0][4095] = backdrop;
    chained(0, 15);
    tile(0, 0, 1, 0);
    draw(0);
    for (uint32_t p : row)
        ASSERT_EQ(p, backdrop);
}

TEST_P(Render, ShrinkZeroAndFlips)
{
    fill_tile(1, [](int r, int c) { return r == 0 ? c : (r == 15 ? 15 - c : 1); });
    palette_argb[0][4095] = backdrop;
    struct {
        int shrink;
        uint16_t attributes;
        int line;
        std::vector<int> pixels;  // colour indices from X on, -1 backdrop
    } cases[] = {
        {0, 0, 0, {8, -1}},
        {0, 1, 0, {7, -1}},                        // horizontal flip: source column 7
        {15, 1, 0, {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, -1}},
        {15, 2, 0, {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, -1}},  // vertical flip: row 15
        {15, 3, 0, {-1, 1, 2, 3}},                 // both: row 15 backwards
        {3, 0, 0, {2, 4, 8, 12, -1}},
        {3, 1, 0, {13, 11, 7, 3, -1}},
    };
    for (auto& c : cases) {
        sprite(0, 40, 496, 1, c.shrink);
        tile(0, 0, 1, c.attributes);
        draw(c.line);
        for (size_t i = 0; i < c.pixels.size(); i++) {
            uint32_t expected = c.pixels[i] < 0 ? backdrop : colour(0, c.pixels[i]);
            EXPECT_EQ(row[40 + i], expected) << "shrink " << c.shrink << " attr " << c.attributes << " i " << i;
        }
        EXPECT_EQ(row[39], backdrop);
    }
}

TEST_P(Render, TallSpriteInversion)
{
    // Tile k shows colour k + 1 in row k & 15 only, so a pixel names tile and row.
    for (int k = 0; k < 32; k++)
        fill_tile(uint32_t(k + 1), [k](int r, int) { return r == (k & 15) ? (k % 15) + 1 : 0; });
    zoom_table[127 * 256 + 55] = 0x23;  // tile 2, row 3; inverted: tile 29, row 12
    render_zoom_changed();
    for (int n = 0; n < 32; n++)
        tile(0, n, uint16_t(n + 1), 0);
    fill_tile(30, [](int r, int) { return r == 12 ? 7 : 0; });  // tile word 29 names tile 30
    // Line 100 is raster 116: y 84 gives d = 200, y 340 gives d = 456; both z = 55, inverted.
    for (int y : {84, 340}) {
        sprite(0, 0, y, 33, 15, 127);
        draw(100);
        EXPECT_EQ(row[0], colour(0, 7)) << y;
    }
    // With zoomY 255 a height of 33 draws like 32.
    for (int k = 0; k < 32; k++)
        fill_tile(uint32_t(k + 1), [k](int r, int c) { return (k + r + c) % 15 + 1; });
    for (int line = 0; line < 224; line += 13) {
        uint32_t tall[320];
        sprite(0, 0, 300, 33, 15, 255);
        draw(line);
        std::copy(row, row + 320, tall);
        sprite(0, 0, 300, 32, 15, 255);
        draw(line);
        for (int i = 0; i < 320; i++)
            ASSERT_EQ(row[i], tall[i]) << line << " " << i;
    }
}

TEST_P(Render, LowerHalfMirrors)
{
    // Height 32, upper half forward, lower half tiles 16-31 from the bottom up.
    for (int n = 0; n < 32; n++)
        tile(0, n, uint16_t(n + 1), 0);
    for (int k = 0; k < 32; k++)
        fill_tile(uint32_t(k + 1), [k](int r, int) { return k == 31 && r == 15 ? 3 : (k == 16 && r == 0 ? 4 : 0); });
    sprite(0, 0, 496 - 256, 32);  // Y 272: raster 16 is d = 256
    draw(0);
    EXPECT_EQ(row[0], colour(0, 4)) << "d 256 is tile 16, row 0";
    sprite(0, 0, 496 - 256 + 255, 32);  // Y 17: raster 16 is d = 511
    draw(0);
    EXPECT_EQ(row[0], colour(0, 3)) << "d 511 is tile 31, row 15";
}

TEST_P(Render, AutoAnimation)
{
    std::free(sprite_tiles);
    sprite_tiles = static_cast<uint8_t*>(std::calloc(0x20000, 256));
    ASSERT_NE(sprite_tiles, nullptr);
    sprite_tile_mask = 0x1FFFF;
    const uint32_t tiles[] = {0x10012, 0x10016, 0x10017, 0x00012, 0x00017};
    for (int i = 0; i < 5; i++)
        fill_tile(tiles[i], [i](int, int) { return i + 1; });
    sprite(0, 0, 496, 1);
    lspc_state.anim_counter = 0xFA;
    struct {
        uint16_t attributes;
        int shown;  // index into tiles
    } cases[] = {{0x0018, 0}, {0x0014, 1}, {0x0010, 2}, {0x0008, 3}, {0x0000, 4}, {0x000C, 3},
                 {0x0030, 2}};  // 0x30017 & 0x1FFFF
    for (auto c : cases) {
        tile(0, 0, 0x0017, c.attributes);
        draw(0);
        EXPECT_EQ(row[0], colour(0, c.shown + 1)) << std::hex << c.attributes;
    }
}

TEST_P(Render, WrapAndClipAtTheEdges)
{
    fill_tile(1, [](int, int c) { return c == 0 ? 15 : c; });
    palette_argb[0][4095] = backdrop;
    tile(0, 0, 1, 0);
    sprite(0, 500, 496, 1);
    draw(0);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(row[i], colour(0, 12 + i)) << i;
    EXPECT_EQ(row[4], backdrop);
    EXPECT_EQ(row[319], backdrop);

    sprite(0, 310, 496, 1);
    draw(0);
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(row[310 + i], colour(0, i == 0 ? 15 : i)) << i;
    EXPECT_EQ(row[0], backdrop) << "no wrap from the right edge";

    for (int x : {320, 400, 496}) {
        sprite(0, x, 496, 1);
        draw(0);
        for (uint32_t p : row)
            ASSERT_EQ(p, backdrop) << x;
    }
    // A chain wraps at 512 too: head at 496 (not drawn), the next at 0.
    sprite(0, 496, 496, 1);
    chained(1, 15);
    tile(1, 0, 1, 0x0100);
    draw(0);
    EXPECT_EQ(row[0], colour(1, 15));
    EXPECT_EQ(row[15], colour(1, 15));
}

TEST_P(Render, NinetySixSpritesPerLine)
{
    fill_tile(1, [](int, int) { return 1; });
    palette_argb[0][4095] = backdrop;
    // Sprites 0-9 lie at X 400 (counted, not drawn); 10-99 draw one pixel each.
    for (int s = 0; s < 100; s++) {
        sprite(s, s < 10 ? 400 : 3 * s, 496, 1, 0);
        tile(s, 0, 1, uint16_t((s + 1) << 8));
    }
    sprite(100, 0, 300, 1);  // off this line: does not count
    draw(0);
    for (int s = 10; s < 100; s++) {
        // Source column 8 is drawn at X for shrink 0.
        uint32_t expected = s < 96 ? colour(s + 1, 1) : backdrop;
        EXPECT_EQ(row[3 * s], expected) << s;
    }
}

TEST_P(Render, NinetySixOnEveryLine)
{
    fill_tile(1, [](int, int) { return 1; });
    palette_argb[0][4095] = backdrop;
    // 100 sprites of 32 tiles cover every line; the last four never show.
    for (int s = 0; s < 100; s++) {
        sprite(s, 3 * s, 100, 32, 0);
        for (int n = 0; n < 32; n++)
            tile(s, n, 1, uint16_t((s + 1) << 8));
    }
    for (int line : {0, 111, 223}) {
        draw(line);
        EXPECT_EQ(row[3 * 95], colour(96, 1)) << line;
        for (int s = 96; s < 100; s++)
            EXPECT_EQ(row[3 * s], backdrop) << line << " " << s;
    }
}

TEST_P(Render, GeometryChangeShowsFromTheNextLine)
{
    fill_tile(1, [](int, int) { return 1; });
    palette_argb[0][4095] = backdrop;
    sprite(0, 10, 496, 2);
    tile(0, 0, 1, 0x0100);
    tile(0, 1, 1, 0x0100);
    draw(0);
    EXPECT_EQ(row[10], colour(1, 1));
    lspc_write(0x3C0000, 0x8400);  // X word of sprite 0 through the register port
    lspc_write(0x3C0002, uint16_t(200 << 7));
    draw(1);
    EXPECT_EQ(row[10], backdrop);
    EXPECT_EQ(row[200], colour(1, 1));
    vram[0x8200] = uint16_t(496 << 7 | 1);  // height 1: gone from line 16 on
    draw(16);
    EXPECT_EQ(row[200], backdrop);
    vram[0x8000] = 0x0000;  // shrink 0 alone: one pixel, from column 8
    vram[0x8200] = uint16_t(496 << 7 | 2);
    draw(17);
    EXPECT_EQ(row[208], backdrop);
    EXPECT_EQ(row[200], colour(1, 1));
    EXPECT_EQ(row[201], backdrop);
}

TEST_P(Render, FixLayerOverSprites)
{
    fill_tile(1, [](int, int) { return 2; });
    sprite(0, 0, 496, 1);
    tile(0, 0, 1, 0x0100);
    // System fix tile 7: row 0 pixels 0-3 colour 5, the rest transparent.
    for (int i = 0; i < 4; i++)
        system_fix_tiles[7 * 64 + i] = 5;
    vram[0x7000 + 32 * 0 + 2] = 0x3007;  // column 0, map row 2 (raster 16-23)
    vram[0x7000 + 32 * 1 + 2] = 0x3007;
    draw(0);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(row[i], colour(3, 5)) << i;
        EXPECT_EQ(row[8 + i], colour(3, 5)) << i;
    }
    for (int i = 4; i < 8; i++)
        EXPECT_EQ(row[i], colour(1, 2)) << "fix colour 0 shows the sprite " << i;
    draw(1);  // fix row 1 is blank
    EXPECT_EQ(row[0], colour(1, 2));
}

TEST_P(Render, FixCodePastTheLimit)
{
    palette_argb[0][4095] = backdrop;
    video_select_fix(0);  // game fix tiles: 8 of them
    ASSERT_EQ(fix_tile_count, 8u);
    for (int i = 0; i < 64; i++)
        fix_tiles[7 * 64 + i] = 6;
    vram[0x7000 + 32 * 3 + 2] = 0x1007;
    vram[0x7000 + 32 * 4 + 2] = 0x1008;  // past the limit: nothing drawn
    draw(0);
    EXPECT_EQ(row[24], colour(1, 6));
    EXPECT_EQ(row[31], colour(1, 6));
    EXPECT_EQ(row[32], backdrop);
    EXPECT_EQ(row[39], backdrop);
    // The system source allows 4,096 codes.
    video_select_fix(1);
    vram[0x7000 + 32 * 4 + 2] = 0x1FFF;
    system_fix_tiles[4095 * 64] = 4;
    draw(0);
    EXPECT_EQ(row[32], colour(1, 4));
}

class RenderBanks : public Render {
protected:
    std::vector<uint8_t> s_rom = std::vector<uint8_t>(4 * 4096 * 32);
    void SetUp() override
    {
        Render::SetUp();
        video_free();
    }
    // Game fix tile 5 of bank b (code 5 + (b ^ 3) * 4096) is colour b + 1 everywhere.
    void init(uint32_t type)
    {
        std::vector<uint8_t> sfix(131072), zoom(65536);
        ASSERT_EQ(video_init(nullptr, 0, s_rom.data(), s_rom.size(), sfix.data(), sfix.size(), zoom.data(),
                             zoom.size(), type),
                  0);
        for (int i = 0; i < 4095; i++)
            palette_argb[0][i] = colour(0, i);
        palette_argb[0][4095] = 0xFF000000;  // the backdrop reads as bank -1
        for (int b = 0; b < 4; b++)
            for (int i = 0; i < 64; i++)
                fix_tiles[(5 + (b ^ 3) * 4096) * 64 + i] = uint8_t(b + 1);
        video_select_fix(0);
        for (int c = 0; c < 40; c++)
            for (int r = 0; r < 32; r++)
                vram[0x7000 + 32 * c + r] = 0x0005;
    }
    int bank_at(int column) { return int(row[8 * column] & 0xF) - 1; }
};

TEST_P(RenderBanks, TypeOne)
{
    init(1);
    ASSERT_EQ(fix_banking, 1);
    vram[0x7500 + 6] = 0x0200;  // pair k = 3
    vram[0x7580 + 6] = 0xFF02;
    struct {
        int line, bank;
    } cases[] = {{0, 0}, {16, 0}, {24, 2}, {223, 2}};  // map rows 2, 4, 5, 29: entries 0, 2, 3, 27
    for (auto c : cases) {
        draw(c.line);
        for (int col = 0; col < 40; col++)
            ASSERT_EQ(bank_at(col), c.bank) << c.line << " " << col;
    }
    // A high byte other than 0xFF does not match.
    vram[0x7580 + 6] = 0xFE02;
    draw(24);
    EXPECT_EQ(bank_at(0), 0);
    // The system fix source is never banked.
    vram[0x7580 + 6] = 0xFF02;
    video_select_fix(1);
    draw(24);
    EXPECT_EQ(bank_at(0), -1);
}

TEST_P(RenderBanks, TypeTwo)
{
    init(2);
    vram[0x7500 + 0 + 1] = 0x01B1;  // line 0 (map row 2), columns 0-5: banks 0 1 2 3 0 1
    vram[0x7500 + 32 * 6 + 1] = 0x0C00;  // columns 36-41: 36 gets bank 3
    draw(0);
    const int expected[] = {0, 1, 2, 3, 0, 1, 0, 0};
    for (int c = 0; c < 8; c++)
        EXPECT_EQ(bank_at(c), expected[c]) << c;
    EXPECT_EQ(bank_at(36), 3);
    EXPECT_EQ(bank_at(37), 0);
    draw(8);  // map row 3 reads word 2: all 0
    EXPECT_EQ(bank_at(1), 0);
}

TEST_P(RenderBanks, UnbankedRomIgnoresBankWords)
{
    s_rom.resize(131072);
    std::vector<uint8_t> sfix(131072), zoom(65536);
    ASSERT_EQ(video_init(nullptr, 0, s_rom.data(), s_rom.size(), sfix.data(), sfix.size(), zoom.data(), zoom.size(), 1), 0);
    ASSERT_EQ(fix_banking, 0);
    palette_argb[0][9] = colour(0, 9);
    for (int i = 0; i < 64; i++)
        fix_tiles[5 * 64 + i] = 9;
    video_select_fix(0);
    vram[0x7000 + 2] = 0x0005;
    draw(0);
    EXPECT_EQ(row[0], colour(0, 9));
}

// Every case runs through each set of pixel loops the CPU has.
const char* isa_name(const ::testing::TestParamInfo<int>& info)
{
    return info.param == render_isa_avx512 ? "avx512" : info.param == render_isa_avx2 ? "avx2" : "plain";
}
INSTANTIATE_TEST_SUITE_P(Pixels, Render, ::testing::Values(render_isa_avx512, render_isa_avx2, render_isa_plain),
                         isa_name);
INSTANTIATE_TEST_SUITE_P(Pixels, RenderBanks,
                         ::testing::Values(render_isa_avx512, render_isa_avx2, render_isa_plain), isa_name);

}  // namespace
