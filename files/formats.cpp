// File formats that more than one program reads or writes: the WAV header (the
// program's sound file, the YM2610 renderer's) and the uncovered-entry list (the
// program rewrites it, the translator reads it: both through entry_list_read).
#include "files/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void put_le16(uint8_t* out, uint32_t value)
{
    out[0] = uint8_t(value);
    out[1] = uint8_t(value >> 8);
}

namespace {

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

namespace {

constexpr size_t ADDRESS_DIGITS = 6;

int hex_digit(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The start of a bad line of length characters, of which bytes holds the first SHOWN_MAX.
void report_bad_line(const char* path, uint64_t number, const char* bytes, size_t length)
{
    std::fprintf(stderr, "error: %s is not an uncovered-entry list: line %llu is '%s', not a "
                 "six-digit hexadecimal address\n", printable(path).text(), (unsigned long long)number,
                 printable(bytes, length).text());
}

void report_read_error(const char* path, int error)
{
    char* shown = escape_text(path);
    std::fprintf(stderr, "error: cannot read %s: %s\n", shown ? shown : "?", file_error_text(error));
    std::free(shown);
}

}  // namespace

// Only a regular file is read: a FIFO or a device could block or never end. Reading
// stops at the first bad line, after at most SHOWN_MAX of its characters, so a
// large file that is no list costs no more than its start.
int entry_list_read(const char* path, address_list* list, int flags)
{
    FILE* f = open_regular(path);
    if (!f) {
        if (errno == ENOENT && (flags & ENTRY_LIST_MISSING_IS_EMPTY))
            return 0;
        report_read_error(path, errno);
        return -1;
    }
    const size_t count_before = list->count;
    char text[SHOWN_MAX];
    size_t length = 0;  // characters of the line so far
    uint32_t value = 0;
    bool bad = false;
    uint64_t number = 1;
    int error = 0;
    for (;;) {
        int c = std::getc(f);
        if (c == EOF || c == '\n') {
            if (bad || (length != 0 && length != ADDRESS_DIGITS))
                break;
            if (length && address_list_append(list, value) != 0) {
                error = ENOMEM;
                break;
            }
            if (c == EOF)
                break;
            length = 0;
            value = 0;
            number++;
            continue;
        }
        if (length < SHOWN_MAX)
            text[length] = char(c);
        length++;
        int digit = hex_digit(c);
        if (digit < 0 || length > ADDRESS_DIGITS)
            bad = true;
        else
            value = value << 4 | uint32_t(digit);
        if (bad && length > SHOWN_MAX)
            break;  // enough of it to show
    }
    if (!error && std::ferror(f))
        error = errno ? errno : EIO;
    std::fclose(f);
    if (error || bad || (length != 0 && length != ADDRESS_DIGITS))
        list->count = count_before;  // nothing is taken from a file that failed
    if (error) {
        report_read_error(path, error);
        return -1;
    }
    if (bad || (length != 0 && length != ADDRESS_DIGITS)) {
        report_bad_line(path, number, text, length);
        return -1;
    }
    return 0;
}
