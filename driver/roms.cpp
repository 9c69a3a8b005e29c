// ROM set loading: every image is read whole into a heap buffer before anything starts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/driver.h"

namespace {

constexpr int PATH_CAPACITY = 1024;
constexpr uint64_t SYSTEM_ROM_SIZE = 0x20000;    // 128 KB used of the system ROM
constexpr uint64_t SYSTEM_FIX_SIZE = 0x20000;    // the fix layer reads 4,096 tiles
constexpr uint64_t SYSTEM_SOUND_SIZE = 0x20000;  // the Z80 sees a 128 KB ROM
constexpr uint64_t ZOOM_ROM_SIZE = 0x10000;      // the zoom table
constexpr uint64_t M1_MIN_SIZE = 0x10000;        // an empty M1 is filled to the Z80's space

enum read_result { READ_OK, READ_NOT_OPENED, READ_SHORT };

// Opens without blocking (a FIFO would wait for a writer) and accepts only
// regular files: a directory opens with fopen but has no size to read.
FILE* open_regular(const char* path)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "error: cannot open %s\n", path);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "error: %s is not a regular file\n", path);
        close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        std::fprintf(stderr, "error: cannot open %s\n", path);
        close(fd);
    }
    return file;
}

// load_file with the reason for a failure, so that callers can tell a file
// that did not open (already reported) from one that read short (not yet).
uint8_t* read_whole_file(const char* path, uint64_t* size, read_result* result)
{
    FILE* file = open_regular(path);
    if (!file) {
        *result = READ_NOT_OPENED;
        return nullptr;
    }
    *result = READ_SHORT;
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        length = std::ftell(file);
    if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return nullptr;
    }
    // malloc(0) may return null; one spare byte keeps an empty file a valid buffer.
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(size_t(length) + 1));
    if (!buffer) {
        std::fclose(file);
        return nullptr;
    }
    if (std::fread(buffer, 1, size_t(length), file) != size_t(length)) {
        std::fclose(file);
        std::free(buffer);
        return nullptr;
    }
    std::fclose(file);
    *size = uint64_t(length);
    *result = READ_OK;
    return buffer;
}

void join_path(char* path, const char* dir, const char* name)
{
    std::snprintf(path, PATH_CAPACITY, "%s/%s", dir, name);
}

// The machine reads these images at fixed sizes without testing them; a short
// file is padded with zeros to that size, with a warning, so nothing reads past it.
uint8_t* pad_image(uint8_t* image, uint64_t* size, uint64_t needed, const char* name)
{
    if (!image || *size >= needed)
        return image;
    std::fprintf(stderr, "warning: %s holds %llu bytes, less than the %llu the machine reads; "
                 "the rest reads as zeros\n", name, (unsigned long long)*size,
                 (unsigned long long)needed);
    uint8_t* padded = static_cast<uint8_t*>(std::realloc(image, needed));
    if (!padded) {
        std::free(image);
        return nullptr;
    }
    std::memset(padded + *size, 0, needed - *size);
    *size = needed;
    return padded;
}

}  // namespace

uint8_t* load_file(const char* dir, const char* name, uint64_t* size)
{
    char path[PATH_CAPACITY];
    join_path(path, dir, name);
    read_result result;
    return read_whole_file(path, size, &result);
}

void swap_bytes16(uint8_t* buffer, uint64_t count)
{
    for (uint64_t k = 0; k + 1 < count; k += 2) {
        uint8_t low = buffer[k];
        buffer[k] = buffer[k + 1];
        buffer[k + 1] = low;
    }
}

uint8_t* load_program_rom(const char* dir, const game_record* game)
{
    uint8_t* image = static_cast<uint8_t*>(std::calloc(size_t(game->program_size) + 1, 1));
    if (!image)
        return nullptr;
    for (int i = 0; i < GAME_LIST_MAX && game->program_layout[i].name; i++) {
        const rom_load_entry& entry = game->program_layout[i];
        uint64_t file_size = 0;
        uint8_t* file = load_file(dir, entry.name, &file_size);
        if (!file) {
            std::free(image);
            return nullptr;
        }
        // 64-bit sums: offsets and lengths near 4 GB must not wrap past the checks.
        if (uint64_t(entry.file_offset) + entry.length > file_size ||
            uint64_t(entry.image_offset) + entry.length > game->program_size) {
            std::fprintf(stderr, "error: %s is smaller than the layout expects\n", entry.name);
            std::free(file);
            std::free(image);
            return nullptr;
        }
        std::memcpy(image + entry.image_offset, file + entry.file_offset, entry.length);
        if (entry.byte_swap && entry.length > 1)
            swap_bytes16(image + entry.image_offset, entry.length);
        std::free(file);
    }
    return image;
}

