// Command-line front end of the translator: reads a ROM set and writes the
// generated units, the entry table and the game record into a directory.
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "files/files.h"
#include "files/usage.h"
#include "translator/translator.h"

namespace {

const char usage[] =
    "usage: kelvane_translate --rom-path DIR --out DIR [--bios-path DIR] [--bios FILE] [--entries FILE]\n"
    "       kelvane_translate --flat FILE --load ADDRESS --out DIR [--entries FILE]\n"
    "  --rom-path DIR   game ROM set to translate\n"
    "  --bios-path DIR  system ROM directory (default: the ROM path)\n"
    "  --bios FILE      system ROM: a name in the system ROM directory, or an absolute path\n"
    "                   (default sp-s2.sp1)\n"
    "  --entries FILE   uncovered-entry list written by kelvane --dump-misses\n"
    "  --flat FILE      a flat 68000 binary instead (benchmarks, tests), placed at --load\n"
    "  --load ADDRESS   where it goes: 0x and hexadecimal digits, or decimal digits\n"
    "  --out DIR        where the units, the entry table and the game record go\n";

struct options {
    const char* rom_path = nullptr;
    const char* bios_path = nullptr;
    const char* bios_file = nullptr;
    const char* entries = nullptr;
    const char* out = nullptr;
    const char* flat = nullptr;
    const char* load = nullptr;
};

const char** option_field(options* o, const char* name)
{
    struct field { const char* name; const char** value; };
    const field fields[] = {
        {"--rom-path", &o->rom_path}, {"--bios-path", &o->bios_path}, {"--bios", &o->bios_file},
        {"--entries", &o->entries},   {"--out", &o->out},             {"--flat", &o->flat},
        {"--load", &o->load},
    };
    for (const field& f : fields)
        if (!strcmp(name, f.name)) return f.value;
    return nullptr;
}

bool takes_value(const char* name)
{
    options scratch;
    return option_field(&scratch, name) != nullptr;
}

bool is_option_name(const char* word)
{
    options scratch;
    return option_field(&scratch, word) || !strcmp(word, "--help") || !strcmp(word, "-h");
}

// -1 to go on, else the exit status: 0 after --help (1 when it could not be written),
// 2 after a usage error.
int parse(int argc, char** argv, options* o)
{
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (!strcmp(arg, "--help") || !strcmp(arg, "-h")) return print_help(usage);
        const char** field = option_field(o, arg);
        if (!field && arg[0] == '-') {
            unknown_option_line(arg, takes_value);
            fputs(usage, stderr);
            return 2;
        }
        if (!field) return usage_error(usage, "unexpected argument '%s'", printable(arg).text());
        // An option name is never taken for the value of the option before it.
        if (i + 1 >= argc || is_option_name(argv[i + 1])) return usage_error(usage, "%s is missing its value", arg);
        const char* value = argv[++i];
        if (!*value) return usage_error(usage, "%s takes a value, not ''", arg);
        *field = value;
    }
    if (o->rom_path && o->flat) return usage_error(usage, "--rom-path and --flat are two modes; give one of them");
    if (!o->rom_path && !o->flat) return usage_error(usage, "give --rom-path DIR or --flat FILE");
    if (!o->out) return usage_error(usage, "--out DIR is missing");
    if (o->flat && !o->load) return usage_error(usage, "--flat needs --load ADDRESS");
    if (o->load && !o->flat) return usage_error(usage, "--load goes with --flat");
    if (o->flat && (o->bios_path || o->bios_file))
        return usage_error(usage, "--bios-path and --bios go with --rom-path");
    return -1;
}

// An address written whole: "0x" and hexadecimal digits, or decimal digits, within 32 bits.
bool read_address(const char* text, uint32_t* value)
{
    int base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    if (!*text) return false;
    uint64_t v = 0;
    for (; *text; text++) {
        int digit = *text >= '0' && *text <= '9'                ? *text - '0'
                  : base == 16 && *text >= 'a' && *text <= 'f' ? *text - 'a' + 10
                  : base == 16 && *text >= 'A' && *text <= 'F' ? *text - 'A' + 10
                                                               : -1;
        if (digit < 0) return false;
        v = v * uint64_t(base) + uint64_t(digit);
        if (v > UINT32_MAX) return false;
    }
    *value = uint32_t(v);
    return true;
}

