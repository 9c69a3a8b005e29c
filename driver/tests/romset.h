// Writes a synthetic ROM set in the game's layout (gossduel_record) into a fresh
// temporary directory: the right names and sizes, byte-swapped words where the
// layout says so, and a system ROM whose vectors point at a tiny loop. Variants
// break one thing each.
#pragma once
#include <cstdint>
#include <string>

enum class romset_variant {
    complete,
    empty_dir,
    missing_sprite_c3,      // one file of a sprite pair missing
    program_p2_too_small,   // 913-p2.sp2 one word short of 2 MB
    system_rom_131071,      // one byte short of 128 KB
    missing_v2,
    short_system_fix,       // sfix.sfix of 64 KB
    sprite_pair_uneven,     // 913-c2.c2 one byte shorter than 913-c1.c1
    sprite_c3_cut,          // 913-c3.c3 cut to 4,000,000 bytes
    sprite_pair_too_large,  // 913-c5.c5 and 913-c6.c6 of 8 MB: no room left for them
    huge_program_p1,        // 913-p1.p1 of 5 GB (sparse) behind its first megabyte
};

constexpr uint32_t SYNTH_RESET_SP = 0x0010F300;
constexpr uint32_t SYNTH_RESET_PC = 0x00C00402;   // BRA.S to itself
constexpr uint32_t SYNTH_IRQ_HANDLER = 0x00C00410; // RTE

std::string make_romset(romset_variant variant);  // the directory; removed by remove_romset
void remove_romset(const std::string& dir);
void write_file(const std::string& path, const std::string& bytes);
std::string read_text(const std::string& path);

// A program run through the shell: its exit status (-1 when a signal ended it),
// stderr and stdout.
struct command_result {
    int status;
    std::string err;
    std::string out;
};
std::string shell_quoted(const std::string& text);  // one shell word, whatever it holds
command_result run_command(const std::string& command);  // stdin is /dev/null
uint8_t program_byte(uint32_t image_offset);       // the 68000-order byte the set holds there
