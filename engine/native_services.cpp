// The services native routines call: status-register writes, exception entry
// and the bad-entry abort. They reach only the processor state and the memory
// map, so that anything providing those (the program, a test harness, a
// benchmark) can link them as they are.
#include <cstdio>
#include <cstdlib>

#include "bus/bus.h"
#include "engine/engine_internal.h"

void cpu_set_sr(uint16_t sr)
{
    uint8_t s = (sr >> 13) & 1;
    if (s != cpu_state.s) {
        // A7 is always the active stack pointer, so a change of mode swaps them.
        uint32_t sp = cpu_state.a[7];
        cpu_state.a[7] = cpu_state.other_sp;
        cpu_state.other_sp = sp;
        cpu_state.s = s;
    }
    cpu_state.t = (sr >> 15) & 1;
    cpu_state.irq_mask = (sr >> 8) & 7;
    cpu_state.x = (sr >> 4) & 1;
    cpu_state.n = (sr >> 3) & 1;
    cpu_state.z = (sr >> 2) & 1;
    cpu_state.v = (sr >> 1) & 1;
    cpu_state.c = sr & 1;
}

// PC high word, PC low word, then SR at the lowest address: the order the
// verification replay expects the interpreter's exception entry to match.
void push_exception_frame(uint32_t return_pc, uint16_t old_sr)
{
    uint32_t sp = cpu_state.a[7];
    bus_write16(sp - 4, return_pc >> 16);
    bus_write16(sp - 2, return_pc & 0xFFFF);
    cpu_state.a[7] = sp - 6;
    bus_write16(sp - 6, old_sr);
}

uint32_t read_vector_long(uint32_t address)
{
    uint32_t high = bus_read16(address);
    return high << 16 | bus_read16(address + 2);
}

void cpu_exception(int vector, uint32_t return_pc)
{
    uint16_t old_sr = cpu_compose_sr();
    if (!cpu_state.s)
        cpu_set_sr(old_sr | 0x2000);
    cpu_state.t = 0;
    push_exception_frame(return_pc, old_sr);
    cpu_state.pc = read_vector_long(uint32_t(vector) * 4);
    cpu_state.cycle_count += exception_entry_cycles;
}

void bad_entry_fatal(uint32_t pc)
{
    fprintf(stderr, "fatal: recompiled routine entered at $%06X, which it does not contain\n", pc);
    abort();
}
