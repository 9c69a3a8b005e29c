// Set-up, register access, the execute loop, interrupts and exception entry.
#include "cpu68k/cpu68k.h"

#include "cpu68k/core.h"

// Runs 68000 code against a cycle budget. Set-up picks a handler and a base cost for each of the
// 65536 opcode words, and the execute loop indexes both tables with the word it fetches. All state
// hangs off C, whose r and f point at either the kit's own registers or the program's. Exceptions
// and interrupts share one supervisor entry. c68_init must come before c68_use_registers, because
// it points C back at the kit's own storage.
c68_core C;

namespace {

constexpr int EXCEPTION_CYCLES = 34;
constexpr int INTERRUPT_CYCLES = 44;
constexpr int AUTOVECTOR_BASE = 24;

uint32_t own_words[C68_REGISTER_WORDS];
c68_flags own_flags;
c68_handler handlers[65536];
uint16_t base_cycles[65536];

// Supervisor entry shared by exceptions and interrupts: the frame is written
// PC high, PC low, then SR, before the vector is read.
void enter_supervisor(uint32_t old_sr, uint32_t return_pc, int vector)
{
    // A7 holds the active stack pointer, so the swap and the S change go together; entry from
    // supervisor mode must leave both pointers where they are.
    if (!C.f->s) {
        uint32_t t = AREG(7);
        AREG(7) = OTHER_SP;
        OTHER_SP = t;
        C.f->s = 1;
    }
    C.f->t = 0;
    // With A7 = 0x1000 the PC halves go to 0xFFC and 0xFFE, SR goes to 0xFFA, and A7 ends at
    // 0xFFA.
    uint32_t sp = AREG(7);
    interp_write16(sp - 4, return_pc >> 16);
    interp_write16(sp - 2, return_pc & 0xFFFF);
    sp -= 6;
    AREG(7) = sp;
    interp_write16(sp, old_sr);
    REG_PC = interp_read32(uint32_t(vector) * 4);
}

void take_interrupt()
{
    uint32_t level = C.irq_level;
    // SR is composed before entry alters S and T and before the mask rises, so the frame holds the
    // interrupted state. Level 6 uses vector 30, read from address 120.
    uint32_t old = compose_sr();
    C.f->stopped = 0;
    enter_supervisor(old, REG_PC, AUTOVECTOR_BASE + int(level));
    C.f->mask = level;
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
    if (s != C.f->s) {
        uint32_t t = AREG(7);
        AREG(7) = OTHER_SP;
        OTHER_SP = t;
        C.f->s = s;
    }
    C.f->t = (sr >> 15) & 1;
    C.f->mask = (sr >> 8) & 7;
    set_ccr(sr);
}

void raise_exception(int vector, uint32_t return_pc)
{
    enter_supervisor(compose_sr(), return_pc, vector);
    C.used += EXCEPTION_CYCLES;
}

void stop_cpu()
{
    C.f->stopped = 1;
    if (C.irq_level <= C.f->mask) C.budget = 0;  // nothing to wake it: end the slice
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
    // Clearing C also clears its pointers, so c68_use_registers must follow before any flag is
    // written.
    C = c68_core{};
    c68_use_registers(nullptr, nullptr);
    for (uint32_t& r : own_words) r = 0;
    own_flags = c68_flags{};
    C.f->s = 1;
    C.f->mask = 7;
}

void c68_set_cpu_type(int) {}

void c68_use_registers(uint32_t* words, c68_flags* flags)
{
    C.r = words ? words : own_words;
    C.f = flags ? flags : &own_flags;
}

void c68_set_reg(int index, uint32_t value)
{
    if (index >= C68_D0 && index < C68_PC) {
        C.r[index] = value;
        return;
    }
    switch (index) {
    case C68_PC: REG_PC = value; break;
    case C68_SR:
        C.f->t = (value >> 15) & 1;
        C.f->s = (value >> 13) & 1;
        C.f->mask = (value >> 8) & 7;
        set_ccr(value);
        break;
    case C68_USP:
        if (C.f->s) OTHER_SP = value;
        else AREG(7) = value;
        break;
    case C68_ISP:
        if (C.f->s) AREG(7) = value;
        else OTHER_SP = value;
        break;
    default: break;
    }
}

uint32_t c68_get_reg(int index)
{
    if (index >= C68_D0 && index < C68_PC) return C.r[index];
    switch (index) {
    case C68_PC: return REG_PC;
    case C68_SR: return compose_sr();
    case C68_USP: return C.f->s ? OTHER_SP : AREG(7);
    case C68_ISP: return C.f->s ? AREG(7) : OTHER_SP;
    default: return 0;
    }
}

int c68_execute(int budget)
{
    C.used = 0;
    C.budget = budget;
    // Tested before the stopped check, so that an interrupt above the mask can wake a stopped
    // processor.
    if (C.irq_level > C.f->mask) take_interrupt();
    if (C.f->stopped) return budget > 0 ? budget : 1;
    do {
        // Tested again for each instruction because a memory function may raise the level during
        // the slice.
        if (__builtin_expect(C.irq_level > C.f->mask, 0)) take_interrupt();
        C.ppc = REG_PC;
        uint32_t op = interp_fetch16(REG_PC);
        REG_PC += 2;
        C.used += base_cycles[op];
        handlers[op](op);
    } while (C.used < C.budget);
    // A STOP with nothing to wake it lets the rest of the budget pass.
    if (C.f->stopped && C.used < budget) C.used = budget;
    return C.used;
}

void c68_end_timeslice() { C.budget = 0; }

void c68_set_irq(int level) { C.irq_level = uint32_t(level) & 7; }

int c68_is_stopped() { return C.f->stopped != 0; }

void c68_set_stopped(int stopped) { C.f->stopped = stopped ? 1 : 0; }
