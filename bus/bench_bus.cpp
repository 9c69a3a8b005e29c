// Reads and writes per second through the page-table fast path and through the
// I/O slow path. Peers of the bus are no-op stubs, so the figures are the bus's own.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bus/bus_internal.h"
#include "files/usage.h"
#include "sound/sound.h"
#include "video/video.h"

// These stubs only resolve the bus's calls. The last loop is the one that reaches
// sound_command_write, through its even byte.
uint16_t lspc_read(uint32_t) { return 0; }
void lspc_write(uint32_t, uint16_t) {}
uint16_t palette_read(uint32_t) { return 0; }
void palette_write(uint32_t, uint16_t) {}
void palette_set_bank(int) {}
void video_select_fix(int) {}
void sound_select_rom(int) {}
void sound_command_write(uint8_t) {}
uint8_t sound_reply_read() { return 0; }

namespace {

const char usage[] =
    "usage: bench_bus\n"
    "  times reads and writes through the page-table fast path and the I/O slow path\n";

constexpr uint32_t ITERATIONS = 100000000;
constexpr uint32_t SLOW_ITERATIONS = 20000000;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Printing sink makes the loop results observable, so the reads cannot be dropped as dead code.
// The rate is in millions: 100000000 accesses in 0.5 s print as 200.0 M/s.
void report(const char* what, uint32_t count, double seconds, uint32_t sink)
{
    printf("%-28s %8.1f M/s  (%u in %.3f s, check %08x)\n", what, count / seconds / 1e6, count, seconds, sink);
}

}  // namespace

int main(int argc, char** argv)
{
    // A status of zero or more ends the run with that exit code; a negative one lets the benchmark
    // go on.
    if (int status = tool_arguments(argc, argv, usage, 0); status >= 0)
        return status;
    // The map keeps pointers into both arrays, so they must outlive every bus access. At 3 MB the
    // program exceeds BUS_P1_SIZE, which gives the window 2 MB of p2 data to show.
    static uint8_t program[0x300000];
    static uint8_t system[0x20000];
    for (uint32_t i = 0; i < sizeof program; i++)
        program[i] = uint8_t(i * 7);
    bus_config config{};
    config.program_rom = program;
    config.program_rom_size = sizeof program;
    config.system_rom = system;
    config.backup_ram_present = 1;
    memory_map_init(&config);
    // This must run before the status reads: rtc_status_bits divides by the pulse half period,
    // which is zero until rtc_reset sets it.
    io_reset(1);
    for (uint32_t i = 0; i < sizeof work_ram; i++)
        work_ram[i] = uint8_t(i * 13);

    // Addresses vary through a volatile stride so the compiler cannot fold the loops.
    volatile uint32_t stride_source = 2;
    // One volatile load into a plain local keeps the loops from paying for a volatile read on each
    // pass.
    uint32_t stride = stride_source;
    uint32_t sink = 0;

    auto start = std::chrono::steady_clock::now();
    // The mask spans two 64 KB pages, 0x10 and 0x11, which both map to the same work_ram.
    for (uint32_t i = 0; i < ITERATIONS; i++)
        sink += bus_read16(0x100000 + ((i * stride) & 0x1FFFE));
    report("fast read16 (work RAM)", ITERATIONS, seconds_since(start), sink);

    start = std::chrono::steady_clock::now();
    // The mask leaves bit 20 clear, so addresses alternate between 0x000000-0x0FFFFE and
    // 0x200000-0x2FFFFE and skip work RAM.
    for (uint32_t i = 0; i < ITERATIONS; i++)
        sink += bus_read16(0x000000 + ((i * stride) & 0x2FFFFE));
    report("fast read16 (ROM, banked)", ITERATIONS, seconds_since(start), sink);

    start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < ITERATIONS; i++)
        bus_write16(0x100000 + ((i * stride) & 0xFFFE), i);
    report("fast write16 (work RAM)", ITERATIONS, seconds_since(start), work_ram[2]);

    start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < ITERATIONS; i++)
        bus_write8(0x100000 + ((i * stride) & 0xFFFF), i);
    report("fast write8 (work RAM)", ITERATIONS, seconds_since(start), work_ram[3]);

    start = std::chrono::steady_clock::now();
    // Even addresses up to 0x30007E all decode to the player 1 byte, which is 0xFF with nothing
    // pressed.
    for (uint32_t i = 0; i < SLOW_ITERATIONS; i++)
        sink += bus_read8(0x300000 + ((i * stride) & 0x7E));
    report("slow read8 (I/O P1)", SLOW_ITERATIONS, seconds_since(start), sink);

    start = std::chrono::steady_clock::now();
    // Each word costs two io_read8 calls, the even one for the sound reply and the odd one for the
    // status byte.
    for (uint32_t i = 0; i < SLOW_ITERATIONS; i++)
        sink += bus_read16(0x320000 + ((i * stride) & 0x7E));
    report("slow read16 (I/O status)", SLOW_ITERATIONS, seconds_since(start), sink);

    start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < SLOW_ITERATIONS; i++)
        bus_write8(0x300001, i);  // watchdog kick
    report("slow write8 (I/O watchdog)", SLOW_ITERATIONS, seconds_since(start), 0);

    start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < SLOW_ITERATIONS; i++)
        bus_write16(0x320000, i);  // sound command, two byte calls
    report("slow write16 (I/O sound)", SLOW_ITERATIONS, seconds_since(start), 0);
    return 0;
}
