// Palette RAM at 0x400000-0x7FFFFF: two banks of 4,096 colour words, and beside
// them each colour already converted to a pixel, so drawing never converts.
#include "video/video_internal.h"

uint16_t palette_ram[2][4096];
uint32_t palette_argb[2][4096];
int palette_bank;

namespace {

// The current bank's 8 KB repeat over the whole range; an odd address reaches
// the word below it.
inline uint32_t colour_index(uint32_t address)
{
    return (address >> 1) & 0xFFF;
}

inline uint32_t widen(uint32_t c6)
{
    return c6 * 255 / 63;
}

}  // namespace

// Each channel is 6 bits: 4 colour bits, the channel's extra bit, then the
// shared dark bit inverted as the lowest bit.
uint32_t palette_convert(uint16_t value)
{
    uint32_t dark = (value & 0x8000) ? 0 : 1;
    uint32_t red = ((value >> 8) & 0xF) << 2 | ((value >> 14) & 1) << 1 | dark;
    uint32_t green = ((value >> 4) & 0xF) << 2 | ((value >> 13) & 1) << 1 | dark;
    uint32_t blue = (value & 0xF) << 2 | ((value >> 12) & 1) << 1 | dark;
    return 0xFF000000u | widen(red) << 16 | widen(green) << 8 | widen(blue);
}

uint16_t palette_read(uint32_t address)
{
    return palette_ram[palette_bank][colour_index(address)];
}

void palette_write(uint32_t address, uint16_t value)
{
    uint32_t index = colour_index(address);
    palette_ram[palette_bank][index] = value;
    palette_argb[palette_bank][index] = palette_convert(value);
}

void palette_set_bank(int value)
{
    palette_bank = value & 1;
}
