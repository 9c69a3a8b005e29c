// Graphics ROM conversion: the sprite image, the game and system fix ROMs to
// one byte per pixel, and the zoom ROM copied, so that drawing only indexes.
#include "video/video.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "video/video_internal.h"

uint8_t* sprite_tiles;
uint32_t sprite_tile_mask;
uint8_t* fix_tiles;
uint32_t fix_tile_count;
uint8_t* system_fix_tiles;
uint8_t zoom_table[65536];
int fix_source = 1;
uint32_t fix_bank_type;
int fix_banking;

namespace {

static_assert(std::endian::native == std::endian::little, "tile rows are assembled as little-endian words");

// spread[b] has bit k of b as byte k (pixel k from the left), so four planes
// combine into eight pixels with shifts and ORs.
struct plane_spread {
    uint64_t bytes[256];
    constexpr plane_spread() : bytes()
    {
        for (int b = 0; b < 256; b++)
            for (int k = 0; k < 8; k++)
                if (b & (1 << k))
                    bytes[b] |= uint64_t(1) << (8 * k);
    }
};
constexpr plane_spread spread;

// Eight pixels from four plane bytes: byte 0 gives colour bit 0, byte 2 bit 1,
// byte 1 bit 2, byte 3 bit 3.
inline void sprite_half_row(const uint8_t* planes, uint8_t* out)
{
    uint64_t pixels = spread.bytes[planes[0]] | spread.bytes[planes[2]] << 1 |
                      spread.bytes[planes[1]] << 2 | spread.bytes[planes[3]] << 3;
    std::memcpy(out, &pixels, 8);
}

void convert_sprite_tile(const uint8_t* tile, uint8_t* out)
{
    for (int r = 0; r < sprite_tile_rows; r++) {
        sprite_half_row(tile + 64 + 4 * r, out + 16 * r);  // left half
        sprite_half_row(tile + 4 * r, out + 16 * r + 8);   // right half
    }
}

// Each row's pixels are the nibbles, low first, of bytes 16+r, 24+r, r, 8+r.
void convert_fix_tile(const uint8_t* tile, uint8_t* out)
{
    static constexpr int byte_order[4] = {16, 24, 0, 8};
    for (int r = 0; r < fix_tile_rows; r++) {
        for (int j = 0; j < 4; j++) {
            uint8_t b = tile[byte_order[j] + r];
            out[8 * r + 2 * j] = b & 0xF;
            out[8 * r + 2 * j + 1] = b >> 4;
        }
    }
}

void convert_fix_rom(const uint8_t* rom, uint32_t tiles, uint8_t* out)
{
    for (uint32_t i = 0; i < tiles; i++)
        convert_fix_tile(rom + size_t(i) * fix_tile_rom_bytes, out + size_t(i) * fix_tile_bytes);
}

// The smallest power of two of slots holding every whole tile, at least 1
// (below 256 bytes) or 2, so the renderer can mask any tile number.
uint32_t sprite_slots(size_t tiles, size_t size)
{
    if (size < 2 * sprite_tile_rom_bytes)
        return 1;
    uint32_t slots = 2;
    while (tiles > slots)
        slots *= 2;
    return slots;
}

}  // namespace

int video_init(const uint8_t* sprite_image, size_t sprite_size,
               const uint8_t* s_rom, size_t s_size,
               const uint8_t* system_fix_rom, size_t system_fix_size,
               const uint8_t* zoom_rom, size_t zoom_size,
               uint32_t bank_type)
{
    video_free();
    size_t tiles = sprite_size / sprite_tile_rom_bytes;
    uint32_t slots = sprite_slots(tiles, sprite_size);
    fix_tile_count = uint32_t(s_size / fix_tile_rom_bytes);
    sprite_tiles = static_cast<uint8_t*>(calloc(slots, sprite_tile_bytes));
    // At least one tile, so that an empty S ROM still gives a valid buffer.
    fix_tiles = static_cast<uint8_t*>(calloc(fix_tile_count ? fix_tile_count : 1, fix_tile_bytes));
    system_fix_tiles = static_cast<uint8_t*>(calloc(system_fix_tile_count, fix_tile_bytes));
    if (!sprite_tiles || !fix_tiles || !system_fix_tiles) {
        video_free();
        fprintf(stderr, "error: out of memory converting the graphics ROMs\n");
        return -1;
    }

    for (size_t i = 0; i < tiles; i++)
        convert_sprite_tile(sprite_image + i * sprite_tile_rom_bytes, sprite_tiles + i * sprite_tile_bytes);
    sprite_tile_mask = slots - 1;

    convert_fix_rom(s_rom, fix_tile_count, fix_tiles);
    // A short system fix ROM converts as far as it goes; the rest stays blank.
    size_t system_tiles = system_fix_size / fix_tile_rom_bytes;
    if (system_tiles > system_fix_tile_count)
        system_tiles = system_fix_tile_count;
    convert_fix_rom(system_fix_rom, uint32_t(system_tiles), system_fix_tiles);

    fix_bank_type = bank_type;
    fix_banking = bank_type != 0 && s_size > fix_unbanked_size;

    size_t zoom_bytes = zoom_size < sizeof zoom_table ? zoom_size : sizeof zoom_table;
    std::memset(zoom_table, 0, sizeof zoom_table);
    if (zoom_bytes)
        std::memcpy(zoom_table, zoom_rom, zoom_bytes);
    render_zoom_changed();

    // The conversion of the word 0x0000, so cache and palette RAM agree.
    for (auto& bank : palette_argb)
        for (uint32_t& pixel : bank)
            pixel = palette_convert(0);
    return 0;
}

void video_select_fix(int value)
{
    fix_source = value;
}

void video_free()
{
    free(sprite_tiles);
    free(fix_tiles);
    free(system_fix_tiles);
    sprite_tiles = nullptr;
    fix_tiles = nullptr;
    system_fix_tiles = nullptr;
    sprite_tile_mask = 0;
    fix_tile_count = 0;
}
