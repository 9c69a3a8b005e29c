// The generated files: sixteen units of routines, balanced by size and in
// address order, each with the support functions its routines use; the entry
// table, with a checksum of each region's bytes; and the game record. Every text
// is made before any file is written; then all are written under temporary names
// and renamed over the old ones only once all are on disk, so a failed run leaves
// the folder's old translation whole, never a mix of old and new files.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "driver/roms.h"
#include "files/files.h"
#include "translator/translator_internal.h"

namespace {

std::string hex_address(uint32_t v)
{
    char s[16];
    snprintf(s, sizeof s, "0x%06X", v);
    return s;
}

std::string quoted(const char* text)
{
    return text ? "\"" + std::string(text) + "\"" : "nullptr";
}

constexpr int ENTRY_TABLE_FILE = UNIT_COUNT;         // after the units
constexpr int GAME_RECORD_FILE = UNIT_COUNT + 1;     // a game's translation only
constexpr int TRANSLATION_FILES = UNIT_COUNT + 2;

// The name of file `index` of a translation in its folder.
const char* file_name(int index, char (&name)[32])
{
    if (index == ENTRY_TABLE_FILE) return "entry_table.cpp";
    if (index == GAME_RECORD_FILE) return "game_data.cpp";
    snprintf(name, sizeof name, "unit_%02d.cpp", index + 1);
    return name;
}

// "error: cannot write DIR/NAME: reason", with DIR as the user gave it, escaped.
void report_write_error(const char* out_dir, int index, int error)
{
    char name[32];
    fprintf(stderr, "error: cannot write %s/%s: %s\n", printable(out_dir).text(), file_name(index, name),
            file_error_text(error));
}

// File `index` of the translation, whole and on disk under a temporary name created
// afresh beside its path (never through a name that exists): 0, or the errno value.
int write_temporary(output_file* out, const char* out_dir, int index, const std::string& text)
{
    char name[32];
    char* path = join_path(out_dir, file_name(index, name));
    int error = !path ? ENOMEM : output_open(out, path) != 0 ? errno : 0;
    std::free(path);
    if (!error) {
        output_write(out, text.data(), text.size());
        if (output_flush(out) != 0) error = errno;
    }
    return error;
}

// Writes texts[0, count) as the translation's files in out_dir. All are written and on
// disk before the first is renamed over its old file; on a failure every temporary file
// goes and the old files stay. Nothing here allocates through new, so no temporary
// file outlives a failed allocation.
bool write_translation(const char* out_dir, const std::string* texts, int count)
{
    output_file outputs[TRANSLATION_FILES] = {};
    for (int i = 0; i < count; i++) {
        if (int error = write_temporary(&outputs[i], out_dir, i, texts[i])) {
            for (int j = 0; j <= i; j++) output_discard(&outputs[j]);
            report_write_error(out_dir, i, error);
            return false;
        }
    }
    // Every byte is on disk: what is left (a close, a rename) fails only if the folder
    // changes under the run, and then the files renamed so far stay new.
    for (int i = 0; i < count; i++) {
        if (output_commit(&outputs[i]) != 0) {
            int error = errno;
            for (int j = i + 1; j < count; j++) output_discard(&outputs[j]);
            report_write_error(out_dir, i, error);
            return false;
        }
    }
    return true;
}

std::string game_record_text(const game_record& g, const std::string& header)
{
    char line[256];
    std::string s = header + "#include \"translated/translated.h\"\n\nconst game_record game_data = {\n";
    s += "    " + quoted(g.short_name) + ",  // short_name\n";
    s += "    " + quoted(g.title) + ",  // title\n";
    snprintf(line, sizeof line, "    0x%X,  // program_size\n    {\n", g.program_size);
    s += line;
    for (int i = 0; i < GAME_LIST_MAX && g.program_layout[i].name; i++) {
        const rom_load_entry& e = g.program_layout[i];
        snprintf(line, sizeof line, "        {%s, 0x%06X, 0x%06X, 0x%06X, %u},\n", quoted(e.name).c_str(),
                 e.file_offset, e.image_offset, e.length, e.byte_swap);
        s += line;
    }
    snprintf(line, sizeof line, "    },\n    %u,  // sprite_size\n    {\n", g.sprite_size);
    s += line;
    for (int i = 0; i < GAME_LIST_MAX && g.sprite_pairs[i][0]; i++)
        s += "        {" + quoted(g.sprite_pairs[i][0]) + ", " + quoted(g.sprite_pairs[i][1]) + "},\n";
    s += "    },\n    " + quoted(g.s_rom) + ",  // s_rom\n    " + quoted(g.m1_rom) + ",  // m1_rom\n    {";
    for (int i = 0; i < GAME_LIST_MAX && g.v_roms[i]; i++)
        s += quoted(g.v_roms[i]) + ", ";
    s += "},  // v_roms\n";
    snprintf(line, sizeof line,
             "    %u,  // fix_bank_type\n    nullptr,  // bank_descriptor\n    0x%X,  // bank_register\n"
             "    0x%X,  // random_address_a\n    0x%X,  // random_address_b\n    0x%X,  // random_seed\n};\n",
             g.fix_bank_type, g.bank_register, g.random_address_a, g.random_address_b, g.random_seed);
    s += line;
    return s;
}

}  // namespace

