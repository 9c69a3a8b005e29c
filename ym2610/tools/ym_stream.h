// Register-write streams (the ym_render format) loaded and played through the
// chip, for ym_render and the tests that compare with reference renders.
//
// Stream lines ('#' starts a comment):
//   rom PATH   adds a V ROM piece (in order, at most 8); a relative PATH is
//              taken from the stream file's folder
//   F P V      writes byte V (hex) to port P (0-3) just before record F
//   end N      renders N records in total
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int YM_STREAM_MAX_PIECES = 8;

struct ym_stream_write {
    int64_t record;
    uint8_t port;
    uint8_t value;
};

struct ym_stream {
    ym_stream_write* writes;
    size_t write_count;
    int64_t records;                           // from the end line
    uint8_t* pieces[YM_STREAM_MAX_PIECES];     // V ROM pieces, one space in file order
    uint64_t sizes[YM_STREAM_MAX_PIECES];
    int piece_count;
};

// Reads a stream and its V ROM pieces; 0, or -1 after an "error: " line on stderr.
int ym_stream_load(const char* path, ym_stream* stream);

// Plays the stream from a chip reset: records x {left, right} as the sound
// board mixes them (FM and ADPCM with the SSG added to both sides, clamped to
// 16 bits). out holds 2 x records samples. Returns the render time in seconds.
double ym_stream_render(const ym_stream* stream, int16_t* out);

void ym_stream_free(ym_stream* stream);
