// The seam to the cpu68k interpreter kit: the state hand-over, the stopped
// state, and the thirteen memory functions through which the kit sees the
// machine (page table fast path, bus slow paths; replay matching under
// --verify).
#include "bus/bus.h"
#include "cpu68k/cpu68k.h"
#include "engine/engine_internal.h"
#include "machine/machine.h"

int interp_holds_state;

int pending_level(uint8_t pending)
{
    if (pending & IRQ_LEVEL3)
        return 3;
    if (pending & IRQ_LEVEL2)
        return 2;
    return pending & IRQ_LEVEL1;
}

void cpu_state_to_interp()
{
    // SR first: the kit's S bit decides which stack pointer USP/ISP name.
    c68_set_reg(C68_SR, cpu_compose_sr());
    for (int r = 0; r < 8; r++)
        c68_set_reg(C68_D0 + r, cpu_state.d[r]);
    for (int r = 0; r < 8; r++)
        c68_set_reg(C68_A0 + r, cpu_state.a[r]);
    c68_set_reg(cpu_state.s ? C68_USP : C68_ISP, cpu_state.other_sp);
    c68_set_reg(C68_PC, cpu_state.pc);
    if (cpu_state.stopped)
        interp_set_stopped();
    else
        interp_clear_stopped();
    interp_holds_state = 1;
    c68_set_irq(pending_level(irq_pending));
}

void cpu_state_from_interp()
{
    interp_holds_state = 0;
    // Plain bit copies: the kit already keeps A7 as the active pointer.
    uint32_t sr = c68_get_reg(C68_SR);
    cpu_state.x = (sr >> 4) & 1;
    cpu_state.n = (sr >> 3) & 1;
    cpu_state.z = (sr >> 2) & 1;
    cpu_state.v = (sr >> 1) & 1;
    cpu_state.c = sr & 1;
    cpu_state.s = (sr >> 13) & 1;
    cpu_state.t = (sr >> 15) & 1;
    cpu_state.irq_mask = (sr >> 8) & 7;
    for (int r = 0; r < 8; r++)
        cpu_state.d[r] = c68_get_reg(C68_D0 + r);
    for (int r = 0; r < 8; r++)
        cpu_state.a[r] = c68_get_reg(C68_A0 + r);
    cpu_state.other_sp = c68_get_reg(cpu_state.s ? C68_USP : C68_ISP);
    cpu_state.pc = c68_get_reg(C68_PC);
    cpu_state.stopped = uint8_t(interp_is_stopped());
}

int interp_is_stopped()
{
    return c68_is_stopped() ? 1 : 0;
}

void interp_clear_stopped()
{
    c68_set_stopped(0);
}

void interp_set_stopped()
{
    c68_set_stopped(1);
}

// ---- memory functions ----
// Outside a replay they are the bus's own fast paths; a replay matches data
// accesses against the native block's log and never carries them out.

uint32_t interp_read8(uint32_t a)
{
    if (replay_active)
        return replay_read(a, 1);
    return bus_read8(a);
}

uint32_t interp_read16(uint32_t a)
{
    if (replay_active)
        return replay_read(a, 2);
    return bus_read16(a);
}

uint32_t interp_read32(uint32_t a)
{
    uint32_t high = interp_read16(a);
    return high << 16 | interp_read16(a + 2);
}

void interp_write8(uint32_t a, uint32_t v)
{
    if (replay_active)
        replay_write(a, 1, v & 0xFF);
    else
        bus_write8(a, v & 0xFF);
}

void interp_write16(uint32_t a, uint32_t v)
{
    if (replay_active)
        replay_write(a, 2, v & 0xFFFF);
    else
        bus_write16(a, v & 0xFFFF);
}

void interp_write32(uint32_t a, uint32_t v)
{
    interp_write16(a, v >> 16);
    interp_write16(a + 2, v & 0xFFFF);
}

// Instruction words during a replay must not touch devices or the log.
uint32_t interp_fetch16(uint32_t a)
{
    if (replay_active)
        return bus_peek16(a & 0xFFFFFF);
    return bus_read16(a);
}

uint32_t interp_fetch32(uint32_t a)
{
    uint32_t high = interp_fetch16(a);
    return high << 16 | interp_fetch16(a + 2);
}

uint32_t interp_read_pcrel8(uint32_t a)
{
    return interp_read8(a);
}

uint32_t interp_read_pcrel16(uint32_t a)
{
    return interp_read16(a);
}

uint32_t interp_read_pcrel32(uint32_t a)
{
    return interp_read32(a);
}

uint32_t interp_read_dasm16(uint32_t a)
{
    return bus_read16(a);
}

uint32_t interp_read_dasm32(uint32_t a)
{
    uint32_t high = interp_read_dasm16(a);
    return high << 16 | interp_read_dasm16(a + 2);
}
