// The flat runner: every read and write page points into the one memory, so
// the slow paths serve only accesses a caller sends there on purpose.
#include "translator/bench/native_runner.h"

#include <cstdio>
#include <cstdlib>

uint8_t* page_table[2 * BUS_PAGE_COUNT];  // in place of the bus's

namespace {

constexpr uint32_t REGION_BYTES = 0x100000;  // routines of the first 1 MB
constexpr uint32_t ADDRESS_MASK = 0xFFFFFF;

uint8_t* memory_base;
native_routine dispatch[REGION_BYTES / 2];

}  // namespace

uint8_t bus_read8_slow(uint32_t address) { return memory_base[address & ADDRESS_MASK]; }

uint16_t bus_read16_slow(uint32_t address)
{
    const uint8_t* p = memory_base + (address & 0xFFFFFE);
    return uint16_t(p[0] << 8 | p[1]);
}

void bus_write8_slow(uint32_t address, uint32_t value) { memory_base[address & ADDRESS_MASK] = uint8_t(value); }

void bus_write16_slow(uint32_t address, uint32_t value)
{
    uint8_t* p = memory_base + (address & 0xFFFFFE);
    p[0] = uint8_t(value >> 8);
    p[1] = uint8_t(value);
}

void runner_init(uint8_t* memory, const entry_point* entries, uint64_t count)
{
    memory_base = memory;
    for (int page = 0; page < BUS_PAGE_COUNT; page++) {
        page_table[page] = memory + uint32_t(page) * 0x10000;
        page_table[BUS_READ_PAGES + page] = memory + uint32_t(page) * 0x10000;
    }
    for (uint64_t i = 0; i < count; i++)
        if (entries[i].pc < REGION_BYTES) dispatch[entries[i].pc >> 1] = entries[i].routine;
}

int runner_run(int64_t target)
{
    cpu_state.target_cycle = target;
    while (cpu_state.cycle_count < cpu_state.target_cycle) {
        uint32_t p = cpu_state.pc & 0xFFFFFE;
        native_routine routine = p < REGION_BYTES ? dispatch[p >> 1] : nullptr;
        if (!routine) return -1;
        routine();
    }
    return 0;
}
