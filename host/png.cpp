// PNG screenshots with no compression library: the image goes into the zlib stream
// as stored deflate blocks, and both checksums are computed here.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "files/files.h"
#include "host/host.h"

namespace {

void put_be32(uint8_t* out, uint32_t value)
{
    out[0] = uint8_t(value >> 24);
    out[1] = uint8_t(value >> 16);
    out[2] = uint8_t(value >> 8);
    out[3] = uint8_t(value);
}

// One chunk: length, type, data, CRC of type and data.
void write_chunk(output_file* file, const char* type, const uint8_t* data, uint32_t length)
{
    uint8_t header[8];
    put_be32(header, length);
    memcpy(header + 4, type, 4);
    output_write(file, header, 8);
    output_write(file, data, length);
    uint32_t crc = crc32_update(0xFFFFFFFFu, header + 4, 4);
    crc = crc32_update(crc, data, length);
    uint8_t trailer[4];
    put_be32(trailer, crc ^ 0xFFFFFFFFu);
    output_write(file, trailer, 4);
}

const uint32_t stored_block_max = 65535;
const uint32_t adler_modulus = 65521;

}  // namespace

// Written beside the path and renamed over it when complete, so a failed write
// (a full disk) leaves the file that was there; -1 with errno set.
int png_write(const char* path, const uint32_t* pixels, int width, int height)
{

    // Image data: per row the filter byte 0, then red, green, blue per pixel.
    uint64_t image_length = (3 * uint64_t(width) + 1) * uint64_t(height);
    uint64_t blocks = (image_length + stored_block_max - 1) / stored_block_max;
    uint64_t stream_length = image_length + 5 * blocks + 6;
    uint8_t* image = (uint8_t*)malloc(image_length);
    uint8_t* stream = (uint8_t*)malloc(stream_length);
    if (!image || !stream) {
        free(image);
        free(stream);
        errno = ENOMEM;
        return -1;
    }
    uint8_t* out = image;
    for (int y = 0; y < height; y++) {
        *out++ = 0;
        const uint32_t* row = pixels + size_t(y) * size_t(width);
        for (int x = 0; x < width; x++) {
            *out++ = uint8_t(row[x] >> 16);
            *out++ = uint8_t(row[x] >> 8);
            *out++ = uint8_t(row[x]);
        }
    }

    // zlib stream: header, stored blocks, Adler-32 of the image data.
    uint8_t* s = stream;
    *s++ = 0x78;
    *s++ = 0x01;
    uint32_t adler_a = 1, adler_b = 0;
    for (uint64_t offset = 0; offset < image_length; offset += stored_block_max) {
        uint32_t length = uint32_t(image_length - offset < stored_block_max ? image_length - offset
                                                                             : stored_block_max);
        *s++ = offset + length == image_length ? 1 : 0;
        *s++ = uint8_t(length);
        *s++ = uint8_t(length >> 8);
        *s++ = uint8_t(~length);
        *s++ = uint8_t(~length >> 8);
        const uint8_t* from = image + offset;
        for (uint32_t i = 0; i < length; i++) {
            adler_a = (adler_a + from[i]) % adler_modulus;
            adler_b = (adler_b + adler_a) % adler_modulus;
        }
        memcpy(s, from, length);
        s += length;
    }
    put_be32(s, adler_b << 16 | adler_a);
    s += 4;

    output_file file;
    int result = output_open(&file, path);
    if (result == 0) {
        static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        output_write(&file, signature, 8);
        uint8_t ihdr[13];
        put_be32(ihdr, uint32_t(width));
        put_be32(ihdr + 4, uint32_t(height));
        ihdr[8] = 8;   // bit depth
        ihdr[9] = 2;   // RGB
        ihdr[10] = 0;  // deflate
        ihdr[11] = 0;  // no filter method extensions
        ihdr[12] = 0;  // not interlaced
        write_chunk(&file, "IHDR", ihdr, 13);
        write_chunk(&file, "IDAT", stream, uint32_t(s - stream));
        write_chunk(&file, "IEND", nullptr, 0);
        result = output_commit(&file);
    }
    int error = errno;
    free(image);
    free(stream);
    errno = error;
    return result;
}
