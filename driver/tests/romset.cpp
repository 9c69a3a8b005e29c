/*
 * Builds throwaway files for the tests and runs shell commands with their output captured.
 * make_romset puts a set together from patterned program words, a system ROM with a few live
 * bytes, and zero-filled files for the rest, and its variant changes a size or leaves files out. A
 * failed open, truncate or mkdtemp while building aborts the process, so callers have no error
 * value to check.
 */
#include "driver/tests/romset.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    // An empty vector's data() may be null; fopen has already left an empty file.
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// Large files whose content does not matter are made sparse.
void write_zeros(const std::string& path, long size)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ftruncate(fd, size) != 0)
        std::abort();
    close(fd);
}

// Program ROM file content, stored with the two bytes of each word exchanged.
void write_program(const std::string& path, uint32_t image_base, uint32_t size)
{
    std::vector<uint8_t> bytes(size);
    // Image bytes 0 and 1 are 0 and 7, so the file starts 07 00.
    for (uint32_t k = 0; k + 1 < size; k += 2) {
        bytes[k] = program_byte(image_base + k + 1);
        bytes[k + 1] = program_byte(image_base + k);
    }
    write_bytes(path, bytes);
}

// Big-endian, as the 68000 reads it: 0x0010F300 becomes 00 10 F3 00. The caller guarantees that at
// + 3 is inside rom.
void put_long(std::vector<uint8_t>& rom, uint32_t at, uint32_t value)
{
    rom[at] = uint8_t(value >> 24);
    rom[at + 1] = uint8_t(value >> 16);
    rom[at + 2] = uint8_t(value >> 8);
    rom[at + 3] = uint8_t(value);
}

void write_system_rom(const std::string& path, uint32_t size)
{
    // Built at full length so the fixed offsets below exist whatever size is, then cut before the
    // swap.
    std::vector<uint8_t> rom(size > 0x20000 ? size : 0x20000, 0);
    put_long(rom, 0, SYNTH_RESET_SP);
    put_long(rom, 4, SYNTH_RESET_PC);
    // The 68000's autovectors for interrupt levels 1 to 3.
    for (uint32_t v = 0x64; v <= 0x6C; v += 4)
        put_long(rom, v, SYNTH_IRQ_HANDLER);
    // 0x402 and 0x410 are SYNTH_RESET_PC and SYNTH_IRQ_HANDLER less 0xC00000; change them
    // together.
    rom[0x402] = 0x60;  // BRA.S *
    rom[0x403] = 0xFE;
    rom[0x410] = 0x4E;  // RTE
    rom[0x411] = 0x73;
    rom.resize(size);
    // With an odd size such as 0x1FFFF the last byte has no partner and stays in place.
    for (uint32_t k = 0; k + 1 < size; k += 2)
        std::swap(rom[k], rom[k + 1]);
    write_bytes(path, rom);
}

}  // namespace

uint8_t program_byte(uint32_t image_offset)
{
    // The product alone repeats every 256 bytes; the shifted term sets neighbouring 2 KB blocks
    // apart, so offset 0 gives 0 and 0x800 gives 1.
    return uint8_t(image_offset * 7 + (image_offset >> 11));
}

void write_file(const std::string& path, const std::string& bytes)
{
    write_bytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// A file that cannot be opened reads as empty text, just like an empty one.
std::string read_text(const std::string& path)
{
    std::string text;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    std::fclose(file);
    return text;
}

std::string make_romset(romset_variant variant)
{
    // mkdtemp fills in the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/kelvane-romset-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    const std::string dir = pattern;
    if (variant == romset_variant::empty_dir)
        return dir;
    auto at = [&](const char* name) { return dir + "/" + name; };

    write_program(at("913-p1.p1"), 0, 0x100000);
    // Growing the file keeps the megabyte just written and adds a hole after it.
    if (variant == romset_variant::huge_program_p1 && truncate(at("913-p1.p1").c_str(), 5L << 30) != 0)
        std::abort();
    write_program(at("913-p2.sp2"), 0x100000,
                  variant == romset_variant::program_p2_too_small ? 0x1FFFFE : 0x200000);
    const char* sprites[] = {"913-c1.c1", "913-c2.c2", "913-c3.c3",
                             "913-c4.c4", "913-c5.c5", "913-c6.c6"};
    for (int i = 0; i < 6; i++) {
        if (i == 2 && variant == romset_variant::missing_sprite_c3)
            continue;
        long size = 0x400000;
        if (i == 1 && variant == romset_variant::sprite_pair_uneven)
            size--;
        if (i == 2 && variant == romset_variant::sprite_c3_cut)
            size = 4000000;
        // Both files of the last pair grow, so they still match in size.
        if (i >= 4 && variant == romset_variant::sprite_pair_too_large)
            size = 0x800000;
        write_zeros(at(sprites[i]), size);
    }
    write_zeros(at("913-s1.s1"), 0x20000);
    write_zeros(at("913-m1.m1"), 0x20000);
    write_zeros(at("913-v1.v1"), 0x400000);
    if (variant != romset_variant::missing_v2)
        write_zeros(at("913-v2.v2"), 0x400000);

    write_system_rom(at("sp-s2.sp1"), variant == romset_variant::system_rom_131071 ? 0x1FFFF : 0x20000);
    write_zeros(at("sfix.sfix"), variant == romset_variant::short_system_fix ? 0x10000 : 0x20000);
    write_zeros(at("sm1.sm1"), 0x20000);
    write_zeros(at("000-lo.lo"), 0x20000);
    return dir;
}

void remove_romset(const std::string& dir)
{
    std::string command = "rm -rf '" + dir + "'";
    if (std::system(command.c_str()) != 0)
        std::abort();
}

std::string shell_quoted(const std::string& text)
{
    std::string q = "'";
    // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

command_result run_command(const std::string& command)
{
    char err_name[] = "/tmp/kelvane-err-XXXXXX";
    char out_name[] = "/tmp/kelvane-out-XXXXXX";
    // Only the names are needed, since the shell reopens both files itself.
    close(mkstemp(err_name));
    close(mkstemp(out_name));
    // The redirections bind to the last command of a list: in "a; b" only b is captured.
    std::string line = command + " 2>" + err_name + " >" + out_name + " </dev/null";
    int raw = std::system(line.c_str());
    // Both files must be read before they are unlinked.
    command_result r = {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(err_name), read_text(out_name)};
    unlink(err_name);
    unlink(out_name);
    return r;
}
