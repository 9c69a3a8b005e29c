/*
 * Checks how video_init turns raw ROM images into the global tables the renderer reads. Each test
 * fills the byte vectors of an images object, calls init and compares tiles, masks, banking or
 * zoom data with hand-worked values. The tests share those tables, so the fixture frees them after
 * each one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "video/video_internal.h"

namespace {

struct images {
    std::vector<uint8_t> sprite, s_rom, sfix, zoom;
    // Sizes are in bytes: the defaults give one 32-byte tile in s_rom, 4,096 in sfix and a
    // 65,536-byte zoom image, all zero, so a test sets only the bytes it needs.
    images(size_t sprite_size, size_t s_size = 32, size_t sfix_size = 131072, size_t zoom_size = 65536)
        : sprite(sprite_size), s_rom(s_size), sfix(sfix_size), zoom(zoom_size)
    {
    }
    int init(uint32_t bank_type = 0)
    {
        return video_init(sprite.data(), sprite.size(), s_rom.data(), s_rom.size(), sfix.data(), sfix.size(),
                          zoom.data(), zoom.size(), bank_type);
    }
};

class Gfx : public ::testing::Test {
protected:
    void TearDown() override { video_free(); }
};

TEST_F(Gfx, SpriteSlotsAndMask)
{
    struct {
        size_t size;
        uint32_t mask;
    } cases[] = {
        {384, 3}, {512, 3}, {640, 7}, {256, 1}, {200, 0}, {100, 0}, {0, 0}, {128 * 1000 + 50, 1023},
    };
    for (auto c : cases) {
        // 128 source bytes become 256 pixels, and the slots are the tile count rounded up to a
        // power of two, at least one: 640 bytes hold 5 tiles, so 8 slots and mask 7.
        images im(c.size);
        for (size_t i = 0; i < c.size; i++)
            im.sprite[i] = 0xFF;
        ASSERT_EQ(im.init(), 0);
        EXPECT_EQ(sprite_tile_mask, c.mask) << c.size;
        // Whole tiles are converted, the partial remainder and the spare slots stay zero.
        size_t tiles = c.size / 128;
        size_t slots = size_t(c.mask) + 1;
        for (size_t t = 0; t < slots; t++)
            EXPECT_EQ(sprite_tiles[t * 256 + 255], t < tiles ? 15 : 0) << c.size << " tile " << t;
    }
}

TEST_F(Gfx, SpriteTilePlanes)
{
    struct {
        // An offset in the 128-byte tile. Offset 29 with value 0x02 is right half, row 29 / 4 = 7,
        // plane byte 1, bit 1, so pixel 9 of row 7 gets colour 4.
        int byte;
        uint8_t value;
        int row, pixel, colour;
    } cases[] = {
        {64, 0x01, 0, 0, 1},   // left half, bit 0 of plane byte 0
        {0, 0x80, 0, 15, 1},   // right half, bit 7 is pixel 15
        {65, 0x01, 0, 0, 4},   // plane byte 1 gives colour bit 2
        {66, 0x01, 0, 0, 2},   // plane byte 2 gives colour bit 1
        {67, 0x01, 0, 0, 8},
        {64 + 4 * 15 + 3, 0x10, 15, 4, 8},
        {4 * 7 + 1, 0x02, 7, 9, 4},
    };
    for (auto c : cases) {
        images im(256);
        im.sprite[128 + c.byte] = c.value;  // tile 1
        ASSERT_EQ(im.init(), 0);
        for (int i = 0; i < 256; i++) {
            int expected = i == c.row * 16 + c.pixel ? c.colour : 0;
            ASSERT_EQ(sprite_tiles[256 + i], expected) << "byte " << c.byte << " pixel " << i;
            ASSERT_EQ(sprite_tiles[i], 0);
        }
    }
}

TEST_F(Gfx, FixTileNibbles)
{
    images im(0, 64);
    uint8_t* t = im.s_rom.data() + 32;  // tile 1
    // Each 8-byte column holds two pixels per row, low nibble on the left. The columns at 16, 24,
    // 0 and 8 give pixels 0-1, 2-3, 4-5 and 6-7, so 0x5A at 24 + 2 puts 0xA and 5 in row 2.
    t[16] = 0x21;
    t[8] = 0x43;
    t[31] = 0xF0;
    t[24 + 2] = 0x5A;
    t[5] = 0x07;
    im.sfix[32 * 4095 + 16] = 0x09;  // last system tile
    ASSERT_EQ(im.init(), 0);
    EXPECT_EQ(fix_tile_count, 2u);
    const uint8_t* p = fix_tiles + 64;
    uint8_t expected[64] = {};
    expected[0] = 1;
    expected[1] = 2;
    expected[6] = 3;
    expected[7] = 4;
    expected[8 * 7 + 3] = 15;
    expected[8 * 2 + 2] = 0xA;
    expected[8 * 2 + 3] = 0x5;
    expected[8 * 5 + 4] = 7;
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(p[i], expected[i]) << i;
        EXPECT_EQ(fix_tiles[i], 0) << i;
    }
    EXPECT_EQ(system_fix_tiles[64 * 4095], 9);
}

TEST_F(Gfx, FixBankingAndSource)
{
    struct {
        size_t s_size;
        uint32_t type;
        int banking;
    } cases[] = {{131072, 1, 0}, {131104, 1, 1}, {131104, 2, 1}, {524288, 0, 0}};
    // 131072 bytes are exactly 4,096 tiles and need no banking; one tile more turns it on, unless
    // the type is 0.
    for (auto c : cases) {
        images im(0, c.s_size);
        ASSERT_EQ(im.init(c.type), 0);
        EXPECT_EQ(fix_banking, c.banking) << c.s_size << " " << c.type;
        EXPECT_EQ(fix_bank_type, c.type);
        EXPECT_EQ(fix_tile_count, c.s_size / 32);
    }
    video_select_fix(2);
    EXPECT_EQ(fix_source, 2);
    video_select_fix(0);
    EXPECT_EQ(fix_source, 0);
}

TEST_F(Gfx, ZoomCopyPaletteAndShortImages)
{
    images im(0, 32, 64, 300);  // a short system fix ROM and zoom ROM
    for (size_t i = 0; i < im.zoom.size(); i++)
        im.zoom[i] = uint8_t(i + 1);
    im.sfix.assign(64, 0x11);
    // The zero planted here shows that video_init rewrites the palette table as well.
    palette_argb[1][77] = 0;
    ASSERT_EQ(im.init(), 0);
    EXPECT_EQ(zoom_table[0], 1);
    EXPECT_EQ(zoom_table[299], uint8_t(300));
    EXPECT_EQ(zoom_table[300], 0) << "past the image stays blank";
    EXPECT_EQ(system_fix_tiles[64 + 63], 1) << "the two whole tiles are converted";
    EXPECT_EQ(system_fix_tiles[128], 0);
    EXPECT_EQ(system_fix_tiles[64 * 4096 - 1], 0);
    EXPECT_EQ(palette_argb[1][77], 0xFF040404u);

    images full(0);
    for (size_t i = 0; i < full.zoom.size(); i++)
        full.zoom[i] = uint8_t(i * 7);
    ASSERT_EQ(full.init(), 0);
    EXPECT_EQ(zoom_table[65535], uint8_t(65535 * 7));
}

TEST_F(Gfx, FreeTwice)
{
    images im(1024);
    ASSERT_EQ(im.init(), 0);
    video_free();
    EXPECT_EQ(sprite_tiles, nullptr);
    EXPECT_EQ(fix_tiles, nullptr);
    EXPECT_EQ(system_fix_tiles, nullptr);
    // The pointers are already null here, and TearDown frees once more.
    video_free();
}

}  // namespace
