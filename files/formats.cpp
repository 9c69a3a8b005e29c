// File formats that more than one program reads or writes: the WAV header (the
// program's sound file, the YM2610 renderer's) and the uncovered-entry list (the
// program rewrites it, the translator reads it).
#include "files/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

void put_le16(uint8_t* out, uint32_t value)
{
    out[0] = uint8_t(value);
    out[1] = uint8_t(value >> 8);
}

namespace {

constexpr size_t list_line_max = 64;

void put_le32(uint8_t* out, uint32_t value)
{
    put_le16(out, value);
    put_le16(out + 2, value >> 16);
}

}  // namespace

void wav_header(uint8_t* out, uint32_t sample_rate, uint32_t data_bytes)
{
    std::memcpy(out, "RIFF", 4);
    put_le32(out + 4, 36 + data_bytes);
    std::memcpy(out + 8, "WAVE", 4);
    std::memcpy(out + 12, "fmt ", 4);
    put_le32(out + 16, 16);
    put_le16(out + 20, 1);  // PCM
    put_le16(out + 22, 2);  // stereo
    put_le32(out + 24, sample_rate);
    put_le32(out + 28, sample_rate * 4);
    put_le16(out + 32, 4);   // bytes per frame
    put_le16(out + 34, 16);  // bits per sample
    std::memcpy(out + 36, "data", 4);
    put_le32(out + 40, data_bytes);
}

int address_list_append(address_list* list, uint32_t value)
{
    if (list->count == list->capacity) {
        size_t capacity = list->capacity ? list->capacity * 2 : 1024;
        uint32_t* grown = static_cast<uint32_t*>(std::realloc(list->values, capacity * sizeof(uint32_t)));
        if (!grown)
            return -1;
        list->values = grown;
        list->capacity = capacity;
    }
    list->values[list->count++] = value;
    return 0;
}

// Only a regular file is read: a FIFO or a device could block or never end.
int entry_list_read(const char* path, address_list* list)
{
    FILE* f = open_regular(path);
    if (!f)
        return errno;
    char line[list_line_max];
    int result = 0;
    while (result == 0 && std::fgets(line, sizeof line, f)) {
        char* end;
        unsigned long value = std::strtoul(line, &end, 16);
        if (end != line && address_list_append(list, uint32_t(value)) != 0)
            result = ENOMEM;
    }
    if (result == 0 && std::ferror(f))
        result = errno ? errno : EIO;
    std::fclose(f);
    return result;
}