// The flat program, read under the rules of the program's inputs: a regular file,
// not empty, and no larger than the room from its address to the end of the first
// megabyte; its size is checked before anything is read.
int read_flat_program(const char* path, uint64_t room, std::vector<uint8_t>* out)
{
    char* shown = escape_text(path);
    const char* name = shown ? shown : "?";
    FILE* f = open_regular(path);
    int error = f ? 0 : errno;
    struct stat st;
    if (f && fstat(fileno(f), &st) != 0) error = errno;
    int result = 1;
    if (error)
        fprintf(stderr, "error: cannot read %s: %s\n", name, file_error_text(error));
    else if (st.st_size == 0)
        fprintf(stderr, "error: %s is empty\n", name);
    else if (uint64_t(st.st_size) > room)
        fprintf(stderr, "error: %s holds %llu bytes, more than the %llu from --load to the end of the first 1 MB\n",
                name, (unsigned long long)st.st_size, (unsigned long long)room);
    else {
        out->resize(size_t(st.st_size));
        if (fread(out->data(), 1, out->size(), f) == out->size())
            result = 0;
        else
            fprintf(stderr, "error: cannot read %s\n", name);
    }
    if (f) fclose(f);
    free(shown);
    return result;
}

// A signal that ends the run takes the temporary files with it: the folder keeps its
// old translation, and nothing hidden is left in it. One that comes during the renames
// waits for the last (units.cpp), and finds the new translation whole.
extern "C" void on_end_signal(int sig)
{
    end_by_signal(sig);
}

double now_seconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

int translate(int argc, char** argv)
{
    options o;
    if (int status = parse(argc, argv, &o); status >= 0) return status;
    catch_ending_signals(on_end_signal, on_end_signal);
    double start = now_seconds();
    uint32_t address = 0;
    if (o.flat) {
        if (!read_address(o.load, &address))
            return usage_error(usage,
                               "--load takes an address (0x and hexadecimal digits, or decimal digits), not '%s'",
                               printable(o.load).text());
        if (address < FLAT_LOAD_MIN || (address & 1) || address >= CODE_REGION_SIZE) {
            fprintf(stderr, "error: a flat program goes at an even address from 0x80 up, within the first 1 MB\n");
            return 1;
        }
    }
    if (check_translation_outputs(o.out, !o.flat) != 0) return 1;
    std::vector<uint32_t> listed;
    if (o.entries && read_entry_list(o.entries, &listed) != 0) return 1;
    translation_summary summary;
    if (o.flat) {
        std::vector<uint8_t> program;
        if (read_flat_program(o.flat, CODE_REGION_SIZE - address, &program) != 0) return 1;
        if (translate_flat(program.data(), program.size(), address, listed, o.out, o.flat, &summary) != 0) return 1;
        printf("[translate] %zu routines, %zu entries, %zu instructions, %zu listed addresses "
               "(%zu not translated), %s, in %.2f s\n",
               summary.routines, summary.entries, summary.instructions, listed.size(), summary.listed_untranslated,
               root_kinds_text(summary).c_str(), now_seconds() - start);
        return 0;
    }
    const char* bios_path = o.bios_path ? o.bios_path : o.rom_path;
    const char* bios_file = o.bios_file ? o.bios_file : "sp-s2.sp1";
    code_image image;
    if (load_code_image(o.rom_path, bios_path, bios_file, &gossduel_record, &image) != 0) return 1;
    std::string system = bios_file[0] == '/' ? bios_file : std::string(bios_path) + "/" + bios_file;
    std::string note = std::string(o.rom_path) + " (system ROM " + system + ")";
    if (o.entries) note += std::string(" with the entry list ") + o.entries;
    int status = translate_game(image, gossduel_record, listed, o.out, note, &summary);
    free_code_image(&image);
    if (status != 0) return 1;
    // Added inside the parentheses, so that the fields before and after keep their places.
    std::string in_window;
    if (summary.listed_in_window)
        in_window = "; " + std::to_string(summary.listed_in_window) +
                    " in the bank window, native only while bank 0 is mapped";
    printf("[translate] %zu routines, %zu entries (first program ROM %zu, window %zu, system ROM %zu), "
           "%zu instructions, %zu listed addresses (%zu not translated%s), %s, in %.2f s\n",
           summary.routines, summary.entries, summary.region_entries[CODE_REGION_P1],
           summary.region_entries[CODE_REGION_WINDOW], summary.region_entries[CODE_REGION_SYSTEM],
           summary.instructions, listed.size(), summary.listed_untranslated, in_window.c_str(),
           root_kinds_text(summary).c_str(), now_seconds() - start);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (start_process() != 0)  // before anything is opened
        return 1;
    // The translation's files are written without throwing (units.cpp), so none is left
    // behind when memory runs out before or while their texts are made.
    try {
        return translate(argc, argv);
    } catch (const std::bad_alloc&) {
        fprintf(stderr, "error: cannot allocate the memory the translation needs\n");
        return 1;
    }
}
