// ym_render STREAM OUT.wav: plays a register-write stream (format in
// ym_stream.h) through the chip and writes the mixed output (FM + ADPCM with
// the SSG added to both sides, clamped to 16 bits) as a 55,555 Hz stereo WAV.
#include "ym2610/tools/ym_stream.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

constexpr uint32_t WAV_RATE = 55555;

static void put16(uint8_t* p, uint32_t v) { p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8); }
static void put32(uint8_t* p, uint32_t v) { put16(p, v & 0xFFFF); put16(p + 2, v >> 16); }

static void wav_header(uint8_t* h, uint32_t frames)
{
    uint32_t data_bytes = frames * 4;
    memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data_bytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);
    put16(h + 22, 2);
    put32(h + 24, WAV_RATE);
    put32(h + 28, WAV_RATE * 4);
    put16(h + 32, 4);
    put16(h + 34, 16);
    memcpy(h + 36, "data", 4);
    put32(h + 40, data_bytes);
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: ym_render STREAM OUT.wav\n");
        return 2;
    }
    ym_stream stream;
    if (ym_stream_load(argv[1], &stream) != 0) return 1;
    int64_t total = stream.records;
    int16_t* pcm = (int16_t*)malloc((size_t)(total ? total : 1) * 4);
    if (!pcm) {
        ym_stream_free(&stream);
        return 1;
    }
    double seconds = ym_stream_render(&stream, pcm);
    ym_stream_free(&stream);

    FILE* out = fopen(argv[2], "wb");
    uint8_t header[44];
    wav_header(header, (uint32_t)total);
    bool ok = out && fwrite(header, 1, 44, out) == 44 &&
              fwrite(pcm, 4, (size_t)total, out) == (size_t)total;
    if (out && fclose(out) != 0) ok = false;
    free(pcm);
    if (!ok) {
        fprintf(stderr, "error: cannot write %s\n", argv[2]);
        return 1;
    }
    printf("samples_per_second: %.0f\n", seconds > 0 ? total / seconds : 0.0);
    return 0;
}
