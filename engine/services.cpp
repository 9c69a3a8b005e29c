// Processor services for the driver and the devices: reset, the slice and
// interrupt-level callbacks (the machine's hooks), verification on. The services native code calls
// are in native_services.cpp.
#include <cstdio>
#include <cstdlib>

#include "bus/bus.h"
#include "cpu68k/cpu68k.h"
#include "engine/engine_internal.h"
#include "machine/machine.h"

int verify_enabled;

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
