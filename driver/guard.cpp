// The ROM guard. Native routines are the code of the ROM set they were translated
// from; run over other bytes they would compute nonsense. The generator records a
// CRC-32 of each region's bytes beside the entry table, and a region whose loaded
// bytes differ keeps its entries out of the dispatch tables: its code runs in the
// interpreter, and the rest of the set still runs natively.
#include <cstdio>
#include <cstdlib>

#include "driver/driver_internal.h"
#include "files/files.h"
#include "machine/machine.h"

namespace {

// The region's entries that were left out by the last call; freed by the next.
entry_point* kept_entries;

int region_of_pc(uint32_t pc)
{
    for (int r = 0; r < CODE_REGION_COUNT; r++)
        if ((pc & 0xFFFFFF) - code_region_base[r] < CODE_REGION_SIZE)
            return r;
    return -1;
}

// The file that holds a region's bytes: the layout entry that fills the region's
// first byte of the program image, or the system ROM.
const char* region_file(const game_record* game, const char* bios_file, int region)
{
    if (region == CODE_REGION_SYSTEM)
        return bios_file;
    uint64_t at = uint64_t(region) * CODE_REGION_SIZE;
    for (int i = 0; i < GAME_LIST_MAX && game->program_layout[i].name; i++) {
        const rom_load_entry& e = game->program_layout[i];
        if (at >= e.image_offset && at - e.image_offset < e.length)
            return e.name;
    }
    return "the program ROM image";
}

}  // namespace

uint32_t code_region_checksum(const uint8_t* program, uint64_t program_size, const uint8_t* system,
                              int region)
{
    const uint8_t* bytes = system;
    uint64_t length = system ? SYSTEM_ROM_SIZE : 0;
    if (region != CODE_REGION_SYSTEM) {
        // The first megabyte of the image, or the second: bank 0 as the window shows it.
        uint64_t start = uint64_t(region) * CODE_REGION_SIZE;
        uint64_t end = start + CODE_REGION_SIZE < program_size ? start + CODE_REGION_SIZE : program_size;
        length = end > start ? end - start : 0;
        bytes = length ? program + start : nullptr;
    }
    return crc32_update(0xFFFFFFFFu, bytes, length) ^ 0xFFFFFFFFu;
}

int guard_entries(const rom_set& roms, const game_record* game, const char* bios_file,
                  const entry_point* entries, uint64_t count, const uint32_t* checksums,
                  const entry_point** in_use, uint64_t* in_use_count)
{
    std::free(kept_entries);
    kept_entries = nullptr;
    *in_use = entries;
    *in_use_count = count;
    if (!checksums || count == 0)
        return 0;
    bool differs[CODE_REGION_COUNT];
    bool any = false;
    for (int r = 0; r < CODE_REGION_COUNT; r++) {
        differs[r] = code_region_checksum(roms.program_rom, game->program_size, roms.system_rom, r) !=
                     checksums[r];
        any = any || differs[r];
    }
    if (!any)
        return 0;

    kept_entries = static_cast<entry_point*>(std::malloc(count * sizeof(entry_point)));
    if (!kept_entries) {
        std::fprintf(stderr, "error: out of memory\n");
        return 1;
    }
    uint64_t left_out[CODE_REGION_COUNT] = {};
    uint64_t kept = 0;
    for (uint64_t i = 0; i < count; i++) {
        int r = region_of_pc(entries[i].pc);
        if (r >= 0 && differs[r])
            left_out[r]++;
        else
            kept_entries[kept++] = entries[i];
    }
    for (int r = 0; r < CODE_REGION_COUNT; r++)
        if (left_out[r])
            std::fprintf(stderr, "warning: %s differs from the ROM this program was translated from; "
                         "its code runs in the interpreter\n", printable(region_file(game, bios_file, r)).text());
    *in_use = kept_entries;
    *in_use_count = kept;
    return 0;
}