uint8_t* load_sprite_roms(const char* dir, const game_record* game)
{
    uint8_t* image = static_cast<uint8_t*>(std::calloc(size_t(game->sprite_size) + 1, 1));
    if (!image)
        return nullptr;
    uint64_t position = 0;
    for (int i = 0; i < GAME_LIST_MAX && game->sprite_pairs[i][0]; i++) {
        uint64_t size_a = 0, size_b = 0;
        uint8_t* a = load_file(dir, game->sprite_pairs[i][0], &size_a);
        uint8_t* b = game->sprite_pairs[i][1] ? load_file(dir, game->sprite_pairs[i][1], &size_b)
                                              : nullptr;
        if (!a || !b || size_a != size_b || position + 2 * size_a > game->sprite_size) {
            std::free(a);
            std::free(b);
            std::free(image);
            return nullptr;
        }
        uint8_t* out = image + position;
        for (uint64_t k = 0; k < size_a; k++) {
            out[2 * k] = a[k];
            out[2 * k + 1] = b[k];
        }
        std::free(a);
        std::free(b);
        position += 2 * size_a;
    }
    return image;
}

int load_rom_set(const char* rom_path, const char* bios_path, const char* bios_file,
                 const game_record* game, rom_set* roms)
{
    // Every item is attempted so that each file that cannot be opened gets its line.
    roms->program_rom = load_program_rom(rom_path, game);
    roms->system_rom = load_file(bios_path, bios_file, &roms->system_rom_size);
    roms->system_fix = load_file(bios_path, "sfix.sfix", &roms->system_fix_size);
    roms->system_sound = load_file(bios_path, "sm1.sm1", &roms->system_sound_size);
    roms->zoom_rom = load_file(bios_path, "000-lo.lo", &roms->zoom_size);
    roms->sprite_rom = load_sprite_roms(rom_path, game);
    roms->s_rom = load_file(rom_path, game->s_rom, &roms->s_size);
    roms->m1_rom = load_file(rom_path, game->m1_rom, &roms->m1_size);
    if (!roms->program_rom || !roms->system_rom || !roms->system_fix || !roms->system_sound ||
        !roms->zoom_rom || !roms->sprite_rom || !roms->s_rom || !roms->m1_rom) {
        std::fprintf(stderr, "error: missing ROM files; see docs/running.md for the expected set\n");
        return 1;
    }
    if (roms->system_rom_size < SYSTEM_ROM_SIZE) {
        std::fprintf(stderr, "error: %s is not a 128 KB system ROM\n", bios_file);
        return 1;
    }
    swap_bytes16(roms->system_rom, SYSTEM_ROM_SIZE);

    roms->system_fix =
        pad_image(roms->system_fix, &roms->system_fix_size, SYSTEM_FIX_SIZE, "sfix.sfix");
    roms->system_sound =
        pad_image(roms->system_sound, &roms->system_sound_size, SYSTEM_SOUND_SIZE, "sm1.sm1");
    roms->zoom_rom = pad_image(roms->zoom_rom, &roms->zoom_size, ZOOM_ROM_SIZE, "000-lo.lo");
    if (roms->m1_size == 0)  // the Z80 reads the M1 modulo its size
        roms->m1_rom = pad_image(roms->m1_rom, &roms->m1_size, M1_MIN_SIZE, game->m1_rom);
    if (!roms->system_fix || !roms->system_sound || !roms->zoom_rom || !roms->m1_rom) {
        std::fprintf(stderr, "error: out of memory\n");
        return 1;
    }

    roms->v_count = 0;
    for (int i = 0; i < GAME_LIST_MAX && game->v_roms[i]; i++) {
        char path[PATH_CAPACITY];
        join_path(path, rom_path, game->v_roms[i]);
        read_result result;
        uint8_t* image = read_whole_file(path, &roms->v_sizes[i], &result);
        if (!image) {
            // Nothing else reports a V ROM that opened but read short.
            if (result == READ_SHORT)
                std::fprintf(stderr, "error: cannot read %s\n", path);
            return 1;
        }
        roms->v_roms[i] = image;
        roms->v_count = i + 1;
    }
    return 0;
}
