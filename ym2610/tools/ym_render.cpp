// ym_render STREAM OUT.wav: plays a register-write stream (format in
// ym_stream.h) through the chip and writes the mixed output (FM + ADPCM with
// the SSG added to both sides, clamped to 16 bits) as a 55,555 Hz stereo WAV.
#include "files/files.h"
#include "ym2610/tools/ym_stream.h"
#include "ym2610/ym2610.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    uint8_t header[WAV_HEADER_BYTES];
    wav_header(header, YM2610_SAMPLE_RATE, (uint32_t)total * 4);
    bool ok = out && fwrite(header, 1, sizeof header, out) == sizeof header &&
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
