// demo/art.cpp: everything the demo draws that is computed rather than assembled: sprite
// tiles, palettes, the raster colours and the zoom table. The ROM builder writes these into
// the ROM files; the screenshot tests compute their expected pixels from the same functions.
#include "demo/demo.h"

namespace demo {

int sprite_tile_pixel(uint32_t tile, int x, int y)
{
    if (x < 0 || x > 15 || y < 0 || y > 15)
        return 0;
    switch (tile) {
    case tile_solid:
        return 1;
    case tile_ball_top:
    case tile_ball_bottom: {
        // a 16x32 ellipse split over two tiles, brighter towards its centre
        int yy = tile == tile_ball_top ? y : y + 16;
        int dx = 2 * x - 15, dy = yy - 16;  // dx in half pixels
        int d = dx * dx + 4 * dy * dy;      // inside when below 16 * 16 * 4
        if (d >= 1024)
            return 0;
        return 15 - d * 14 / 1024;
    }
    case tile_stripes:
        return 1 + (x + y) % 15;
    case tile_ship: {
        // an arrow pointing up: body colour 1, outline colour 2
        int half = y / 2;            // half width grows down the tile
        int dx = x < 8 ? 7 - x : x - 8;
        if (y > 13 || dx > half)
            return 0;
        return dx == half || y == 13 ? 2 : 1;
    }
    case tile_checker:
        return ((x >> 2) ^ (y >> 2)) & 1 ? 2 : 1;
    case tile_wrap_h:
        return x < 8 ? 1 : 2;
    case tile_wrap_v:
        return 3;
    default:
        if (tile >= tile_anim_base && tile < tile_anim_base + 8)
            return (int)(tile - tile_anim_base) + 1;
        return 0;
    }
}

// Colour words: bit 15 dark, bits 14-12 extra low bits, then red, green, blue nibbles.
static uint16_t rgb(int r, int g, int b) { return (uint16_t)(r << 8 | g << 4 | b); }

uint16_t palette_word(int bank, int index)
{
    int pal = index >> 4, c = index & 15;
    if (c == 0)
        return 0x8000;  // transparent anyway; black
    switch (pal) {
    case pal_text_white: return c == 1 ? 0x7FFF : 0x8000;
    case pal_text_green: return c == 1 ? rgb(0, 15, 0) : 0x8000;
    case pal_text_grey: return c == 1 ? rgb(5, 5, 5) : 0x8000;
    case pal_text_red: return c == 1 ? rgb(15, 0, 0) : 0x8000;
    case pal_text_yellow: return c == 1 ? rgb(15, 15, 0) : 0x8000;
    case pal_ship:
        if (c == 1)
            return bank ? rgb(0, 15, 0) : rgb(15, 0, 0);
        return 0x7FFF;
    case pal_ball:
        return bank ? rgb(0, c / 2, c) : rgb(c, c / 2, 0);
    case pal_strip: {
        // a rainbow of 15 colours; the program rotates entries 1-15 every frame
        static const uint16_t rainbow[15] = {
            0x0F00, 0x0F40, 0x0F80, 0x0FC0, 0x0FF0, 0x08F0, 0x00F0, 0x00F8,
            0x00FF, 0x008F, 0x000F, 0x040F, 0x080F, 0x0F0F, 0x0F08};
        return rainbow[c - 1];
    }
    case pal_anim: {
        static const uint16_t eight[8] = {0x0F00, 0x0F80, 0x0FF0, 0x00F0, 0x00FF, 0x000F, 0x080F, 0x0FFF};
        return c <= 8 ? eight[c - 1] : 0x8000;
    }
    case pal_wrap:
        return c == 1 ? rgb(15, 0, 15) : c == 2 ? rgb(0, 15, 15) : rgb(15, 15, 0);
    default:
        return 0x8000;
    }
}

uint16_t raster_colour(int line)
{
    if (line < 0)
        line = 0;
    if (line > 223)
        line = 223;
    int red = line * 15 / 223;
    return rgb(red, line & 15, 15 - red);
}

uint8_t zoom_entry(int zoom, int n)
{
    // zoom z keeps z + 1 of a half's 256 lines, sampling the source evenly
    if (n > zoom)
        return 0xFF;  // past the shrunken picture: the last row of tile 15, blank in the demo
    return (uint8_t)(n * 256 / (zoom + 1));
}

uint32_t palette_argb(uint16_t v)
{
    int d = (v & 0x8000) ? 0 : 1;
    int r = ((v >> 8) & 15) << 2 | ((v >> 14) & 1) << 1 | d;
    int g = ((v >> 4) & 15) << 2 | ((v >> 13) & 1) << 1 | d;
    int b = (v & 15) << 2 | ((v >> 12) & 1) << 1 | d;
    return 0xFF000000u | (uint32_t)(r * 255 / 63) << 16 | (uint32_t)(g * 255 / 63) << 8 | (uint32_t)(b * 255 / 63);
}

} // namespace demo
