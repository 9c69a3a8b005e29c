// A reader for the program's screenshots: 8-bit RGB PNG files whose zlib stream holds
// stored deflate blocks only. Anything else is refused.
#include "demo/tests/png_read.h"

#include <cstdio>
#include <cstring>

static uint32_t be32(const uint8_t *p) { return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// out stays untouched until the headers and the data size have passed; a row with a nonzero filter
// byte still returns false after that, leaving out partly filled.
bool png_read_rgb(const char *path, png_image *out)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return false;
    std::vector<uint8_t> file;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        file.insert(file.end(), buf, buf + n);
    fclose(f);
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (file.size() < 8 || memcmp(file.data(), signature, 8) != 0)
        return false;
    std::vector<uint8_t> zlib;
    int width = 0, height = 0;
    // A chunk wraps its data in 12 bytes: length and type before it, CRC after it.
    for (size_t at = 8; at + 12 <= file.size();) {
        uint32_t length = be32(&file[at]);
        if (at + 12 + (size_t)length > file.size())
            return false;
        const uint8_t *type = &file[at + 4], *data = &file[at + 8];
        if (!memcmp(type, "IHDR", 4)) {
            // Accepts 8 bits per sample, colour type 2 (RGB) and no interlacing.
            if (length != 13 || data[8] != 8 || data[9] != 2 || data[12] != 0)
                return false;
            width = (int)be32(data);
            height = (int)be32(data + 4);
        } else if (!memcmp(type, "IDAT", 4)) {
            // IDAT chunks are pieces of one zlib stream and may split a deflate block anywhere, so
            // they are joined before parsing.
            zlib.insert(zlib.end(), data, data + length);
        } else if (!memcmp(type, "IEND", 4)) {
            break;
        }
        at += 12 + length;
    }
    if (width <= 0 || height <= 0 || zlib.size() < 2)
        return false;
    std::vector<uint8_t> raw;
    size_t at = 2;
    for (;;) {
        // A stored block has a five-byte header: the final flag in bit 0 and the type in bits 1-2
        // of the first byte, then the length, low byte first, and its complement.
        if (at + 5 > zlib.size() || (zlib[at] & 6) != 0)
            return false;  // only stored blocks
        bool last = zlib[at] & 1;
        size_t len = zlib[at + 1] | zlib[at + 2] << 8;
        if (at + 5 + len > zlib.size())
            return false;
        raw.insert(raw.end(), zlib.begin() + at + 5, zlib.begin() + at + 5 + len);
        at += 5 + len;
        if (last)
            break;
    }
    // A row is one filter byte plus three bytes per pixel: width 320 gives 961, so 224 rows need
    // exactly 215264 bytes.
    size_t stride = 3 * (size_t)width + 1;
    if (raw.size() != stride * height)
        return false;
    out->width = width;
    out->height = height;
    out->pixels.assign((size_t)width * height, 0);
    for (int y = 0; y < height; y++) {
        if (raw[y * stride] != 0)
            return false;  // no filters
        for (int x = 0; x < width; x++) {
            const uint8_t *p = &raw[y * stride + 1 + 3 * x];
            out->pixels[(size_t)y * width + x] = 0xFF000000u | p[0] << 16 | p[1] << 8 | p[2];
        }
    }
    return true;
}
