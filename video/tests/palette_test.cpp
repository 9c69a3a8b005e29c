/*
 * Checks the palette's colour conversion, address decoding and two banks. The tests write words
 * through palette_write, then look at both stores behind it: the raw words in palette_ram and the
 * converted pixels in palette_argb. These arrays and the current bank are globals, so the fixture
 * resets them before each test.
 */
#include <gtest/gtest.h>

#include "video/video_internal.h"

namespace {

class Palette : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int b = 0; b < 2; b++)
            for (int i = 0; i < 4096; i++) {
                palette_ram[b][i] = 0;
                // The pixel that word 0 converts to, so both arrays agree at the start.
                palette_argb[b][i] = 0xFF040404;
            }
        palette_set_bank(0);
    }
};

TEST_F(Palette, Conversions)
{
    struct {
        uint16_t word;
        uint32_t pixel;
    } cases[] = {
        {0x0000, 0xFF040404}, {0x8000, 0xFF000000}, {0x7FFF, 0xFFFFFFFF}, {0xFFFF, 0xFFFAFAFA},
        {0x0F00, 0xFFF60404}, {0x4F00, 0xFFFF0404}, {0x8F00, 0xFFF20000}, {0x0800, 0xFF850404},
        {0x1000, 0xFF04040C}, {0x0001, 0xFF040414},
        {0x2000, 0xFF040C04},  // green's extra bit
        {0x80F0, 0xFF00F200},
    };
    for (auto c : cases) {
        palette_write(0x400000, c.word);
        EXPECT_EQ(palette_argb[0][0], c.pixel) << std::hex << c.word;
        EXPECT_EQ(palette_convert(c.word), c.pixel) << std::hex << c.word;
    }
}

TEST_F(Palette, AddressMirrors)
{
    palette_write(0x400002, 0x1234);
    EXPECT_EQ(palette_ram[0][1], 0x1234);
    EXPECT_EQ(palette_read(0x402002), 0x1234);
    // Only the low 13 address bits count and bit 0 is dropped: 0x7FE003 gives offset 3, word 1.
    EXPECT_EQ(palette_read(0x7FE003), 0x1234);
    EXPECT_EQ(palette_read(0x400003), 0x1234);
    palette_write(0x7FFFFF, 0x4321);  // last word of every mirror
    EXPECT_EQ(palette_ram[0][4095], 0x4321);
    EXPECT_EQ(palette_read(0x401FFE), 0x4321);
}

TEST_F(Palette, BanksKeepTheirColours)
{
    EXPECT_EQ(palette_read(0x400010), 0) << "zero before any write";
    palette_write(0x400010, 0x0F00);
    palette_set_bank(1);
    EXPECT_EQ(palette_bank, 1);
    EXPECT_EQ(palette_read(0x400010), 0);
    palette_write(0x400010, 0x00F0);
    EXPECT_EQ(palette_argb[1][8], palette_convert(0x00F0));
    // Only bit 0 selects, so 2 is bank 0, whose word the write to bank 1 left alone.
    palette_set_bank(2);
    EXPECT_EQ(palette_bank, 0);
    EXPECT_EQ(palette_read(0x400010), 0x0F00);
    EXPECT_EQ(palette_argb[0][8], 0xFFF60404u);
    palette_set_bank(3);
    EXPECT_EQ(palette_bank, 1);
    EXPECT_EQ(palette_read(0x400010), 0x00F0);
}

}  // namespace
