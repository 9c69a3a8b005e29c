// Set-up, register access, the execute loop, interrupts and exception entry.
#include "cpu68k/cpu68k.h"

#include "cpu68k/core.h"

c68_core C;

namespace {

constexpr int EXCEPTION_CYCLES = 34;
constexpr int INTERRUPT_CYCLES = 44;
constexpr int AUTOVECTOR_BASE = 24;

c68_handler handlers[65536];
uint16_t base_cycles[65536];

// Supervisor entry shared by exceptions and interrupts: the frame is written
// PC high, PC low, then SR, before the vector is read.
void enter_supervisor(uint32_t old_sr, uint32_t return_pc, int vector)
{
    if (!C.s) {
        uint32_t t = AREG(7);
        AREG(7) = C.other_sp;
        C.other_sp = t;
        C.s = 1;
    }
    C.t = 0;
    uint32_t sp = AREG(7);
    interp_write16(sp - 4, return_pc >> 16);
    interp_write16(sp - 2, return_pc & 0xFFFF);
    sp -= 6;
    AREG(7) = sp;
    interp_write16(sp, old_sr);
    C.pc = interp_read32(uint32_t(vector) * 4);
}

void take_interrupt()
{
    uint32_t level = C.irq_level;
    uint32_t old = compose_sr();
    C.stopped = 0;
    enter_supervisor(old, C.pc, AUTOVECTOR_BASE + int(level));
    C.mask = level;
    C.used += INTERRUPT_CYCLES;
}

}  // namespace

bool condition_rt(int cc)
{
    return with_cond(cc, [](auto CC) { return condition<TV(CC)>(); });
}

void set_sr(uint32_t sr)
{
    uint32_t s = (sr >> 13) & 1;
    if (s != C.s) {
        uint32_t t = AREG(7);
        AREG(7) = C.other_sp;
        C.other_sp = t;
        C.s = s;
    }
    C.t = (sr >> 15) & 1;
    C.mask = (sr >> 8) & 7;
    set_ccr(sr);
}

void raise_exception(int vector, uint32_t return_pc)
{
    enter_supervisor(compose_sr(), return_pc, vector);
    C.used += EXCEPTION_CYCLES;
}

void stop_cpu()
{
    C.stopped = 1;
    if (C.irq_level <= C.mask) C.budget = 0;  // nothing to wake it: end the slice
}

void c68_init()
{
    const c68_decoded* table = c68_decode_table();
    for (unsigned op = 0; op < 65536; op++) {
        const c68_decoded& d = table[op];
        uint16_t o = uint16_t(op);
        c68_handler h = pick_flow(o, d);
        if (!h) h = pick_move(o, d);
        if (!h) h = pick_alu(o, d);
        if (!h) h = pick_shift(o, d);
        handlers[op] = h;
        base_cycles[op] = d.cycles;
    }
    C = c68_core{};
    C.s = 1;
    C.mask = 7;
}

void c68_set_cpu_type(int) {}

void c68_set_reg(int index, uint32_t value)
{
    if (index >= C68_D0 && index < C68_PC) {
        C.r[index] = value;
        return;
    }
    switch (index) {
    case C68_PC: C.pc = value; break;
    case C68_SR:
        C.t = (value >> 15) & 1;
        C.s = (value >> 13) & 1;
        C.mask = (value >> 8) & 7;
        set_ccr(value);
        break;
    case C68_USP:
        if (C.s) C.other_sp = value;
        else AREG(7) = value;
        break;
    case C68_ISP:
        if (C.s) AREG(7) = value;
        else C.other_sp = value;
        break;
    default: break;
    }
}

uint32_t c68_get_reg(int index)
{
    if (index >= C68_D0 && index < C68_PC) return C.r[index];
    switch (index) {
    case C68_PC: return C.pc;
    case C68_SR: return compose_sr();
    case C68_USP: return C.s ? C.other_sp : AREG(7);
    case C68_ISP: return C.s ? AREG(7) : C.other_sp;
    default: return 0;
    }
}

int c68_execute(int budget)
{
    C.used = 0;
    C.budget = budget;
    if (C.irq_level > C.mask) take_interrupt();
    if (C.stopped) return budget > 0 ? budget : 1;
    do {
        if (__builtin_expect(C.irq_level > C.mask, 0)) take_interrupt();
        C.ppc = C.pc;
        uint32_t op = interp_fetch16(C.pc);
        C.pc += 2;
        C.used += base_cycles[op];
        handlers[op](op);
    } while (C.used < C.budget);
    // A STOP with nothing to wake it lets the rest of the budget pass.
    if (C.stopped && C.used < budget) C.used = budget;
    return C.used;
}

void c68_end_timeslice() { C.budget = 0; }

void c68_set_irq(int level) { C.irq_level = uint32_t(level) & 7; }

int c68_is_stopped() { return C.stopped != 0; }

void c68_set_stopped(int stopped) { C.stopped = stopped ? 1 : 0; }
