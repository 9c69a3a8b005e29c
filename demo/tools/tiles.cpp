// Graphics ROMs of the demo: sprite tiles in the C ROM format, the font in the S ROM format,
// the zoom table, and the raster colour table that the program includes.
#include "demo/demo.h"
#include "demo/tools/romtool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static const uint32_t sprite_image_size = 24u << 20;  // three pairs of 4 MB files
static const uint32_t sprite_file_size = 4u << 20;
static const uint32_t fix_rom_size = 0x20000;
static const uint32_t zoom_rom_size = 0x20000;

// Each 16-pixel row is two halves of 8 pixels, four bit planes per half: the right half at
// tile byte 4r, the left half at 64 + 4r; plane bytes 0, 2, 1, 3 hold colour bits 0, 1, 2, 3.
void encode_sprite_tile(const uint8_t pixels[256], uint8_t *image, uint32_t tile)
{
    uint8_t *t = image + (size_t)tile * 128;
    static const int plane_byte[4] = {0, 2, 1, 3};
    for (int r = 0; r < 16; r++)
        for (int half = 0; half < 2; half++) {
            uint8_t *group = t + (half ? 4 * r : 64 + 4 * r);
            for (int k = 0; k < 8; k++) {
                int c = pixels[r * 16 + half * 8 + k];
                for (int bit = 0; bit < 4; bit++)
                    if (c >> bit & 1)
                        group[plane_byte[bit]] |= (uint8_t)(1 << k);
            }
        }
}

// Row r of a fix tile: pixels 0-1 in byte 16 + r, 2-3 in 24 + r, 4-5 in r, 6-7 in 8 + r,
// the left pixel of each pair in the low nibble.
void encode_fix_tile(const uint8_t pixels[64], uint8_t out[32])
{
    static const int column_byte[4] = {16, 24, 0, 8};
    memset(out, 0, 32);
    for (int r = 0; r < 8; r++)
        for (int pair = 0; pair < 4; pair++)
            out[column_byte[pair] + r] = (uint8_t)(pixels[r * 8 + 2 * pair] | pixels[r * 8 + 2 * pair + 1] << 4);
}

bool make_sprite_roms(const char *dir)
{
    uint8_t *image = (uint8_t *)calloc(sprite_image_size, 1);
    uint8_t *file = (uint8_t *)malloc(sprite_file_size);
    if (!image || !file) {
        free(image);
        free(file);
        return false;
    }
    static const uint32_t tiles[] = {demo::tile_solid, demo::tile_ball_top, demo::tile_ball_bottom,
                                     demo::tile_stripes, demo::tile_ship, demo::tile_checker,
                                     demo::tile_anim_base + 0, demo::tile_anim_base + 1,
                                     demo::tile_anim_base + 2, demo::tile_anim_base + 3,
                                     demo::tile_anim_base + 4, demo::tile_anim_base + 5,
                                     demo::tile_anim_base + 6, demo::tile_anim_base + 7,
                                     demo::tile_wrap_h, demo::tile_wrap_v};
    for (uint32_t tile : tiles) {
        uint8_t pixels[256];
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                pixels[y * 16 + x] = (uint8_t)demo::sprite_tile_pixel(tile, x, y);
        encode_sprite_tile(pixels, image, tile);
    }
    // The loader interleaves each pair byte by byte: even image bytes from the first file.
    bool ok = true;
    for (int pair = 0; pair < 3 && ok; pair++)
        for (int second = 0; second < 2 && ok; second++) {
            const uint8_t *src = image + (size_t)pair * 2 * sprite_file_size + second;
            for (uint32_t i = 0; i < sprite_file_size; i++)
                file[i] = src[2 * i];
            char name[32];
            int n = pair * 2 + second + 1;
            snprintf(name, sizeof name, "913-c%d.c%d", n, n);
            ok = write_file(dir, name, file, sprite_file_size);
        }
    free(image);
    free(file);
    return ok;
}

bool make_fix_roms(const char *dir)
{
    // Both carry the same font, but the system one draws in another colour index, so a
    // screenshot tells which fix ROM the layer shows.
    bool ok = true;
    for (int system = 0; system < 2 && ok; system++) {
        uint8_t *rom = (uint8_t *)calloc(fix_rom_size, 1);
        if (!rom)
            return false;
        for (int code = 0x20; code <= demo::fix_solid_tile; code++) {
            uint8_t pixels[64];
            for (int y = 0; y < 8; y++)
                for (int x = 0; x < 8; x++)
                    pixels[y * 8 + x] = (uint8_t)demo::fix_glyph_pixel(code, x, y, system ? demo::system_fix_body : 1);
            encode_fix_tile(pixels, rom + code * 32);
        }
        ok = write_file(dir, system ? "sfix.sfix" : "913-s1.s1", rom, fix_rom_size);
        free(rom);
    }
    return ok;
}

bool make_zoom_rom(const char *dir)
{
    uint8_t *rom = (uint8_t *)calloc(zoom_rom_size, 1);
    if (!rom)
        return false;
    for (int z = 0; z < 256; z++)
        for (int n = 0; n < 256; n++)
            rom[z * 256 + n] = demo::zoom_entry(z, n);
    bool ok = write_file(dir, "000-lo.lo", rom, zoom_rom_size);
    free(rom);
    return ok;
}

// Big-endian words the program includes: both palette banks (32 palettes of 16 colours each),
// then the backdrop colour for each LSPC timer expiry counted from the vblank.
bool make_raster_table(const char *path)
{
    const int palette_words = demo::palette_count * 16;
    const int raster_words = 300;
    uint8_t out[(2 * palette_words + raster_words) * 2];
    int k = 0;
    for (int bank = 0; bank < 2; bank++)
        for (int i = 0; i < palette_words; i++, k += 2) {
            uint16_t w = demo::palette_word(bank, i);
            out[k] = (uint8_t)(w >> 8);
            out[k + 1] = (uint8_t)w;
        }
    for (int i = 0; i < raster_words; i++, k += 2) {
        uint16_t w = demo::raster_colour(i - demo::raster_first_table_line);
        out[k] = (uint8_t)(w >> 8);
        out[k + 1] = (uint8_t)w;
    }
    return write_file(nullptr, path, out, sizeof out);
}
