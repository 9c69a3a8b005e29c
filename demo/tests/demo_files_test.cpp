// The demo ROM set as the build leaves it: every file present at its size, the 68000 images
// stored byte-swapped so that the loader's swap gives working vectors, and the generated
// graphics and samples decoding back to what the demo meant to draw and play.
#include "demo/demo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> read_rom(const char *name)
{
    std::string path = std::string(DEMO_ROM_DIR) + "/" + name;
    std::vector<uint8_t> data;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return data;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        data.insert(data.end(), buf, buf + n);
    fclose(f);
    return data;
}

// A 68000 word at a byte offset of a byte-swapped file, as the loader's swap presents it.
uint32_t swapped_word(const std::vector<uint8_t> &rom, size_t offset)
{
    return (uint32_t)rom[offset + 1] << 8 | rom[offset];
}

uint32_t swapped_long(const std::vector<uint8_t> &rom, size_t offset)
{
    return swapped_word(rom, offset) << 16 | swapped_word(rom, offset + 2);
}

TEST(DemoFiles, EveryFilePresentWithItsSize)
{
    for (int i = 0; i < demo::game_file_count; i++)
        EXPECT_EQ(read_rom(demo::game_files[i].name).size(), demo::game_files[i].size) << demo::game_files[i].name;
    for (int i = 0; i < demo::system_file_count; i++)
        EXPECT_EQ(read_rom(demo::system_files[i].name).size(), demo::system_files[i].size) << demo::system_files[i].name;
}

TEST(DemoFiles, SystemRomVectorsReadAfterTheSwap)
{
    std::vector<uint8_t> rom = read_rom("sp-s2.sp1");
    ASSERT_GE(rom.size(), 0x20000u);
    EXPECT_EQ(swapped_long(rom, 0), 0x10F300u);            // stack in work RAM
    uint32_t reset = swapped_long(rom, 4);
    EXPECT_GE(reset, 0xC00400u);                            // code in the system ROM
    EXPECT_LT(reset, 0xC20000u);
    EXPECT_EQ(swapped_word(rom, reset - 0xC00000), 0x46FCu);  // move.w #imm,sr
    EXPECT_EQ(swapped_word(rom, reset - 0xC00000 + 2), 0x2700u);
    for (int v = 25; v <= 27; v++) {                        // interrupt handlers in the ROM
        uint32_t handler = swapped_long(rom, v * 4);
        EXPECT_GE(handler, 0xC00400u) << v;
        EXPECT_LT(handler, 0xC20000u) << v;
    }
}

TEST(DemoFiles, CartridgeHeaderAndEntryReadAfterTheSwap)
{
    std::vector<uint8_t> rom = read_rom("913-p1.p1");
    ASSERT_GE(rom.size(), 0x100000u);
    EXPECT_EQ(swapped_long(rom, 0x100), 0x4E454F2Du);  // "NEO-"
    EXPECT_EQ(swapped_word(rom, 0x122), 0x4EF9u);      // jmp abs.l: the hand-over entry
    uint32_t start = swapped_long(rom, 0x124);
    EXPECT_EQ(swapped_long(rom, 4), start);
    EXPECT_EQ(swapped_word(rom, start), 0x46FCu);
    for (int v = 25; v <= 27; v++) {
        uint32_t handler = swapped_long(rom, v * 4);
        EXPECT_GT(handler, 0x200u) << v;
        EXPECT_LT(handler, 0x100000u) << v;
    }
    std::vector<uint8_t> p2 = read_rom("913-p2.sp2");
    ASSERT_EQ(p2.size(), 0x200000u);
    EXPECT_EQ(swapped_long(p2, 0), 0x424E4B30u);         // "BNK0"
    EXPECT_EQ(swapped_long(p2, 0x100000), 0x424E4B31u);  // "BNK1"
    EXPECT_EQ(swapped_long(p2, 0x1F0000), 0x454E4431u);  // "END1"
}

