// ROM set loading: every image is read into a heap buffer before anything starts.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/driver_internal.h"
#include "files/files.h"
#include "machine/machine.h"  // SYSTEM_ROM_SIZE

namespace {

constexpr uint64_t SYSTEM_FIX_SIZE = 0x20000;    // the fix layer reads 4,096 tiles
constexpr uint64_t SYSTEM_SOUND_SIZE = 0x20000;  // the Z80 sees a 128 KB ROM
constexpr uint64_t ZOOM_ROM_SIZE = 0x10000;      // the zoom table
constexpr uint64_t M1_MIN_SIZE = 0x10000;        // an empty M1 is filled to the Z80's space

// The most of each file read whole that the machine can reach; a larger one is refused
// before anything is read. The fix layer's tile codes have 12 bits, and banking adds
// two more (4 x 128 KB of 32-byte tiles); the Z80's bank offsets into the M1 are cut to
// 18 bits; the YM2610's sample addresses have 24 bits, one space for all V ROMs.
constexpr uint64_t S_ROM_MAX = 0x20000;
constexpr uint64_t S_ROM_BANKED_MAX = 4 * S_ROM_MAX;
constexpr uint64_t M1_ROM_MAX = 0x40000;
constexpr uint64_t V_ROM_SPACE = 0x1000000;

// The system files beside the system ROM, named alike in every set.
constexpr const char* SYSTEM_FIX_FILE = "sfix.sfix";
constexpr const char* SYSTEM_SOUND_FILE = "sm1.sm1";
constexpr const char* ZOOM_ROM_FILE = "000-lo.lo";

// name in dir; an absolute name (--bios /path/file) is taken as it is. Never cut short.
char* rom_path_of(const char* dir, const char* name)
{
    return name[0] == '/' ? strdup(name) : join_path(dir, name);
}

// The name of every file load_rom_set reads, the system ones (*system_count) first, in
// the order it reads them; the count.
int rom_set_names(const char* bios_file, const game_record* game, const char** names, int* system_count)
{
    int count = 0;
    auto add = [&](const char* name) {
        if (name)
            names[count++] = name;
    };
    const char* system_names[] = {bios_file, SYSTEM_FIX_FILE, SYSTEM_SOUND_FILE, ZOOM_ROM_FILE};
    for (const char* name : system_names)
        add(name);
    *system_count = count;
    for (int i = 0; i < GAME_LIST_MAX && game->program_layout[i].name; i++)
        add(game->program_layout[i].name);
    for (int i = 0; i < GAME_LIST_MAX && game->sprite_pairs[i][0]; i++) {
        add(game->sprite_pairs[i][0]);
        add(game->sprite_pairs[i][1]);
    }
    add(game->s_rom);
    add(game->m1_rom);
    for (int i = 0; i < GAME_LIST_MAX && game->v_roms[i]; i++)
        add(game->v_roms[i]);
    return count;
}

// Reads the start of a file: its first count bytes (fewer when it is shorter), or with
// whole set the whole file, refused when it holds more than count bytes; a huge file
// costs no more than the part the machine uses. Only regular files are read; a FIFO
// would wait for a writer. On success the buffer holds *held bytes and *size is the
// file's size; on failure the line that says why is printed here.
uint8_t* read_file_start(const char* path, uint64_t count, bool whole, uint64_t* size, uint64_t* held)
{
    FILE* file = open_regular(path);
    if (!file) {
        int error = errno;
        if (error == FILE_NOT_REGULAR)
            std::fprintf(stderr, "error: %s is not a regular file\n", printable(path).text());
        else
            std::fprintf(stderr, "error: cannot open %s: %s\n", printable(path).text(), std::strerror(error));
        return nullptr;
    }
    struct stat st;
    if (fstat(fileno(file), &st) != 0) {
        std::fprintf(stderr, "error: cannot read %s: %s\n", printable(path).text(), std::strerror(errno));
        std::fclose(file);
        return nullptr;
    }
    uint64_t file_size = uint64_t(st.st_size);
    if (whole && file_size > count) {
        std::fprintf(stderr, "error: %s holds %llu bytes, more than the %llu the machine can use\n",
                     printable(path).text(), (unsigned long long)file_size, (unsigned long long)count);
        std::fclose(file);
        return nullptr;
    }
    if (file_size < count)
        count = file_size;
    // malloc(0) may return null; one spare byte keeps an empty file a valid buffer.
    uint8_t* buffer = count < SIZE_MAX ? static_cast<uint8_t*>(std::malloc(size_t(count) + 1)) : nullptr;
    if (!buffer) {
        std::fprintf(stderr, "error: cannot allocate %llu bytes for %s\n", (unsigned long long)count,
                     printable(path).text());
        std::fclose(file);
        return nullptr;
    }
    size_t got = std::fread(buffer, 1, size_t(count), file);
    if (got != size_t(count)) {
        // Some special files give less than their size says, without an error.
        if (std::ferror(file))
            std::fprintf(stderr, "error: cannot read %s: %s\n", printable(path).text(),
                         std::strerror(errno ? errno : EIO));
        else
            std::fprintf(stderr, "error: cannot read %s: the read ended after %llu of %llu bytes\n",
                         printable(path).text(), (unsigned long long)got, (unsigned long long)count);
        std::fclose(file);
        std::free(buffer);
        return nullptr;
    }
    std::fclose(file);
    *size = file_size;
    *held = count;
    return buffer;
}

// The same for a file of a ROM directory.
uint8_t* read_rom_start(const char* dir, const char* name, uint64_t count, bool whole, uint64_t* size,
                        uint64_t* held)
{
    char* path = rom_path_of(dir, name);
    if (!path) {
        std::fprintf(stderr, "error: out of memory\n");
        return nullptr;
    }
    uint8_t* buffer = read_file_start(path, count, whole, size, held);
    std::free(path);
    return buffer;
}

// One of the system images that the machine reads at a fixed size: only that much is read.
uint8_t* load_fixed(const char* dir, const char* name, uint64_t used, uint64_t* held)
{
    uint64_t size;
    return load_file_start(dir, name, used, &size, held);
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

// An empty S or V ROM is taken as it is (the machine reads zeros in its place), but it
// is more likely a broken copy than meant: it gets a line as a short system image does.
void warn_if_empty(uint64_t size, const char* name)
{
    if (size == 0)
        std::fprintf(stderr, "warning: %s holds 0 bytes; the machine reads zeros in its place\n", name);
}

// One line for a ROM directory that cannot be used, instead of one per file in it:
// one that is missing, no directory, or closed to us (its files open only with
// search permission).
int check_directory(const char* dir, const char* what)
{
    struct stat st;
    int error = stat(dir, &st) != 0                              ? errno
              : !S_ISDIR(st.st_mode)                             ? ENOTDIR
              : faccessat(AT_FDCWD, dir, X_OK, AT_EACCESS) != 0 ? errno
                                                                 : 0;
    if (error)
        std::fprintf(stderr, "error: cannot open %s %s: %s\n", what, printable(dir).text(), std::strerror(error));
    return error ? -1 : 0;
}

// name in dir is a regular file.
bool holds_file(const char* dir, const char* name)
{
    char* path = join_path(dir, name);
    struct stat st;
    bool held = path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
    std::free(path);
    return held;
}

// A folder of the build as a hint names it: from the working folder where it lies below
// it, as it would be typed, else whole. Malloc'ed; null when memory ran out.
char* shown_folder(const char* dir)
{
    char* real = realpath(dir, nullptr);  // the working folder is known by its real path too
    const char* folder = real ? real : dir;
    char cwd[4096];
    const char* shown = folder;
    if (getcwd(cwd, sizeof cwd)) {
        size_t n = std::strlen(cwd);
        if (std::strncmp(folder, cwd, n) == 0 && folder[n] == '/')
            shown = folder + n + 1;
    }
    char* copy = escape_text(shown);
    std::free(real);
    return copy;
}

bool same_folder(const char* a, const char* b)
{
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A ROM folder given as a file, most likely the set as it was downloaded (a .zip).
void hint_folder_given_as_file(const char* rom_path, const char* bios_path)
{
    struct stat st;
    if ((stat(rom_path, &st) == 0 && S_ISREG(st.st_mode)) || (stat(bios_path, &st) == 0 && S_ISREG(st.st_mode)))
        std::fprintf(stderr, "[kelvane] a ROM set is a folder of unpacked files\n");
}

// The set's own names are; a --bios name in capitals is the user's.
bool is_lower_case(const char* name)
{
    for (; *name; name++)
        if (*name >= 'A' && *name <= 'Z')
            return false;
    return true;
}

// After a set that did not load: one line where the game ROM folder is almost right,
// from one listing of it. A file of the set whose name is there only in other letter
// case is named (the first in the set's order); else, where the folder holds no file
// of the set, a subfolder that holds the first program ROM (the first by name).
void hint_almost_right_folder(const char* rom_path, const char* bios_path, const char* bios_file,
                              const game_record* game)
{
    // The names looked for in the folder: the game's, then the system files read from it.
    const char* set_names[ROM_SET_FILES_MAX];
    int system_count;
    const int set_count = rom_set_names(bios_file, game, set_names, &system_count);
    const char* names[ROM_SET_FILES_MAX];
    int count = 0;
    for (int i = system_count; i < set_count; i++)
        names[count++] = set_names[i];
    if (std::strcmp(bios_path, rom_path) == 0)
        for (int i = 0; i < system_count; i++)
            if (set_names[i][0] != '/')
                names[count++] = set_names[i];

    DIR* folder = opendir(rom_path);
    if (!folder)
        return;
    bool present[ROM_SET_FILES_MAX] = {};
    char other_case[ROM_SET_FILES_MAX][sizeof(dirent::d_name)] = {};
    char subfolder[sizeof(dirent::d_name)] = "";
    bool any_file = false;
    while (const dirent* entry = readdir(folder)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        bool of_the_set = false;
        for (int k = 0; k < count; k++) {
            if (std::strcmp(name, names[k]) == 0)
                present[k] = of_the_set = true;
            else if (strcasecmp(name, names[k]) == 0 && is_lower_case(names[k])) {
                if (!other_case[k][0])
                    std::strcpy(other_case[k], name);
                of_the_set = true;
            }
        }
        any_file = any_file || of_the_set;
        if (of_the_set || entry->d_type == DT_REG || (subfolder[0] && std::strcmp(name, subfolder) > 0))
            continue;
        char* sub = join_path(rom_path, name);
        if (sub && holds_file(sub, names[0]))
            std::strcpy(subfolder, name);
        std::free(sub);
    }
    closedir(folder);
    for (int k = 0; k < count; k++) {
        if (other_case[k][0] && !present[k]) {
            std::fprintf(stderr, "[kelvane] ROM file names are lower case: found %s\n",
                         printable(other_case[k]).text());
            return;
        }
    }
    if (any_file || !subfolder[0])
        return;
    // As the user would write it: the folder as given, without the slashes it may end in.
    size_t length = std::strlen(rom_path);
    while (length > 0 && rom_path[length - 1] == '/')
        length--;
    char* typed = static_cast<char*>(std::malloc(length + 1));
    if (!typed)
        return;
    std::memcpy(typed, rom_path, length);
    typed[length] = '\0';
    char* shown = join_path(typed, subfolder);
    if (shown)
        std::fprintf(stderr, "[kelvane] did you mean %s?\n", printable(shown).text());
    std::free(shown);
    std::free(typed);
}

}  // namespace

uint8_t* load_file(const char* dir, const char* name, uint64_t limit, uint64_t* size)
{
    uint64_t file_size, held;
    uint8_t* buffer = read_rom_start(dir, name, limit, true, &file_size, &held);
    if (buffer)
        *size = held;
    return buffer;
}

uint8_t* load_file_start(const char* dir, const char* name, uint64_t count, uint64_t* file_size,
                         uint64_t* held)
{
    uint64_t size, part;
    uint8_t* buffer = read_rom_start(dir, name, count, false, &size, &part);
    if (buffer) {
        *file_size = size;
        *held = part;
    }
    return buffer;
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
    if (!image) {
        std::fprintf(stderr, "error: cannot allocate %llu bytes for the program ROM image\n",
                     (unsigned long long)game->program_size);
        return nullptr;
    }
    // Every file is tried, so that one run names each that is missing or wrong.
    bool failed = false;
    for (int i = 0; i < GAME_LIST_MAX && game->program_layout[i].name; i++) {
        const rom_load_entry& entry = game->program_layout[i];
        // 64-bit sums: offsets and lengths near 4 GB must not wrap past the checks.
        const uint64_t needed = uint64_t(entry.file_offset) + entry.length;
        uint64_t file_size = 0, held = 0;
        uint8_t* file = read_rom_start(dir, entry.name, needed, false, &file_size, &held);
        if (file && needed > file_size)
            std::fprintf(stderr, "error: %s is smaller than the layout expects (%llu bytes; it needs %llu)\n",
                         entry.name, (unsigned long long)file_size, (unsigned long long)needed);
        else if (file && uint64_t(entry.image_offset) + entry.length > game->program_size)
            std::fprintf(stderr, "error: %s is smaller than the layout expects\n", entry.name);
        else if (file) {
            std::memcpy(image + entry.image_offset, file + entry.file_offset, entry.length);
            if (entry.byte_swap && entry.length > 1)
                swap_bytes16(image + entry.image_offset, entry.length);
            std::free(file);
            continue;
        }
        std::free(file);
        failed = true;
    }
    if (failed) {
        std::free(image);
        return nullptr;
    }
    return image;
}

uint8_t* load_sprite_roms(const char* dir, const game_record* game)
{
    uint8_t* image = static_cast<uint8_t*>(std::calloc(size_t(game->sprite_size) + 1, 1));
    if (!image) {
        std::fprintf(stderr, "error: cannot allocate %llu bytes for the sprite ROM image\n",
                     (unsigned long long)game->sprite_size);
        return nullptr;
    }
    bool failed = false;
    uint64_t position = 0;
    for (int i = 0; i < GAME_LIST_MAX && game->sprite_pairs[i][0]; i++) {
        const char* name_a = game->sprite_pairs[i][0];
        const char* name_b = game->sprite_pairs[i][1];
        // Each file of the pair fills every second byte of what is left; no more is read.
        const uint64_t room = (game->sprite_size - position) / 2;
        uint64_t size_a = 0, size_b = 0, held_a = 0, held_b = 0;
        uint8_t* a = read_rom_start(dir, name_a, room, false, &size_a, &held_a);
        uint8_t* b = name_b ? read_rom_start(dir, name_b, room, false, &size_b, &held_b) : nullptr;
        int fits = a && b && size_a == size_b && size_a <= room;
        if (a && b && size_a != size_b)
            std::fprintf(stderr, "error: %s holds %llu bytes but %s holds %llu; the two files of a "
                         "sprite pair must be the same size\n", name_a, (unsigned long long)size_a, name_b,
                         (unsigned long long)size_b);
        else if (a && b && !fits)
            std::fprintf(stderr, "error: %s and %s hold %llu bytes each; the sprite ROM has room for "
                         "%llu each\n", name_a, name_b, (unsigned long long)size_a, (unsigned long long)room);
        if (fits) {
            uint8_t* out = image + position;
            for (uint64_t k = 0; k < size_a; k++) {
                out[2 * k] = a[k];
                out[2 * k + 1] = b[k];
            }
        }
        std::free(a);
        std::free(b);
        // The pairs after a bad one are still tried, each where the files before it say
        // it starts, so that one run names every file that is missing or wrong.
        failed = failed || !fits;
        uint64_t taken = size_a > size_b ? size_a : size_b;
        position += 2 * (taken < room ? taken : room);
    }
    if (failed) {
        std::free(image);
        return nullptr;
    }
    return image;
}

int load_rom_set(const char* rom_path, const char* bios_path, const char* bios_file,
                 const game_record* game, rom_set* roms)
{
    // A directory that cannot be used gets one line, not one per file.
    int missing_folder = check_directory(rom_path, "ROM directory");
    if (std::strcmp(bios_path, rom_path) != 0)
        missing_folder |= check_directory(bios_path, "system ROM directory");
    if (missing_folder) {
        hint_folder_given_as_file(rom_path, bios_path);
        return 1;
    }

    // Every file is tried, so that one run names each that is missing or wrong.
    // Of the system images only the part the machine reads is loaded.
    uint64_t system_rom_file = 0;
    roms->program_rom = load_program_rom(rom_path, game);
    roms->system_rom = load_file_start(bios_path, bios_file, SYSTEM_ROM_SIZE, &system_rom_file,
                                       &roms->system_rom_size);
    bool system_rom_short = roms->system_rom && system_rom_file < SYSTEM_ROM_SIZE;
    if (system_rom_short)
        std::fprintf(stderr, "error: %s is not a 128 KB system ROM (%llu bytes; it needs %llu)\n",
                     printable(bios_file).text(), (unsigned long long)system_rom_file,
                     (unsigned long long)SYSTEM_ROM_SIZE);
    roms->system_fix = load_fixed(bios_path, SYSTEM_FIX_FILE, SYSTEM_FIX_SIZE, &roms->system_fix_size);
    roms->system_sound = load_fixed(bios_path, SYSTEM_SOUND_FILE, SYSTEM_SOUND_SIZE, &roms->system_sound_size);
    roms->zoom_rom = load_fixed(bios_path, ZOOM_ROM_FILE, ZOOM_ROM_SIZE, &roms->zoom_size);
    roms->sprite_rom = load_sprite_roms(rom_path, game);
    roms->s_rom = load_file(rom_path, game->s_rom, game->fix_bank_type ? S_ROM_BANKED_MAX : S_ROM_MAX,
                            &roms->s_size);
    roms->m1_rom = load_file(rom_path, game->m1_rom, M1_ROM_MAX, &roms->m1_size);
    // The V ROMs follow one another in the sample space: each has what the ones
    // before it left.
    bool v_missing = false;
    uint64_t v_room = V_ROM_SPACE;
    roms->v_count = 0;
    for (int i = 0; i < GAME_LIST_MAX && game->v_roms[i]; i++) {
        roms->v_roms[i] = load_file(rom_path, game->v_roms[i], v_room, &roms->v_sizes[i]);
        roms->v_count = i + 1;
        if (roms->v_roms[i])
            v_room -= roms->v_sizes[i];
        else
            v_missing = true;
    }
    if (!roms->program_rom || !roms->system_rom || system_rom_short || !roms->system_fix ||
        !roms->system_sound || !roms->zoom_rom || !roms->sprite_rom || !roms->s_rom || !roms->m1_rom ||
        v_missing) {
        std::fprintf(stderr, "error: missing ROM files; see docs/running.md for the expected set\n");
        hint_almost_right_folder(rom_path, bios_path, bios_file, game);
        return 1;
    }
    swap_bytes16(roms->system_rom, SYSTEM_ROM_SIZE);

    roms->system_fix =
        pad_image(roms->system_fix, &roms->system_fix_size, SYSTEM_FIX_SIZE, SYSTEM_FIX_FILE);
    roms->system_sound =
        pad_image(roms->system_sound, &roms->system_sound_size, SYSTEM_SOUND_SIZE, SYSTEM_SOUND_FILE);
    roms->zoom_rom = pad_image(roms->zoom_rom, &roms->zoom_size, ZOOM_ROM_SIZE, ZOOM_ROM_FILE);
    warn_if_empty(roms->s_size, game->s_rom);
    if (roms->m1_size == 0)  // the Z80 reads the M1 modulo its size
        roms->m1_rom = pad_image(roms->m1_rom, &roms->m1_size, M1_MIN_SIZE, game->m1_rom);
    for (int i = 0; i < roms->v_count; i++)
        warn_if_empty(roms->v_sizes[i], game->v_roms[i]);
    if (!roms->system_fix || !roms->system_sound || !roms->zoom_rom || !roms->m1_rom) {
        std::fprintf(stderr, "error: out of memory\n");
        return 1;
    }
    return 0;
}

int rom_set_files(const char* rom_path, const char* bios_path, const char* bios_file, const game_record* game,
                  char** paths, int* system_count)
{
    const char* names[ROM_SET_FILES_MAX];
    const int count = rom_set_names(bios_file, game, names, system_count);
    bool failed = false;
    for (int i = 0; i < count; i++)
        if (!(paths[i] = rom_path_of(i < *system_count ? bios_path : rom_path, names[i])))
            failed = true;
    return failed ? -1 : count;
}

void suggest_rom_path(const char* rom_path, const game_record* game, const build_rom_sets* sets)
{
    struct stat st;
    if (stat(rom_path, &st) == 0 || errno != ENOENT)
        return;
    // A folder is named only where it holds the set: the build makes the demo set's folder
    // when it is configured, and fills it only when the demo set is built, which a build of
    // the program for another set may never do.
    const char* first = game->program_layout[0].name;
    const char* translated = sets && sets->translated && holds_file(sets->translated, first) ? sets->translated
                                                                                            : nullptr;
    const char* demo = sets && sets->demo && holds_file(sets->demo, first) ? sets->demo : nullptr;
    if (translated && demo && same_folder(translated, demo))
        translated = nullptr;  // the program was translated from the demo set
    char* translated_shown = translated ? shown_folder(translated) : nullptr;
    char* demo_shown = demo ? shown_folder(demo) : nullptr;
    std::fprintf(stderr, "[kelvane] name the ROM set's folder with --rom-path DIR");
    if (translated_shown)
        std::fprintf(stderr, "; this program was translated from the set in %s", translated_shown);
    if (demo_shown)
        std::fprintf(stderr, "%s the demo set this build made is %s", translated_shown ? ", and" : ";", demo_shown);
    std::fprintf(stderr, "\n");
    std::free(translated_shown);
    std::free(demo_shown);
}
