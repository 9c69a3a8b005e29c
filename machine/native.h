// Everything translated 68000 code may touch, and nothing else: the one
// include of every generated unit.
//
// A native routine runs translated instructions against cpu_state and memory
// reached through page_table, calls the slow paths for unmapped pages and the
// three processor services, and returns with the next PC stored in
// cpu_state.pc. The state is defined in machine/, the pages and slow paths in
// bus/, the services in engine/; the engine calls routines through the entry
// table. The header sits with the processor state so that it names nothing
// above it: the layers that define what it declares include it, not the reverse.
#pragma once
#include <cstdint>

// ---- the processor state (machine/machine.cpp) ----

struct cpu_state_record {
    uint64_t instruction_count;  // instructions run by native routines since power-on
    int64_t target_cycle;        // the cycle at which the current slice ends
    int64_t cycle_count;         // 68000 cycles since power-on, 12,000,000 per second
    uint32_t d[8];               // D0-D7
    uint32_t a[8];               // A0-A7; A7 is always the active stack pointer
    uint32_t other_sp;           // the inactive stack pointer (USP while s = 1, SSP while s = 0)
    uint32_t pc;                 // 24 bits significant
    uint8_t x, n, z, v, c;       // condition flags, each 0 or 1
    uint8_t s;                   // supervisor bit
    uint8_t t;                   // trace bit: kept and composed into SR, nothing traces
    uint8_t irq_mask;            // interrupt priority mask, 0-7
    uint8_t stopped;             // nonzero while stopped by STOP
};

extern cpu_state_record cpu_state;

// SR is never stored: it is composed from the flag bytes wherever it is needed.
inline uint16_t cpu_compose_sr(const cpu_state_record& r)
{
    return uint16_t(r.t << 15 | r.s << 13 | r.irq_mask << 8 | r.x << 4 | r.n << 3 | r.z << 2 |
                    r.v << 1 | r.c);
}

inline uint16_t cpu_compose_sr()
{
    return cpu_compose_sr(cpu_state);
}

// ---- the memory map (bus/memory_map.cpp, bus/slow_path.cpp) ----

// One pointer per 64 KB of the 24-bit space: write pages 0-255, then read
// pages 256-511. A page holds 68000 bytes in big-endian order; a null page
// sends the access to the slow path. Look the page up at every access: a
// slow-path write may change the map (bank switch, system latches).
constexpr int BUS_PAGE_COUNT = 256;
constexpr int BUS_READ_PAGES = BUS_PAGE_COUNT;  // read pages follow the write pages
extern uint8_t* page_table[2 * BUS_PAGE_COUNT];

uint8_t bus_read8_slow(uint32_t address);                 // unmapped byte read
uint16_t bus_read16_slow(uint32_t address);               // unmapped word read, even address
void bus_write8_slow(uint32_t address, uint32_t value);   // unmapped byte write (low 8 bits)
void bus_write16_slow(uint32_t address, uint32_t value);  // unmapped word write (low 16 bits)

// ---- processor services (engine/native_services.cpp) ----

void cpu_set_sr(uint16_t sr);                        // take SR apart; exchanges A7/other_sp when S changes
void cpu_exception(int vector, uint32_t return_pc);  // exception frame, PC from the vector, 34 cycles
[[noreturn]] void bad_entry_fatal(uint32_t pc);      // a routine entered where it has no entry: abort

// ---- routines and the entry table (translated/, generated) ----

// A generated routine: no arguments, no result; enters by cpu_state.pc and
// returns with the next PC stored there.
using native_routine = void (*)();

// One native entry: the routine holds translated code enterable at pc.
struct entry_point {
    uint32_t pc;
    native_routine routine;
};
