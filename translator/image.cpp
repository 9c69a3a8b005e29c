// The code the translator reads: the program ROM image and the system ROM,
// loaded by the program's own loaders, and the uncovered-entry list.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/roms.h"
#include "files/files.h"
#include "translator/translator.h"

int load_code_image(const char* rom_dir, const char* bios_dir, const char* bios_file,
                    const game_record* game, code_image* out)
{
    uint8_t* program = load_program_rom(rom_dir, game);
    if (!program) {
        char* shown = escape_text(rom_dir);
        std::fprintf(stderr, "error: cannot load the program ROM image from %s\n", shown ? shown : "?");
        std::free(shown);
        return 1;
    }
    // As the program reads it: the first 128 KB; a longer file is accepted, a shorter one not.
    uint64_t system_size = 0, held = 0;
    uint8_t* system = load_file_start(bios_dir, bios_file, SYSTEM_ROM_SIZE, &system_size, &held);
    if (!system) {
        std::free(program);
        return 1;
    }
    if (system_size < SYSTEM_ROM_SIZE) {
        char* shown = escape_text(bios_file);
        std::fprintf(stderr, "error: %s is not a 128 KB system ROM (%llu bytes; it needs %llu)\n",
                     shown ? shown : "?", (unsigned long long)system_size, (unsigned long long)SYSTEM_ROM_SIZE);
        std::free(shown);
        std::free(program);
        std::free(system);
        return 1;
    }
    swap_bytes16(system, SYSTEM_ROM_SIZE);
    out->program = program;
    out->program_size = game->program_size;
    out->system = system;
    return 0;
}

void free_code_image(code_image* image)
{
    std::free(const_cast<uint8_t*>(image->program));
    std::free(const_cast<uint8_t*>(image->system));
    *image = code_image{};
}

// The list the program writes with --dump-misses, read by the program's own reader.
int read_entry_list(const char* path, std::vector<uint32_t>* out)
{
    address_list list = {};
    int result = entry_list_read(path, &list, 0);
    if (result == 0)
        out->insert(out->end(), list.values, list.values + list.count);
    std::free(list.values);
    return result != 0 ? 1 : 0;
}