std::string unit_source(const std::string& header, const std::vector<routine_text>& texts, size_t first,
                        size_t last)
{
    unsigned support = 0;
    std::string routines;
    for (size_t i = first; i < last; i++) {
        support |= texts[i].support;
        if (!texts[i].code.empty()) routines += "\n" + texts[i].code;
    }
    std::string text = header + "#include \"machine/native.h\"\n";
    if (!routines.empty())
        text += "\n" + std::string(unit_preamble()) + "\n" + support_functions(support) + routines;
    return text;
}

std::vector<size_t> balanced_cuts(const std::vector<size_t>& sizes, int parts)
{
    size_t total = 0;
    for (size_t size : sizes) total += size;
    // Contiguous runs, cut where the running size passes each part's share.
    std::vector<size_t> cuts{0};
    size_t last = 0, running = 0;
    for (int part = 0; part < parts; part++) {
        size_t goal = total * size_t(part + 1) / size_t(parts);
        while (last < sizes.size() && (running + sizes[last] / 2 <= goal || part == parts - 1))
            running += sizes[last++];
        cuts.push_back(last);
    }
    return cuts;
}

const char* const root_kind_names[ROOT_KIND_COUNT] = {
    "vectors", "header", "call table", "calls", "tables", "constants", "data pointers", "listed",
};

std::string root_kinds_text(const translation_summary& summary)
{
    std::string text = "roots:";
    for (int kind = 0; kind < ROOT_KIND_COUNT; kind++)
        text += (kind ? ", " : " ") + std::to_string(summary.roots[kind]) + " " + root_kind_names[kind];
    return text;
}

std::string routine_name(uint32_t root)
{
    char s[32];
    snprintf(s, sizeof s, "routine_%06X", root);
    return s;
}

// The texts of the sixteen units and the entry table of these routines.
void unit_texts(const code_image& image, const std::vector<routine_plan>& plans, const std::string& header,
                std::string* texts, translation_summary* summary)
{
    std::vector<routine_text> routines;
    std::vector<size_t> sizes;
    *summary = translation_summary{};
    for (const routine_plan& plan : plans) {
        routines.push_back(write_routine(plan, routine_name(plan.root)));
        sizes.push_back(routines.back().code.size());
        summary->instructions += plan.code.size();
        summary->entries += plan.entries.size();
        summary->region_entries[region_of(plan.root)] += plan.entries.size();
        summary->roots[plan.root_kind]++;
    }
    summary->routines = plans.size();

    std::vector<size_t> cuts = balanced_cuts(sizes, UNIT_COUNT);
    for (int unit = 0; unit < UNIT_COUNT; unit++) {
        size_t first = cuts[size_t(unit)], last = cuts[size_t(unit) + 1];
        char title[160];
        if (last > first)
            snprintf(title, sizeof title, "// Unit %d of %d: %zu routines, $%06X to $%06X.\n", unit + 1, UNIT_COUNT,
                     last - first, plans[first].root, plans[last - 1].root);
        else
            snprintf(title, sizeof title, "// Unit %d of %d: no routines.\n", unit + 1, UNIT_COUNT);
        std::string& text = texts[unit];
        text = unit_source(header + title, routines, first, last);
        summary->unit_bytes[unit] = text.size();
    }

    std::string& table = texts[ENTRY_TABLE_FILE];
    table = header + "#include \"translated/translated.h\"\n\n";
    for (const routine_plan& plan : plans) table += "void " + routine_name(plan.root) + "();\n";
    std::vector<std::pair<uint32_t, uint32_t>> entries;  // pc, root
    for (const routine_plan& plan : plans)
        for (uint32_t pc : plan.entries) entries.emplace_back(pc, plan.root);
    std::sort(entries.begin(), entries.end());
    if (entries.empty()) {
        table += "\nconst entry_point* const entry_table = nullptr;\n";
    } else {
        table += "\nstatic const entry_point entries[] = {\n";
        for (auto& [pc, root] : entries)
            table += "    {" + hex_address(pc) + ", " + routine_name(root) + "},\n";
        table += "};\n\nconst entry_point* const entry_table = entries;\n";
    }
    table += "const uint64_t entry_count = " + std::to_string(entries.size()) + ";\n";
    // What the routines were read from: the program runs a region natively only over these bytes.
    table += "const uint32_t translated_checksums[CODE_REGION_COUNT] = {";
    for (int r = 0; r < CODE_REGION_COUNT; r++) {
        char crc[16];
        snprintf(crc, sizeof crc, "%s0x%08X", r ? ", " : "",
                 code_region_checksum(image.program, image.program_size, image.system, r));
        table += crc;
    }
    table += "};\n";
}

