// The seam to the cpu68k interpreter kit: the state hand-over, the stopped
// state, and the thirteen memory functions through which the kit sees the
// machine (page table fast path, bus slow paths; replay matching under
// --verify).
#include <cstddef>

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

// The kit runs on cpu_state's own registers: D0-D7, A0-A7, other_sp and pc lie
// one after another as the kit's register words do, and the flag bytes through
// stopped as its flag record does. A hand-over therefore copies nothing: it
// says who holds the state and gives the kit the interrupt level.
static_assert(offsetof(cpu_state_record, a) == offsetof(cpu_state_record, d) + 8 * 4 &&
              offsetof(cpu_state_record, other_sp) == offsetof(cpu_state_record, d) + 16 * 4 &&
              offsetof(cpu_state_record, pc) == offsetof(cpu_state_record, d) + 17 * 4 &&
              C68_REGISTER_WORDS == 18);
static_assert(offsetof(cpu_state_record, n) - offsetof(cpu_state_record, x) == offsetof(c68_flags, n) &&
              offsetof(cpu_state_record, z) - offsetof(cpu_state_record, x) == offsetof(c68_flags, z) &&
              offsetof(cpu_state_record, v) - offsetof(cpu_state_record, x) == offsetof(c68_flags, v) &&
              offsetof(cpu_state_record, c) - offsetof(cpu_state_record, x) == offsetof(c68_flags, c) &&
              offsetof(cpu_state_record, s) - offsetof(cpu_state_record, x) == offsetof(c68_flags, s) &&
              offsetof(cpu_state_record, t) - offsetof(cpu_state_record, x) == offsetof(c68_flags, t) &&
              offsetof(cpu_state_record, irq_mask) - offsetof(cpu_state_record, x) == offsetof(c68_flags, mask) &&
              offsetof(cpu_state_record, stopped) - offsetof(cpu_state_record, x) ==
                  offsetof(c68_flags, stopped) &&
              sizeof(c68_flags) == 9);

void interp_init()
{
    c68_init();
    c68_set_cpu_type(C68_CPU_68000);
    c68_use_registers(cpu_state.d, reinterpret_cast<c68_flags*>(&cpu_state.x));
}

void cpu_state_to_interp()
{
    interp_holds_state = 1;
    c68_set_irq(pending_level(irq_pending));
}

void cpu_state_from_interp()
{
    interp_holds_state = 0;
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
