// The ahead-of-time translator: reads the game's 68000 code from its ROM set
// and writes it out as C++ native routines in 16 units, with the entry table
// and the game record, for the build to compile into the program. Decoding,
// lengths, legality and cycle costs come from the shared decode module in
// cpu68k/, the comments from the kit's disassembler.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/roms.h"      // game_record
#include "machine/machine.h"  // the code regions, as the program maps them; only the
                              // first copy of the system ROM in its region is translated
constexpr int UNIT_COUNT = 16;

// The code as the 68000 sees it with bank 0 in the window.
struct code_image {
    const uint8_t* program = nullptr;  // program ROM image, 68000 byte order
    uint64_t program_size = 0;
    const uint8_t* system = nullptr;   // system ROM, 68000 byte order, 128 KB (null: none)
};

// Where a routine's root was found, in the order the translator looks.
enum root_kind : int {
    ROOT_VECTOR,        // a long of a vector table
    ROOT_HEADER,        // the cartridge header's jumps
    ROOT_CALL_TABLE,    // the system ROM's call table, or another run of JMP (xxx).L
    ROOT_CALL,          // a BSR, or a JSR or JMP with a constant target
    ROOT_TABLE,         // a jump table or branch list read where the code indexes it
    ROOT_CONSTANT,      // an address the code names or computes: a constant, LEA or PEA target
    ROOT_DATA_POINTER,  // a long in the ROM's data
    ROOT_LISTED,        // the uncovered-entry list
    ROOT_KIND_COUNT
};
extern const char* const root_kind_names[ROOT_KIND_COUNT];  // "vectors", "header", ...

struct translation_summary {
    size_t routines = 0;
    size_t entries = 0;
    size_t instructions = 0;  // translated, counting overlaps once per routine
    size_t region_entries[CODE_REGION_COUNT] = {};
    size_t unit_bytes[UNIT_COUNT] = {};
    size_t listed_untranslated = 0;  // listed addresses (each counted once) that are no entry
    size_t listed_in_window = 0;     // listed addresses (each counted once) in the bank window, which
                                     // run natively only while bank 0 is mapped
    size_t roots[ROOT_KIND_COUNT] = {};  // routines by the kind of their root
};

constexpr uint32_t FLAT_LOAD_MIN = 0x80;  // a flat program goes above the vectors

// image.cpp
int load_code_image(const char* rom_dir, const char* bios_dir, const char* bios_file,
                    const game_record* game, code_image* out);   // 0, or 1 after a message
void free_code_image(code_image* image);
int read_entry_list(const char* path, std::vector<uint32_t>* out);  // uncovered-entry list; 0, or 1 after a message

// units.cpp
int check_translation_outputs(const char* out_dir, bool game_record);  // before the inputs are read: a
    // folder, and no name of the translation's files taken by something other than a file; 0, or 1 after a message
int translate_game(const code_image& image, const game_record& game,
                   const std::vector<uint32_t>& listed, const char* out_dir,
                   const std::string& inputs_note, translation_summary* summary);  // 0, or 1 after a message
std::string root_kinds_text(const translation_summary& summary);  // "roots: 3 vectors, 1 header, ..."
int translate_flat(const uint8_t* program, size_t size, uint32_t load_address,
                   const std::vector<uint32_t>& roots, const char* out_dir, const std::string& inputs_note,
                   translation_summary* summary);  // a flat binary in the first 1 MB; units and entry table only
