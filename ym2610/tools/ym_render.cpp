// ym_render STREAM OUT.wav: plays a register-write stream through the chip and
// writes the mixed output (FM + ADPCM with the SSG added to both sides,
// clamped to 16 bits) as a 55,555 Hz stereo WAV.
//
// Stream lines ('#' starts a comment):
//   rom PATH   adds a V ROM piece (in order, at most 8)
//   F P V      writes byte V (hex) to port P (0-3) just before record F
//   end N      renders N records in total
#include "ym2610/ym2610.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

constexpr int MAX_PIECES = 8;
constexpr uint32_t WAV_RATE = 55555;

struct stream_write {
    int64_t record;
    uint8_t port;
    uint8_t value;
};

// V ROM pieces seen as one space in file order, as the sound board does.
class render_interface : public ym2610_interface {
public:
    uint8_t* pieces[MAX_PIECES] = {};
    uint64_t sizes[MAX_PIECES] = {};
    int count = 0;

    uint8_t sample_memory_read(ym2610_access_class access, uint32_t address) override
    {
        if (access != YM2610_ACCESS_ADPCM_A && access != YM2610_ACCESS_ADPCM_B) return 0;
        uint64_t a = address;
        for (int i = 0; i < count; i++) {
            if (a < sizes[i]) return pieces[i][a];
            a -= sizes[i];
        }
        return 0;
    }
};

static uint8_t* read_file(const char* path, uint64_t* size)
{
    FILE* f = fopen(path, "rb");
    if (!f) return nullptr;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    uint8_t* data = (uint8_t*)malloc(n > 0 ? (size_t)n : 1);
    if (data && n > 0 && fread(data, 1, (size_t)n, f) != (size_t)n) {
        free(data);
        data = nullptr;
    }
    fclose(f);
    *size = n > 0 ? (uint64_t)n : 0;
    return data;
}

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

static int16_t clamp16(int32_t v)
{
    return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// Parses the stream; returns the number of records to render, or -1.
static int64_t parse_stream(FILE* f, render_interface* intf, stream_write** writes, size_t* count)
{
    char line[1024];
    int64_t end = -1, last = 0;
    size_t cap = 0;
    int number = 0;
    while (fgets(line, sizeof line, f)) {
        number++;
        char* hash = strchr(line, '#');
        if (hash) *hash = 0;
        char word[1024];
        if (sscanf(line, "%1023s", word) != 1) continue;
        if (strcmp(word, "rom") == 0) {
            char path[1024];
            if (sscanf(line, "%*s %1023s", path) != 1 || intf->count == MAX_PIECES) {
                fprintf(stderr, "error: line %d: bad rom line\n", number);
                return -1;
            }
            intf->pieces[intf->count] = read_file(path, &intf->sizes[intf->count]);
            if (!intf->pieces[intf->count]) {
                fprintf(stderr, "error: cannot read %s\n", path);
                return -1;
            }
            intf->count++;
        } else if (strcmp(word, "end") == 0) {
            if (sscanf(line, "%*s %ld", &end) != 1 || end < 0) {
                fprintf(stderr, "error: line %d: bad end line\n", number);
                return -1;
            }
        } else {
            long rec;
            unsigned port, value;
            if (sscanf(line, "%ld %u %x", &rec, &port, &value) != 3 || rec < last || port > 3 || value > 0xFF) {
                fprintf(stderr, "error: line %d: bad write line\n", number);
                return -1;
            }
            last = rec;
            if (*count == cap) {
                cap = cap ? cap * 2 : 256;
                *writes = (stream_write*)realloc(*writes, cap * sizeof **writes);
                if (!*writes) return -1;
            }
            (*writes)[(*count)++] = stream_write{rec, (uint8_t)port, (uint8_t)value};
        }
    }
    if (end < 0) fprintf(stderr, "error: the stream has no end line\n");
    return end;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: ym_render STREAM OUT.wav\n");
        return 2;
    }
    FILE* in = fopen(argv[1], "r");
    if (!in) {
        fprintf(stderr, "error: cannot open %s\n", argv[1]);
        return 1;
    }
    render_interface intf;
    stream_write* writes = nullptr;
    size_t write_count = 0;
    int64_t total = parse_stream(in, &intf, &writes, &write_count);
    fclose(in);
    if (total < 0 || total > 0x3FFFFFFF) return 1;

    int16_t* pcm = (int16_t*)malloc((size_t)(total ? total : 1) * 4);
    if (!pcm) return 1;
    ym2610_chip chip(intf, YM2610_FM_MASK_NEOGEO);
    chip.set_quality(YM2610_QUALITY_NATIVE);
    chip.update_rate();
    chip.reset();

    auto t0 = std::chrono::steady_clock::now();
    size_t next = 0;
    for (int64_t f = 0; f < total; f++) {
        while (next < write_count && writes[next].record <= f) {
            chip.write(writes[next].port, writes[next].value);
            next++;
        }
        ym2610_output o;
        chip.generate(&o, 1);
        pcm[f * 2] = clamp16(o.left + o.ssg);
        pcm[f * 2 + 1] = clamp16(o.right + o.ssg);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    FILE* out = fopen(argv[2], "wb");
    uint8_t header[44];
    wav_header(header, (uint32_t)total);
    bool ok = out && fwrite(header, 1, 44, out) == 44 &&
              fwrite(pcm, 4, (size_t)total, out) == (size_t)total;
    if (out && fclose(out) != 0) ok = false;
    free(pcm);
    free(writes);
    for (int i = 0; i < intf.count; i++) free(intf.pieces[i]);
    if (!ok) {
        fprintf(stderr, "error: cannot write %s\n", argv[2]);
        return 1;
    }
    printf("samples_per_second: %.0f\n", seconds > 0 ? total / seconds : 0.0);
    return 0;
}
