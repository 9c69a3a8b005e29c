// The machine the differential test runs its programs on: the program's real
// memory map and slow paths over a generated program ROM, small deterministic
// devices behind the register ranges, and snapshots of the whole machine so
// that one block can run several times from the same state.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bus/bus_internal.h"

// Where the generated code and data live (68000 addresses).
constexpr uint32_t DT_PROGRAM_SIZE = 0x300000;  // p1 and two 1 MB banks of p2
constexpr uint32_t DT_WORK_RAM = 0x100000;
constexpr uint32_t DT_RAM_DATA_END = 0xE000;    // offsets below this in any work RAM mirror are data
constexpr uint32_t DT_USER_STACK = 0x10EFF0;    // initial user stack pointer
constexpr uint32_t DT_SUPER_STACK = 0x10FDF0;   // initial supervisor stack pointer
constexpr uint32_t DT_COUNTERS = 0x10FF00;      // exception counters, one word per vector
constexpr uint32_t DT_RANDOM_REGISTER = 0x2FFFEA;

// The devices' state: the palette's two banks, an LSPC with a VRAM port, a
// line counter and a slice-shortening timer register, and the sound latches.
struct device_state {
    uint16_t palette[2][4096];
    int palette_bank;
    uint16_t vram[4096];
    uint16_t vram_address, vram_modulo, lspc_mode, lspc_spare;
    uint8_t sound_reply, sound_command;
    uint8_t fix_select, sound_rom;
    uint32_t watchdog_kicks;
};
extern device_state devices;

// Every slice shortening made by the LSPC fake during a block: when, and to what.
struct shortening {
    int64_t at_cycle, target;
};
extern std::vector<shortening> shortenings;

struct machine_snapshot {
    cpu_state_record cpu;
    uint8_t work_ram[BUS_PAGE_SIZE];
    uint8_t backup_ram[BUS_PAGE_SIZE];
    uint8_t* pages[2 * BUS_PAGE_COUNT];
    uint32_t bank_offset;
    uint16_t random_state;
    rtc_record rtc;
    device_state devices;
};

// program: DT_PROGRAM_SIZE bytes, system: 128 KB, both in 68000 byte order and
// kept by the caller. Builds the map and resets the bus and the I/O area.
void machine_init(const uint8_t* program, const uint8_t* system);
void machine_reset_devices();                    // devices to their start state
void machine_save(machine_snapshot* out);
void machine_load(const machine_snapshot& in);
// The first difference between two machines, or an empty string.
std::string machine_difference(const machine_snapshot& a, const machine_snapshot& b);