namespace {

// The listed addresses that became no entry: odd ones, those outside the code regions,
// and those the interpreter keeps (a STOP). A system ROM mirror counts as its first
// copy, as plan_routines takes it.
size_t count_untranslated(const std::vector<uint32_t>& listed, const std::vector<routine_plan>& plans)
{
    std::set<uint32_t> entries;
    for (const routine_plan& plan : plans) entries.insert(plan.entries.begin(), plan.entries.end());
    std::set<uint32_t> missed;
    for (uint32_t pc : listed) {
        uint32_t at = pc;
        if (region_of(pc) == CODE_REGION_SYSTEM)
            at = code_region_base[CODE_REGION_SYSTEM] + (pc - code_region_base[CODE_REGION_SYSTEM]) % SYSTEM_ROM_SIZE;
        if (!entries.count(at)) missed.insert(pc);
    }
    return missed.size();
}

}  // namespace

int check_translation_outputs(const char* out_dir, bool game_record)
{
    struct stat st;
    int error = stat(out_dir, &st) != 0 ? errno : !S_ISDIR(st.st_mode) ? ENOTDIR : 0;
    if (error) {
        fprintf(stderr, "error: cannot write the translation to %s: %s\n", printable(out_dir).text(),
                strerror(error));
        return 1;
    }
    for (int i = 0; i < (game_record ? TRANSLATION_FILES : GAME_RECORD_FILE); i++) {
        char name[32];
        char* path = join_path(out_dir, file_name(i, name));
        error = !path ? ENOMEM : output_check(path) != 0 ? errno : 0;
        std::free(path);
        if (error) {
            report_write_error(out_dir, i, error);
            return 1;
        }
    }
    return 0;
}

int translate_game(const code_image& image, const game_record& game, const std::vector<uint32_t>& listed,
                   const char* out_dir, const std::string& inputs_note, translation_summary* summary)
{
    if (game.bank_descriptor) {
        fprintf(stderr, "error: the translator writes no bank descriptor tables\n");
        return 1;
    }
    std::string header = "// Generated by kelvane_translate from " + inputs_note + ". Do not edit.\n";
    std::vector<routine_plan> plans = plan_routines(image, listed);
    std::string texts[TRANSLATION_FILES];
    unit_texts(image, plans, header, texts, summary);
    texts[GAME_RECORD_FILE] = game_record_text(game, header);
    summary->listed_untranslated = count_untranslated(listed, plans);
    return write_translation(out_dir, texts, TRANSLATION_FILES) ? 0 : 1;
}

int translate_flat(const uint8_t* program, size_t size, uint32_t load_address, const std::vector<uint32_t>& roots,
                   const char* out_dir, const std::string& inputs_note, translation_summary* summary)
{
    if (load_address < FLAT_LOAD_MIN || (load_address & 1) || load_address + size > CODE_REGION_SIZE) {
        fprintf(stderr, "error: a flat program goes at an even address from 0x80 up, within the first 1 MB\n");
        return 1;
    }
    std::vector<uint8_t> memory(CODE_REGION_SIZE);
    std::copy(program, program + size, memory.begin() + load_address);
    code_image image;
    image.program = memory.data();
    image.program_size = CODE_REGION_SIZE;
    std::vector<uint32_t> listed = roots;
    listed.push_back(load_address);
    std::string header = "// Generated by kelvane_translate from " + inputs_note + ". Do not edit.\n";
    std::vector<routine_plan> plans = plan_routines(image, listed);
    std::string texts[TRANSLATION_FILES];
    unit_texts(image, plans, header, texts, summary);
    summary->listed_untranslated = count_untranslated(roots, plans);
    return write_translation(out_dir, texts, GAME_RECORD_FILE) ? 0 : 1;  // no game record
}
