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
    "       kelvane_translate --flat FILE --load ADDRESS --out DIR [--entries FILE]\n"
    "  --rom-path DIR   game ROM set to translate\n"
    "  --bios-path DIR  system ROM directory (default: the ROM path)\n"
    "  --bios FILE      system ROM file name (default sp-s2.sp1)\n"
    "  --entries FILE   uncovered-entry list written by kelvane --dump-misses\n"
    "  --flat FILE      a flat 68000 binary instead (benchmarks, tests), placed at --load\n"
    "  --out DIR        where the units, the entry table and the game record go\n";

int read_flat_program(const char* path, std::vector<uint8_t>* out)
{
    FILE* f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "error: cannot open %s\n", path);
        return 1;
    }
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out->insert(out->end(), buffer, buffer + n);
    fclose(f);
    return 0;
}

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
               *out = nullptr, *flat = nullptr, *load = nullptr;
    for (int i = 1; i < argc; i++) {
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        const char** slot = !strcmp(argv[i], "--rom-path")  ? &rom_path
                          : !strcmp(argv[i], "--bios-path") ? &bios_path
                          : !strcmp(argv[i], "--bios")      ? &bios_file
                          : !strcmp(argv[i], "--entries")   ? &entries
                          : !strcmp(argv[i], "--out")       ? &out
                          : !strcmp(argv[i], "--flat")      ? &flat
                          : !strcmp(argv[i], "--load")      ? &load
                                                            : nullptr;
        if (!slot || !value || !*value) {
            fprintf(stderr, "%s", usage);
            return 2;
        }
        *slot = value;
        i++;
    }
    if (!out || !rom_path == !flat || !flat != !load) {
        fprintf(stderr, "%s", usage);
        return 2;
    }
    double start = now_seconds();
    std::vector<uint32_t> listed;
    if (entries && read_entry_list(entries, &listed) != 0) return 1;
    translation_summary summary;
    if (flat) {
        std::vector<uint8_t> program;
        if (read_flat_program(flat, &program) != 0) return 1;
        uint32_t address = uint32_t(strtoul(load, nullptr, 0));
        if (translate_flat(program.data(), program.size(), address, listed, out, flat, &summary) != 0) return 1;
        printf("[translate] %zu routines, %zu entries, %zu instructions, %s, in %.2f s\n", summary.routines,
               summary.entries, summary.instructions, root_kinds_text(summary).c_str(), now_seconds() - start);
        return 0;
    }
    if (!bios_path) bios_path = rom_path;
    code_image image;
    if (load_code_image(rom_path, bios_path, bios_file, &gossduel_record, &image) != 0) return 1;
    std::string note = std::string(rom_path) + " (system ROM " + bios_path + "/" + bios_file + ")";
    if (entries) note += std::string(" with the entry list ") + entries;
    int status = translate_game(image, gossduel_record, listed, out, note, &summary);
    free_code_image(&image);
    if (status != 0) return 1;
    printf("[translate] %zu routines, %zu entries (first program ROM %zu, window %zu, system ROM %zu), "
           "%zu instructions, %zu listed addresses, %s, in %.2f s\n",
           summary.routines, summary.entries, summary.region_entries[CODE_REGION_P1], summary.region_entries[CODE_REGION_WINDOW],
           summary.region_entries[CODE_REGION_SYSTEM], summary.instructions, listed.size(),
           root_kinds_text(summary).c_str(), now_seconds() - start);
    return 0;
}
