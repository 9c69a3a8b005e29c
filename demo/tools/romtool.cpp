// demo_romtool: writes the demo ROM files that are data rather than code, and turns
// assembled program images into the byte-swapped, padded files the loader reads.
//   demo_romtool gfx DIR            sprite, fix and zoom ROMs
//   demo_romtool voice DIR          ADPCM sample ROMs
//   demo_romtool raster FILE        raster colour table for the program
//   demo_romtool p2 DIR             banked data ROM
//   demo_romtool image IN OUT SIZE swap|plain   pad (and byte-swap) an assembled image
#include "demo/tools/romtool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool write_file(const char *dir, const char *name, const uint8_t *data, size_t size)
{
    char path[1024];
    if (dir)
        snprintf(path, sizeof path, "%s/%s", dir, name);
    else
        snprintf(path, sizeof path, "%s", name);
    FILE *f = fopen(path, "wb");
    if (!f) {
        fprintf(stderr, "error: cannot write %s\n", path);
        return false;
    }
    bool ok = fwrite(data, 1, size, f) == size;
    ok = fclose(f) == 0 && ok;
    if (!ok)
        fprintf(stderr, "error: cannot write %s\n", path);
    return ok;
}

// Second program ROM: two 1 MB banks, each marked at its start and in its last page so the
// program can tell which bank the window shows.
static bool make_p2(const char *dir)
{
    const size_t bank_size = 0x100000;
    uint8_t *image = (uint8_t *)calloc(2 * bank_size, 1);
    if (!image)
        return false;
    for (int bank = 0; bank < 2; bank++) {
        uint8_t *b = image + bank * bank_size;
        memcpy(b, bank ? "BNK1" : "BNK0", 4);
        memcpy(b + 0xF0000, bank ? "END1" : "END0", 4);
        for (int i = 0; i < 256; i++) {
            uint16_t w = (uint16_t)(i ^ (bank ? 0xA5A5 : 0x5A5A));
            b[16 + 2 * i] = (uint8_t)(w >> 8);
            b[17 + 2 * i] = (uint8_t)w;
        }
    }
    for (size_t k = 0; k + 1 < 2 * bank_size; k += 2) {  // stored byte-swapped, as the loader expects
        uint8_t t = image[k];
        image[k] = image[k + 1];
        image[k + 1] = t;
    }
    bool ok = write_file(dir, "913-p2.sp2", image, 2 * bank_size);
    free(image);
    return ok;
}

// Pads an assembled image to its ROM size and, for 68000 ROMs, swaps the bytes of every word.
static bool make_image(const char *in, const char *out, size_t size, bool swap)
{
    FILE *f = fopen(in, "rb");
    if (!f) {
        fprintf(stderr, "error: cannot open %s\n", in);
        return false;
    }
    uint8_t *image = (uint8_t *)calloc(size, 1);
    size_t n = image ? fread(image, 1, size + 1, f) : 0;
    fclose(f);
    if (!image || n > size) {
        fprintf(stderr, "error: %s does not fit in %zu bytes\n", in, size);
        free(image);
        return false;
    }
    if (swap)
        for (size_t k = 0; k + 1 < size; k += 2) {
            uint8_t t = image[k];
            image[k] = image[k + 1];
            image[k + 1] = t;
        }
    bool ok = write_file(nullptr, out, image, size);
    free(image);
    return ok;
}

int main(int argc, char **argv)
{
    if (argc == 3 && !strcmp(argv[1], "gfx"))
        return make_sprite_roms(argv[2]) && make_fix_roms(argv[2]) && make_zoom_rom(argv[2]) ? 0 : 1;
    if (argc == 3 && !strcmp(argv[1], "voice"))
        return make_voice_roms(argv[2]) ? 0 : 1;
    if (argc == 3 && !strcmp(argv[1], "raster"))
        return make_raster_table(argv[2]) ? 0 : 1;
    if (argc == 3 && !strcmp(argv[1], "p2"))
        return make_p2(argv[2]) ? 0 : 1;
    if (argc == 6 && !strcmp(argv[1], "image"))
        return make_image(argv[2], argv[3], strtoul(argv[4], nullptr, 0), !strcmp(argv[5], "swap")) ? 0 : 1;
    fprintf(stderr, "usage: %s gfx|voice DIR, raster FILE, p2 DIR, image IN OUT SIZE swap|plain\n", argv[0]);
    return 2;
}
