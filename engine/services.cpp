// Processor services: status-register writes, exception entry and reset for
// native code and the driver; the LSPC's slice and interrupt-level callbacks.
#include <cstdio>
#include <cstdlib>

#include "bus/bus.h"
#include "cpu68k/cpu68k.h"
#include "engine/engine_internal.h"
#include "video/video.h"

int verify_enabled;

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

void cpu_reset()
{
    for (uint32_t& r : cpu_state.d)
        r = 0;
    for (uint32_t& r : cpu_state.a)
        r = 0;
    cpu_state.other_sp = 0;
    cpu_state.pc = 0;
    cpu_state.x = cpu_state.n = cpu_state.z = cpu_state.v = cpu_state.c = 0;
    cpu_state.t = 0;
    cpu_state.stopped = 0;
    cpu_state.s = 1;
    cpu_state.irq_mask = 7;
    cpu_state.a[7] = read_vector_long(0);
    cpu_state.pc = read_vector_long(4);
}

void bad_entry_fatal(uint32_t pc)
{
    fprintf(stderr, "fatal: recompiled routine entered at $%06X, which it does not contain\n", pc);
    abort();
}

void cpu_shorten_slice(int64_t cycle)
{
    if (cycle >= cpu_state.target_cycle)
        return;
    cpu_state.target_cycle = cycle;
    // A long interpreter run would otherwise go on to its old budget.
    if (interp_holds_state)
        c68_end_timeslice();
}

void interp_update_irq()
{
    if (interp_holds_state)
        c68_set_irq(pending_level(irq_pending));
}

void exec_set_verify(int on)
{
    verify_enabled = on;
}
