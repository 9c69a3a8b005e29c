// Declarations shared by the files of the demo ROM builder (a build tool, not a library).
#pragma once
#include <cstddef>
#include <cstdint>

// romtool.cpp
bool write_file(const char *dir, const char *name, const uint8_t *data, size_t size);

// tiles.cpp
void encode_sprite_tile(const uint8_t pixels[256], uint8_t *image, uint32_t tile);  // into the pair-interleaved image
void encode_fix_tile(const uint8_t pixels[64], uint8_t out[32]);
bool make_sprite_roms(const char *dir);    // 913-c1.c1 .. 913-c6.c6
bool make_fix_roms(const char *dir);       // 913-s1.s1 and sfix.sfix
bool make_zoom_rom(const char *dir);       // 000-lo.lo
bool make_raster_table(const char *path);  // backdrop colour per timer expiry, included by the program

// samples.cpp
size_t adpcm_a_encode(const int16_t *pcm, size_t count, uint8_t *out);  // returns bytes written
size_t adpcm_b_encode(const int16_t *pcm, size_t count, uint8_t *out);
bool make_voice_roms(const char *dir);     // 913-v1.v1 and 913-v2.v2