// Decodes one sprite tile from the three file pairs as the loader and the conversion do.
int sprite_pixel_from_files(const std::vector<std::vector<uint8_t>> &c, uint32_t tile, int x, int y)
{
    size_t image = (size_t)tile * 128 + (x < 8 ? 64 : 0) + 4 * y;
    size_t pair = image / (8u << 20), in_pair = image % (8u << 20);
    auto byte = [&](int k) {
        size_t at = in_pair + k;
        return c[2 * pair + (at & 1)][at / 2];
    };
    int bit = x & 7;
    return (byte(0) >> bit & 1) | (byte(2) >> bit & 1) << 1 | (byte(1) >> bit & 1) << 2 | (byte(3) >> bit & 1) << 3;
}

TEST(DemoFiles, SpriteAndFixTilesDecodeToTheArt)
{
    std::vector<std::vector<uint8_t>> c;
    for (int i = 1; i <= 6; i++) {
        char name[16];
        snprintf(name, sizeof name, "913-c%d.c%d", i, i);
        c.push_back(read_rom(name));
        ASSERT_EQ(c.back().size(), 0x400000u);
    }
    static const uint32_t tiles[] = {demo::tile_ball_top, demo::tile_ship, demo::tile_stripes,
                                     demo::tile_anim_base + 5, demo::tile_wrap_h, demo::tile_wrap_v};
    for (uint32_t tile : tiles)
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                ASSERT_EQ(sprite_pixel_from_files(c, tile, x, y), demo::sprite_tile_pixel(tile, x, y))
                    << "tile " << tile << " at " << x << "," << y;

    for (const char *name : {"913-s1.s1", "sfix.sfix"}) {
        int body = name[0] == 's' ? demo::system_fix_body : 1;
        std::vector<uint8_t> s = read_rom(name);
        ASSERT_EQ(s.size(), 0x20000u);
        static const int column_byte[4] = {16, 24, 0, 8};
        for (int code : {(int)'A', (int)'K', (int)'0', (int)'#', demo::fix_solid_tile})
            for (int y = 0; y < 8; y++)
                for (int x = 0; x < 8; x++) {
                    int b = s[code * 32 + column_byte[x / 2] + y];
                    EXPECT_EQ((x & 1) ? b >> 4 : b & 15, demo::fix_glyph_pixel(code, x, y, body)) << name << " " << code;
                }
    }
}

TEST(DemoFiles, ZoomTableAndSoundRoms)
{
    std::vector<uint8_t> lo = read_rom("000-lo.lo");
    ASSERT_GE(lo.size(), 0x10000u);
    for (int n = 0; n < 256; n++)
        EXPECT_EQ(lo[255 * 256 + n], n);  // full size: every line of the 16 tiles in order
    EXPECT_EQ(lo[127 * 256 + 10], 20);     // half size: every second line
    std::vector<uint8_t> m1 = read_rom("913-m1.m1");
    ASSERT_EQ(m1.size(), 0x20000u);
    EXPECT_EQ(m1[0], 0xF3);                // di
    EXPECT_EQ(m1[0x66], 0xF5);             // NMI handler: push af
    EXPECT_EQ(m1[0x10000], 'M');           // bank signatures the program checks
    EXPECT_EQ(m1[0x14001], '2');
    EXPECT_EQ(m1[0x16001], '1');
    EXPECT_EQ(m1[0x17001], '0');
    std::vector<uint8_t> v1 = read_rom("913-v1.v1");
    std::vector<uint8_t> v2 = read_rom("913-v2.v2");
    ASSERT_FALSE(v1.empty());
    ASSERT_FALSE(v2.empty());
    int nonzero = 0;
    for (int i = 0; i < 0x1000; i++)
        nonzero += v1[i] != 0;
    EXPECT_GT(nonzero, 0x800);             // the drum sample is there
    nonzero = 0;
    for (int i = 0; i < 0x4000; i++)
        nonzero += v2[i] != 0;
    EXPECT_GT(nonzero, 0x2000);            // and the bell tone
}

} // namespace
