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
        std::fprintf(stderr, "error: cannot load the program ROM image from %s\n", rom_dir);
        return 1;
    }
    uint64_t system_size = 0;
    uint8_t* system = load_file(bios_dir, bios_file, &system_size);
    if (!system) {
        std::free(program);
        return 1;
    }
    if (system_size < SYSTEM_ROM_SIZE) {
        std::fprintf(stderr, "error: %s is not a 128 KB system ROM\n", bios_file);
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

// The list the program writes with --dump-misses, read as the program reads it.
int read_entry_list(const char* path, std::vector<uint32_t>* out)
{
    address_list list = {};
    int error = entry_list_read(path, &list);
    if (error == 0)
        out->insert(out->end(), list.values, list.values + list.count);
    std::free(list.values);
    if (error) {
        std::fprintf(stderr, "error: cannot read %s: %s\n", path, file_error_text(error));
        return 1;
    }
    return 0;
}
