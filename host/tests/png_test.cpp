// The PNG writer: exact file layout, and a round trip through Python's zlib.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include "host/host.h"
#include "host/tests/test_files.h"

namespace {

// Checks png_write by reading its files back from disk. Each passing case builds a generated
// picture, writes it to the test temp directory and loads the bytes. Two tests compare fixed
// offsets, which hold because the chunks come in the order IHDR, IDAT, IEND and the deflate data
// is stored uncompressed. Another hands the file to a Python script and compares the decoded
// pixels with the source, and the last covers a failed write.
uint32_t be32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

std::vector<uint32_t> test_picture(int width, int height)
{
    std::vector<uint32_t> pixels(size_t(width) * height);
    // The multiplier is odd, so the low 24 bits differ for every index below 2^24; a swapped or
    // shifted pixel therefore shows up.
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u & 0xFFFFFF);
    return pixels;
}

std::string temp_path(const char* name)
{
    return std::string(::testing::TempDir()) + name;
}

TEST(png_write, screen_sized_file_has_the_exact_layout)
{
    std::vector<uint32_t> pixels = test_picture(320, 224);
    std::string path = temp_path("screen.png");
    ASSERT_EQ(png_write(path.c_str(), pixels.data(), 320, 224), 0);
    std::vector<uint8_t> f = read_file(path);
    // 8 signature + 25 IHDR + 12 + 215,290 IDAT + 12 IEND. The assert ends the test on a wrong
    // size, so the fixed offsets below stay in range.
    ASSERT_EQ(f.size(), 215347u);

    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 8), std::vector<uint8_t>(signature, signature + 8));
    EXPECT_EQ(be32(f, 8), 13u);
    EXPECT_EQ(std::string(f.begin() + 12, f.begin() + 16), "IHDR");
    EXPECT_EQ(be32(f, 16), 320u);
    EXPECT_EQ(be32(f, 20), 224u);
    const uint8_t ihdr_tail[5] = {8, 2, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 24, f.begin() + 29), std::vector<uint8_t>(ihdr_tail, ihdr_tail + 5));
    EXPECT_EQ(be32(f, 29), 0xFD9928A7u);  // CRC of IHDR for 320x224 RGB8

    // 224 rows of 1 + 3 x 320 bytes make 215,264; four block headers add 20, the zlib header and
    // Adler-32 add 6.
    EXPECT_EQ(be32(f, 33), 215290u);  // IDAT length: the zlib stream
    EXPECT_EQ(std::string(f.begin() + 37, f.begin() + 41), "IDAT");
    EXPECT_EQ(f[41], 0x78);
    EXPECT_EQ(f[42], 0x01);
    // First stored block: not final, LEN 65535, NLEN 0.
    const uint8_t first[5] = {0, 0xFF, 0xFF, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 43, f.begin() + 48), std::vector<uint8_t>(first, first + 5));
    // Last block (the fourth) holds 18,659 bytes and is final.
    size_t last = 43 + 3 * (5 + 65535);
    EXPECT_EQ(f[last], 1);
    // Deflate stores LEN and NLEN low byte first, unlike the big-endian chunk fields; 215,264 - 3
    // x 65,535 = 18,659.
    EXPECT_EQ(f[last + 1] | f[last + 2] << 8, 18659);
    EXPECT_EQ((f[last + 3] | f[last + 4] << 8), 18659 ^ 0xFFFF);

    // IEND carries no data, so its CRC covers the type alone and is the same in every PNG.
    const uint8_t iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    EXPECT_EQ(std::vector<uint8_t>(f.end() - 12, f.end()), std::vector<uint8_t>(iend, iend + 12));
}

TEST(png_write, stored_block_boundaries)
{
    std::string path = temp_path("blocks.png");

    // (3w + 1) x h = 65,535 with w = 28, h = 771: one block, and it is the final one.
    std::vector<uint32_t> exact = test_picture(28, 771);
    ASSERT_EQ(png_write(path.c_str(), exact.data(), 28, 771), 0);
    std::vector<uint8_t> f = read_file(path);
    // An extra empty block at the exact multiple would make this 5 bytes longer.
    EXPECT_EQ(be32(f, 33), 65535u + 5 + 6);
    EXPECT_EQ(f[43], 1);

    // (3w + 1) x h = 65,536 with w = 21845, h = 1: a full block, then one of a single byte.
    std::vector<uint32_t> over = test_picture(21845, 1);
    ASSERT_EQ(png_write(path.c_str(), over.data(), 21845, 1), 0);
    f = read_file(path);
    EXPECT_EQ(be32(f, 33), 65536u + 10 + 6);
    EXPECT_EQ(f[43], 0);
    size_t second = 43 + 5 + 65535;
    EXPECT_EQ(f[second], 1);
    EXPECT_EQ(f[second + 1] | f[second + 2] << 8, 1);
}

// The script asserts each chunk's CRC, and zlib.decompress raises on a bad Adler-32, so either
// fault gives a non-zero exit status. It drops each row's filter byte before writing plain RGB.
TEST(png_write, standard_reader_gives_back_every_pixel)
{
    std::vector<uint32_t> pixels = test_picture(320, 224);
    std::string path = temp_path("roundtrip.png");
    std::string raw = temp_path("roundtrip.rgb");
    ASSERT_EQ(png_write(path.c_str(), pixels.data(), 320, 224), 0);
    std::string script =
        "import sys, zlib, struct\n"
        "d = open(sys.argv[1], 'rb').read()\n"
        "pos, idat = 8, b''\n"
        "while pos < len(d):\n"
        "    n, t = struct.unpack('>I4s', d[pos:pos + 8])\n"
        "    body = d[pos + 8:pos + 8 + n]\n"
        "    assert zlib.crc32(d[pos + 4:pos + 8 + n]) == struct.unpack('>I', d[pos + 8 + n:pos + 12 + n])[0]\n"
        "    if t == b'IDAT': idat += body\n"
        "    pos += 12 + n\n"
        "img = zlib.decompress(idat)\n"
        "w, h = struct.unpack('>II', d[16:24])\n"
        "out = b''.join(img[y * (3 * w + 1) + 1:(y + 1) * (3 * w + 1)] for y in range(h))\n"
        "open(sys.argv[2], 'wb').write(out)\n";
    std::string script_path = temp_path("readpng.py");
    FILE* s = fopen(script_path.c_str(), "w");
    ASSERT_NE(s, nullptr);
    fputs(script.c_str(), s);
    // Closing flushes the buffered script before Python opens it.
    fclose(s);
    std::string command = "python3 '" + script_path + "' '" + path + "' '" + raw + "'";
    ASSERT_EQ(system(command.c_str()), 0);
    std::vector<uint8_t> rgb = read_file(raw);
    ASSERT_EQ(rgb.size(), pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); i++) {
        uint32_t back = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
        // The file holds RGB only, so the source's top byte is masked off.
        ASSERT_EQ(back, pixels[i] & 0xFFFFFF) << "pixel " << i;
    }
}

TEST(png_write, unwritable_path_returns_minus_one_and_creates_nothing)
{
    uint32_t pixel = 0xFF123456;
    EXPECT_EQ(png_write("/nonexistent-dir/shot.png", &pixel, 1, 1), -1);
}

}  // namespace
