// Command-line front end of the translator: reads a ROM set and writes the
// generated units, the entry table and the game record into a directory.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "translator/translator.h"

namespace {

const char usage[] =
    "usage: kelvane_translate --rom-path DIR --out DIR [--bios-path DIR] [--bios FILE] [--entries FILE]\n"
    "  --rom-path DIR   game ROM set to translate\n"
    "  --bios-path DIR  system ROM directory (default: the ROM path)\n"
    "  --bios FILE      system ROM file name (default sp-s2.sp1)\n"
    "  --entries FILE   uncovered-entry list written by kelvane --dump-misses\n"
    "  --out DIR        where the units, the entry table and the game record go\n";

double now_seconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv)
{
    const char *rom_path = nullptr, *bios_path = nullptr, *bios_file = "sp-s2.sp1", *entries = nullptr,
               *out = nullptr;
    for (int i = 1; i < argc; i++) {
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        const char** slot = !strcmp(argv[i], "--rom-path")  ? &rom_path
                          : !strcmp(argv[i], "--bios-path") ? &bios_path
                          : !strcmp(argv[i], "--bios")      ? &bios_file
                          : !strcmp(argv[i], "--entries")   ? &entries
                          : !strcmp(argv[i], "--out")       ? &out
                                                            : nullptr;
        if (!slot || !value || !*value) {
            fprintf(stderr, "%s", usage);
            return 2;
        }
        *slot = value;
        i++;
    }
    if (!rom_path || !out) {
        fprintf(stderr, "%s", usage);
        return 2;
    }
    if (!bios_path) bios_path = rom_path;

    double start = now_seconds();
    code_image image;
    if (load_code_image(rom_path, bios_path, bios_file, &gossduel_record, &image) != 0) return 1;
    std::vector<uint32_t> listed;
    if (entries && read_entry_list(entries, &listed) != 0) return 1;
    std::string note = std::string(rom_path) + " (system ROM " + bios_path + "/" + bios_file + ")";
    if (entries) note += std::string(" with the entry list ") + entries;
    translation_summary summary;
    if (translate_game(image, gossduel_record, listed, out, note, &summary) != 0) return 1;
    printf("[translate] %zu routines, %zu entries (first program ROM %zu, window %zu, system ROM %zu), "
           "%zu instructions, %zu listed addresses, in %.2f s\n",
           summary.routines, summary.entries, summary.region_entries[REGION_P1], summary.region_entries[REGION_P2],
           summary.region_entries[REGION_SYSTEM], summary.instructions, listed.size(), now_seconds() - start);
    return 0;
}
