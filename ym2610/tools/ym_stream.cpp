// Loading and playing register-write streams.
#include "ym2610/tools/ym_stream.h"
#include "ym2610/ym2610.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// V ROM pieces seen as one space in file order, as the sound board does.
class stream_interface : public ym2610_interface {
public:
    // Borrowed: must be set before the chip first reads sample memory and must outlive the chip,
    // since reads use the pieces in place.
    const ym_stream* stream = nullptr;

    uint8_t sample_memory_read(ym2610_access_class access, uint32_t address) override
    {
        if (access != YM2610_ACCESS_ADPCM_A && access != YM2610_ACCESS_ADPCM_B) return 0;
        uint64_t a = address;
        // Each piece's size is taken off until the address falls inside one: with pieces of
        // 0x100000 and 0x80000 bytes, address 0x120000 reads offset 0x20000 of the second.
        // Addresses past the last piece read 0.
        for (int i = 0; i < stream->piece_count; i++) {
            if (a < stream->sizes[i]) return stream->pieces[i][a];
            a -= stream->sizes[i];
        }
        return 0;
    }
};

// The caller frees the result. An empty file still gives a one-byte buffer with size 0, so null
// always means failure; a short read counts as failure too.
uint8_t* read_file(const char* path, uint64_t* size)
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

// A relative path in a stream names a file beside the stream, wherever the
// tool is run from. Returns false when the result does not fit.
bool resolve_path(const char* stream_path, const char* path, char* out, size_t size)
{
    const char* slash = strrchr(stream_path, '/');
    int n;
    if (path[0] == '/' || !slash) {
        n = snprintf(out, size, "%s", path);
    } else {
        n = snprintf(out, size, "%.*s/%s", (int)(slash - stream_path), stream_path, path);
    }
    // snprintf returns the length it wanted to write, so a result equal to size has already lost
    // its last character.
    return n >= 0 && (size_t)n < size;
}

// Handles one line, modifying it in place; 0 also covers blank and comment-only lines. cap and
// last carry the array capacity and the latest record number from line to line.
int parse_line(const char* path, int number, char* line, ym_stream* s, size_t* cap, int64_t* last)
{
    char* hash = strchr(line, '#');
    if (hash) *hash = 0;
    char word[1024];
    if (sscanf(line, "%1023s", word) != 1) return 0;
    if (strcmp(word, "rom") == 0) {
        char name[1024], full[2048];
        if (sscanf(line, "%*s %1023s", name) != 1 || s->piece_count == YM_STREAM_MAX_PIECES) {
            fprintf(stderr, "error: %s:%d: bad rom line\n", path, number);
            return -1;
        }
        if (!resolve_path(path, name, full, sizeof full)) {
            fprintf(stderr, "error: %s:%d: rom path too long\n", path, number);
            return -1;
        }
        // The count goes up only after a successful read, so ym_stream_free after an error sees
        // just the complete pieces.
        s->pieces[s->piece_count] = read_file(full, &s->sizes[s->piece_count]);
        if (!s->pieces[s->piece_count]) {
            fprintf(stderr, "error: cannot read %s\n", full);
            return -1;
        }
        s->piece_count++;
    } else if (strcmp(word, "end") == 0) {
        // At the upper limit, 0x3FFFFFFF records x 4 bytes = 0xFFFFFFFC, which still fits the
        // 32-bit byte count ym_render passes to wav_header.
        if (sscanf(line, "%*s %ld", &s->records) != 1 || s->records < 0 || s->records > 0x3FFFFFFF) {
            fprintf(stderr, "error: %s:%d: bad end line\n", path, number);
            return -1;
        }
    } else {
        long rec;
        unsigned port, value;
        // Record numbers may repeat but not go back, because ym_stream_render walks the writes in
        // a single pass.
        if (sscanf(line, "%ld %u %x", &rec, &port, &value) != 3 || rec < *last || port > 3 || value > 0xFF) {
            fprintf(stderr, "error: %s:%d: bad write line\n", path, number);
            return -1;
        }
        *last = rec;
        if (s->write_count == *cap) {
            *cap = *cap ? *cap * 2 : 256;
            // The old array stays in s->writes until realloc succeeds, so a failure leaves it for
            // ym_stream_free to release.
            ym_stream_write* grown = (ym_stream_write*)realloc(s->writes, *cap * sizeof *grown);
            if (!grown) return -1;
            s->writes = grown;
        }
        s->writes[s->write_count++] = ym_stream_write{rec, (uint8_t)port, (uint8_t)value};
    }
    return 0;
}

}  // namespace

int ym_stream_load(const char* path, ym_stream* s)
{
    memset(s, 0, sizeof *s);
    // Marks the end line as not seen yet; 0 is a valid record count.
    s->records = -1;
    FILE* f = fopen(path, "r");
    if (!f) {
        fprintf(stderr, "error: cannot open %s\n", path);
        return -1;
    }
    char line[1024];
    size_t cap = 0;
    int64_t last = 0;
    int number = 0, result = 0;
    while (result == 0 && fgets(line, sizeof line, f)) result = parse_line(path, ++number, line, s, &cap, &last);
    fclose(f);
    if (result == 0 && s->records < 0) {
        fprintf(stderr, "error: %s has no end line\n", path);
        result = -1;
    }
    // On failure the stream is left empty, so the caller has nothing to free.
    if (result != 0) ym_stream_free(s);
    return result;
}

static int16_t clamp16(int32_t v)
{
    return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

double ym_stream_render(const ym_stream* s, int16_t* out)
{
    stream_interface intf;
    intf.stream = s;
    ym2610_chip chip(intf, YM2610_FM_MASK_NEOGEO);
    chip.set_quality(YM2610_QUALITY_NATIVE);
    chip.update_rate();
    chip.reset();

    // The clock starts after the chip is built and reset, so only writes and generation are timed.
    auto t0 = std::chrono::steady_clock::now();
    size_t next = 0;
    for (int64_t f = 0; f < s->records; f++) {
        // Applies all writes due by record f in stream order, before f is generated. Writes
        // numbered at or past the record count are never played.
        while (next < s->write_count && s->writes[next].record <= f) {
            chip.write(s->writes[next].port, s->writes[next].value);
            next++;
        }
        ym2610_output o;
        chip.generate(&o, 1);
        // The sum is clamped in 32 bits before narrowing: 30000 + 5000 gives 32767 instead of
        // wrapping negative.
        out[f * 2] = clamp16(o.left + o.ssg);
        out[f * 2 + 1] = clamp16(o.right + o.ssg);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void ym_stream_free(ym_stream* s)
{
    free(s->writes);
    for (int i = 0; i < s->piece_count; i++) free(s->pieces[i]);
    // Clearing the pointers and counts makes a second call harmless.
    memset(s, 0, sizeof *s);
}
