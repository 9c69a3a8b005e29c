// A small machine for running translated fixtures around the machine layer's
// processor state: a page table over a few RAM pages, a bank-switched window
// page and a latch that opens a page for writes (both reached through
// slow-path writes), slow paths that log every access, and the interpreter
// kit over the same bus.
//
// A case runs three times from the same start: natively with the pages
// mapped, natively with no page mapped (every access through the logged slow
// paths, as under verification), and in the interpreter for as many
// instructions as the native run executed. The three must agree.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine/native.h"

// Addresses the fixtures rely on.
constexpr uint32_t NO_ROUTINE = 0x000F00;     // an address no routine starts at: where cases end
constexpr uint32_t STACK_TOP = 0x10F000;      // A7 at the start, holding NO_ROUTINE for a final rts
constexpr uint32_t OTHER_STACK = 0x100800;    // other_sp at the start
constexpr uint32_t HANDLERS = 0x00E000;       // vector v holds HANDLERS + 4 * v
constexpr uint32_t WINDOW = 0x2F0000;         // the bank-switched read page
constexpr uint32_t BANK_REGISTER = 0x2FFFF1;  // a byte written here selects bank (value & 1)
constexpr uint32_t LATCH = 0x3FFFFE;          // a write here opens page 0x40 for writes
constexpr uint32_t LATCHED_PAGE = 0x400000;
constexpr int64_t START_CYCLES = 1000;
constexpr uint64_t START_INSTRUCTIONS = 50;
constexpr int64_t FAR_AWAY = int64_t(1) << 40;  // a target no case reaches

struct bus_event {
    bool write;
    int size;  // 1 or 2
    uint32_t address;
    uint32_t value;
    int64_t cycles = 0;  // cycle_count as the access saw it
};
std::string describe(const std::vector<bus_event>& log);  // without the cycles

enum class map_mode { mapped, logged };

// machine.cpp
void machine_reset(map_mode mode);  // fixtures loaded, RAM cleared, bank 0, latch closed, default state
uint32_t peek16(uint32_t address);  // through the live map, not logged
void poke16(uint32_t address, uint32_t value);
void poke32(uint32_t address, uint32_t value);
uint16_t window_word(int bank, uint32_t address);  // what the window shows at address in a bank
const std::vector<bus_event>& access_log();           // slow-path accesses since the reset
std::vector<uint8_t> memory_snapshot();            // every RAM page and both banks

native_routine routine_for(uint32_t pc);    // as the engine looks it up: bit 0 and bits 24-31 ignored
int run_blocks(int64_t target, int limit);  // call routines until limit blocks ran or a PC has none
std::string describe(const cpu_state_record& s, bool with_counts = true);

// The outcome of one case, from the run with every page mapped.
struct outcome {
    cpu_state_record start;
    cpu_state_record end;
    int blocks = 0;
    std::vector<bus_event> slow;  // slow-path accesses with the pages mapped
    std::vector<bus_event> all;   // every access, from the run with no page mapped
};

// Runs setup (registers and memory on top of machine_reset), then run, in the
// three ways; a disagreement fails the test. compare_cycles is false only for
// the multiplies, whose data-dependent time native code leaves out.
outcome run_case(const std::function<void()>& setup, const std::function<int()>& run,
                 bool compare_cycles = true);
outcome run_one_block(const std::function<void()>& setup, int64_t target = FAR_AWAY);
