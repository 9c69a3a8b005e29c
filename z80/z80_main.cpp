// The unprefixed and CB instruction pages, the single step and the run loop.
#include "z80/z80_internal.h"

// Zilog's counts; conditional instructions hold the not-taken count and the
// prefix bytes 0, because the page they lead to charges the whole instruction.
const uint8_t z80_main_tstates[256] = {
    //0  1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
    4,  10, 7,  6,  4,  4,  7,  4,  4,  11, 7,  6,  4,  4,  7,  4,   // 00
    8,  10, 7,  6,  4,  4,  7,  4,  12, 11, 7,  6,  4,  4,  7,  4,   // 10
    7,  10, 16, 6,  4,  4,  7,  4,  7,  11, 16, 6,  4,  4,  7,  4,   // 20
    7,  10, 13, 6,  11, 11, 10, 4,  7,  11, 13, 6,  4,  4,  7,  4,   // 30
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // 40
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // 50
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // 60
    7,  7,  7,  7,  7,  7,  4,  7,  4,  4,  4,  4,  4,  4,  7,  4,   // 70
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // 80
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // 90
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // A0
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // B0
    5,  10, 10, 10, 10, 11, 7,  11, 5,  10, 10, 0,  10, 17, 7,  11,  // C0
    5,  10, 10, 11, 10, 11, 7,  11, 5,  4,  10, 11, 10, 0,  7,  11,  // D0
    5,  10, 10, 19, 10, 11, 7,  11, 5,  4,  10, 4,  10, 0,  7,  11,  // E0
    5,  10, 10, 4,  10, 11, 7,  11, 5,  6,  10, 4,  10, 0,  7,  11,  // F0
};

// CB page costs: 8 for a register, 15 for (HL) with write-back, 12 for BIT n,(HL).
constexpr unsigned Z80_CB_TSTATES = 8;
constexpr unsigned Z80_CB_HL_EXTRA = 7;
constexpr unsigned Z80_CB_BIT_HL_EXTRA = 4;

// Register field 0-7 of an ALU opcode, 6 being the byte at HL.
[[gnu::always_inline]] static inline uint8_t alu_operand(z80_cpu *cpu, uint8_t op)
{
    unsigned field = op & 7;
    return field == 6 ? z80_read(cpu, z80_hl(cpu)) : *z80_reg(cpu, field);
}

// JR cc and DJNZ: the table holds the not-taken count.
[[gnu::always_inline]] static inline void jr_cc(z80_cpu *cpu, bool taken)
{
    int8_t e = int8_t(z80_fetch_byte(cpu));
    if (taken) {
        cpu->cyc += Z80_BRANCH_EXTRA_JR;
        cpu->pc = cpu->wz = uint16_t(cpu->pc + e);
    }
}

[[gnu::always_inline]] static inline void ret_cc(z80_cpu *cpu, bool taken)
{
    if (taken) {
        cpu->cyc += Z80_BRANCH_EXTRA_RET;
        cpu->pc = cpu->wz = z80_pop(cpu);
    }
}

[[gnu::always_inline]] static inline void jp_cc(z80_cpu *cpu, bool taken)
{
    uint16_t nn = z80_fetch_operand_word(cpu);
    cpu->wz = nn;
    if (taken)
        cpu->pc = nn;
}

[[gnu::always_inline]] static inline void call_cc(z80_cpu *cpu, bool taken)
{
    uint16_t nn = z80_fetch_operand_word(cpu);
    cpu->wz = nn;
    if (taken) {
        cpu->cyc += Z80_BRANCH_EXTRA_CALL;
        z80_push(cpu, cpu->pc);
        cpu->pc = nn;
    }
}

[[gnu::always_inline]] static inline void rst(z80_cpu *cpu, uint16_t p)
{
    z80_push(cpu, cpu->pc);
    cpu->pc = cpu->wz = p;
}

static void daa(z80_cpu *cpu)
{
    uint8_t a = cpu->a;
    uint8_t f = cpu->flag_bits;
    uint8_t low = a & 0x0F;
    uint8_t correction = 0;
    uint8_t carry = f & FC;  // DAA never clears C
    if (low > 9 || (f & FH))
        correction |= 0x06;
    if (a > 0x99 || carry) {
        correction |= 0x60;
        carry = FC;
    }
    uint8_t half;
    if (f & FN) {
        cpu->a = uint8_t(a - correction);
        half = ((f & FH) && low <= 5) ? FH : 0;
    } else {
        cpu->a = uint8_t(a + correction);
        half = low > 9 ? FH : 0;
    }
    cpu->flag_bits = uint8_t(z80_szxyp(cpu->a) | half | (f & FN) | carry);
}

static void ex_af(z80_cpu *cpu)
{
    uint8_t a = cpu->a;
    uint8_t f = z80_compose_f(cpu->flag_bits);
    cpu->a = cpu->alt_a;
    cpu->flag_bits = z80_flag_bits_from_f(cpu->alt_f);
    cpu->alt_a = a;
    cpu->alt_f = f;
}

static void exx(z80_cpu *cpu)
{
    uint8_t t;
    t = cpu->b; cpu->b = cpu->alt_b; cpu->alt_b = t;
    t = cpu->c; cpu->c = cpu->alt_c; cpu->alt_c = t;
    t = cpu->d; cpu->d = cpu->alt_d; cpu->alt_d = t;
    t = cpu->e; cpu->e = cpu->alt_e; cpu->alt_e = t;
    t = cpu->h; cpu->h = cpu->alt_h; cpu->alt_h = t;
    t = cpu->l; cpu->l = cpu->alt_l; cpu->alt_l = t;
}

// RLCA, RRCA, RLA, RRA: S, Z and P/V kept, H and N cleared, X and Y from the new A.
[[gnu::always_inline]] static inline void rotate_a(z80_cpu *cpu, unsigned op)
{
    uint8_t keep = cpu->flag_bits & (FS | FZ | FP);
    uint8_t r = z80_shift(cpu, op, cpu->a);
    cpu->a = r;
    cpu->flag_bits = uint8_t(keep | (cpu->flag_bits & FC) | z80_xy(r));
}

// The unprefixed page, inlined into the instruction step so that the common
// instruction costs no call; z80_execute_main is the same page for the callers
// that arrive with an opcode in hand.
[[gnu::always_inline]] static inline void execute_main(z80_cpu *cpu, uint8_t op)
{
    cpu->cyc += z80_main_tstates[op];
    z80_count_r(cpu);
    uint8_t &f = cpu->flag_bits;

    switch (op) {
    case 0x00: break;                                            // NOP
    case 0x01: case 0x11: case 0x21: case 0x31:                  // LD rr,nn
        z80_set_pair(cpu, op >> 4, z80_fetch_operand_word(cpu));
        break;
    case 0x02: case 0x12: {                                      // LD (BC),A / LD (DE),A
        uint16_t pair = op == 0x02 ? z80_bc(cpu) : z80_de(cpu);
        z80_write(cpu, pair, cpu->a);
        cpu->wz = uint16_t(cpu->a << 8 | ((pair + 1) & 0xFF));
        break;
    }
    case 0x0A: case 0x1A: {                                      // LD A,(BC) / LD A,(DE)
        uint16_t pair = op == 0x0A ? z80_bc(cpu) : z80_de(cpu);
        cpu->a = z80_read(cpu, pair);
        cpu->wz = uint16_t(pair + 1);
        break;
    }
    case 0x03: case 0x13: case 0x23: case 0x33:                  // INC rr
        z80_set_pair(cpu, op >> 4, uint16_t(z80_get_pair(cpu, op >> 4) + 1));
        break;
    case 0x0B: case 0x1B: case 0x2B: case 0x3B:                  // DEC rr
        z80_set_pair(cpu, op >> 4, uint16_t(z80_get_pair(cpu, op >> 4) - 1));
        break;
    case 0x09: case 0x19: case 0x29: case 0x39:                  // ADD HL,rr
        z80_set_hl(cpu, z80_add16(cpu, z80_hl(cpu), z80_get_pair(cpu, op >> 4)));
        break;
    case 0x04: case 0x0C: case 0x14: case 0x1C: case 0x24: case 0x2C: case 0x3C: {
        uint8_t *r = z80_reg(cpu, op >> 3);                      // INC r
        *r = z80_inc8(cpu, *r);
        break;
    }
    case 0x05: case 0x0D: case 0x15: case 0x1D: case 0x25: case 0x2D: case 0x3D: {
        uint8_t *r = z80_reg(cpu, op >> 3);                      // DEC r
        *r = z80_dec8(cpu, *r);
        break;
    }
    case 0x34: {                                                 // INC (HL)
        uint16_t hl = z80_hl(cpu);
        z80_write(cpu, hl, z80_inc8(cpu, z80_read(cpu, hl)));
        break;
    }
    case 0x35: {                                                 // DEC (HL)
        uint16_t hl = z80_hl(cpu);
        z80_write(cpu, hl, z80_dec8(cpu, z80_read(cpu, hl)));
        break;
    }
    case 0x06: case 0x0E: case 0x16: case 0x1E: case 0x26: case 0x2E: case 0x3E:
        *z80_reg(cpu, op >> 3) = z80_fetch_byte(cpu);             // LD r,n
        break;
    case 0x36:                                                   // LD (HL),n
        z80_write(cpu, z80_hl(cpu), z80_fetch_byte(cpu));
        break;
    case 0x07: case 0x0F: case 0x17: case 0x1F:                  // RLCA RRCA RLA RRA
        rotate_a(cpu, op >> 3);
        break;
    case 0x08: ex_af(cpu); break;                                // EX AF,AF'
    case 0x10:                                                   // DJNZ e
        cpu->b = uint8_t(cpu->b - 1);
        jr_cc(cpu, cpu->b != 0);
        break;
    case 0x18: {                                                 // JR e
        int8_t e = int8_t(z80_fetch_byte(cpu));
        cpu->pc = cpu->wz = uint16_t(cpu->pc + e);
        break;
    }
    case 0x20: case 0x28: case 0x30: case 0x38:                  // JR cc,e
        jr_cc(cpu, z80_condition(cpu, (op >> 3) & 3));
        break;
    case 0x22: {                                                 // LD (nn),HL
        uint16_t nn = z80_fetch_operand_word(cpu);
        z80_write_word(cpu, nn, z80_hl(cpu));
        cpu->wz = uint16_t(nn + 1);
        break;
    }
    case 0x2A: {                                                 // LD HL,(nn)
        uint16_t nn = z80_fetch_operand_word(cpu);
        z80_set_hl(cpu, z80_read_word(cpu, nn));
        cpu->wz = uint16_t(nn + 1);
        break;
    }
    case 0x32: {                                                 // LD (nn),A
        uint16_t nn = z80_fetch_operand_word(cpu);
        z80_write(cpu, nn, cpu->a);
        cpu->wz = uint16_t(cpu->a << 8 | ((nn + 1) & 0xFF));
        break;
    }
    case 0x3A: {                                                 // LD A,(nn)
        uint16_t nn = z80_fetch_operand_word(cpu);
        cpu->a = z80_read(cpu, nn);
        cpu->wz = uint16_t(nn + 1);
        break;
    }
    case 0x27: daa(cpu); break;
    case 0x2F:                                                   // CPL
        cpu->a = uint8_t(~cpu->a);
        f = uint8_t((f & (FS | FZ | FP | FC)) | FH | FN | z80_xy(cpu->a));
        break;
    case 0x37:                                                   // SCF: X and Y from A
        f = uint8_t((f & (FS | FZ | FP)) | FC | z80_xy(cpu->a));
        break;
    case 0x3F:                                                   // CCF: X and Y from A
        f = uint8_t((f & (FS | FZ | FP)) | ((f & FC) ? FH : FC) | z80_xy(cpu->a));
        break;
    case 0x76:                                                   // HALT
        cpu->status_bits.halted = 1;
        z80_note_end_work(cpu);
        break;
    case 0x46: case 0x4E: case 0x56: case 0x5E: case 0x66: case 0x6E: case 0x7E:
        *z80_reg(cpu, (op >> 3) & 7) = z80_read(cpu, z80_hl(cpu)); // LD r,(HL)
        break;
    case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x77:
        z80_write(cpu, z80_hl(cpu), *z80_reg(cpu, op & 7));         // LD (HL),r
        break;
    case 0x40 ... 0x45: case 0x47 ... 0x4D: case 0x4F:
    case 0x50 ... 0x55: case 0x57 ... 0x5D: case 0x5F:
    case 0x60 ... 0x65: case 0x67 ... 0x6D: case 0x6F:
    case 0x78 ... 0x7D: case 0x7F:                               // LD r,r'
        *z80_reg(cpu, (op >> 3) & 7) = *z80_reg(cpu, op & 7);
        break;
    // ALU with a register or (HL), one case per operation so that each inlines
    // its own arithmetic.
    case 0x80 ... 0x87: z80_alu(cpu, 0, alu_operand(cpu, op)); break;  // ADD A,
    case 0x88 ... 0x8F: z80_alu(cpu, 1, alu_operand(cpu, op)); break;  // ADC A,
    case 0x90 ... 0x97: z80_alu(cpu, 2, alu_operand(cpu, op)); break;  // SUB
    case 0x98 ... 0x9F: z80_alu(cpu, 3, alu_operand(cpu, op)); break;  // SBC A,
    case 0xA0 ... 0xA7: z80_alu(cpu, 4, alu_operand(cpu, op)); break;  // AND
    case 0xA8 ... 0xAF: z80_alu(cpu, 5, alu_operand(cpu, op)); break;  // XOR
    case 0xB0 ... 0xB7: z80_alu(cpu, 6, alu_operand(cpu, op)); break;  // OR
    case 0xB8 ... 0xBF: z80_alu(cpu, 7, alu_operand(cpu, op)); break;  // CP
    case 0xC6: z80_alu(cpu, 0, z80_fetch_byte(cpu)); break;      // ALU n
    case 0xCE: z80_alu(cpu, 1, z80_fetch_byte(cpu)); break;
    case 0xD6: z80_alu(cpu, 2, z80_fetch_byte(cpu)); break;
    case 0xDE: z80_alu(cpu, 3, z80_fetch_byte(cpu)); break;
    case 0xE6: z80_alu(cpu, 4, z80_fetch_byte(cpu)); break;
    case 0xEE: z80_alu(cpu, 5, z80_fetch_byte(cpu)); break;
    case 0xF6: z80_alu(cpu, 6, z80_fetch_byte(cpu)); break;
    case 0xFE: z80_alu(cpu, 7, z80_fetch_byte(cpu)); break;
    case 0xC0: case 0xC8: case 0xD0: case 0xD8: case 0xE0: case 0xE8: case 0xF0: case 0xF8:
        ret_cc(cpu, z80_condition(cpu, (op >> 3) & 7));             // RET cc
        break;
    case 0xC9: cpu->pc = cpu->wz = z80_pop(cpu); break;         // RET
    case 0xC2: case 0xCA: case 0xD2: case 0xDA: case 0xE2: case 0xEA: case 0xF2: case 0xFA:
        jp_cc(cpu, z80_condition(cpu, (op >> 3) & 7));              // JP cc,nn
        break;
    case 0xC3: jp_cc(cpu, true); break;                          // JP nn
    case 0xC4: case 0xCC: case 0xD4: case 0xDC: case 0xE4: case 0xEC: case 0xF4: case 0xFC:
        call_cc(cpu, z80_condition(cpu, (op >> 3) & 7));            // CALL cc,nn
        break;
    case 0xCD: {                                                 // CALL nn
        uint16_t nn = z80_fetch_operand_word(cpu);
        cpu->wz = nn;
        z80_push(cpu, cpu->pc);
        cpu->pc = nn;
        break;
    }
    case 0xC7: case 0xCF: case 0xD7: case 0xDF: case 0xE7: case 0xEF: case 0xF7: case 0xFF:
        rst(cpu, op & 0x38);
        break;
    case 0xC1: z80_set_bc(cpu, z80_pop(cpu)); break;             // POP rr
    case 0xD1: z80_set_de(cpu, z80_pop(cpu)); break;
    case 0xE1: z80_set_hl(cpu, z80_pop(cpu)); break;
    case 0xF1: {                                                 // POP AF
        uint16_t af = z80_pop(cpu);
        cpu->a = uint8_t(af >> 8);
        f = z80_flag_bits_from_f(uint8_t(af));
        break;
    }
    case 0xC5: z80_push(cpu, z80_bc(cpu)); break;                // PUSH rr
    case 0xD5: z80_push(cpu, z80_de(cpu)); break;
    case 0xE5: z80_push(cpu, z80_hl(cpu)); break;
    case 0xF5: z80_push(cpu, uint16_t(cpu->a << 8 | z80_compose_f(f))); break;
    case 0xCB: {
        uint8_t next = z80_fetch_byte(cpu);
        z80_execute_cb(cpu, next);
        break;
    }
    case 0xED: {
        uint8_t next = z80_fetch_byte(cpu);
        z80_execute_ed(cpu, next);
        break;
    }
    case 0xDD: {
        uint8_t next = z80_fetch_byte(cpu);
        z80_execute_indexed(cpu, next, &cpu->ix);
        break;
    }
    case 0xFD: {
        uint8_t next = z80_fetch_byte(cpu);
        z80_execute_indexed(cpu, next, &cpu->iy);
        break;
    }
    case 0xD3: {                                                 // OUT (n),A
        uint8_t n = z80_fetch_byte(cpu);
        cpu->write_port(cpu, n, cpu->a);
        cpu->wz = uint16_t((cpu->a << 8) | (n + 1));
        break;
    }
    case 0xDB: {                                                 // IN A,(n)
        uint8_t n = z80_fetch_byte(cpu);
        uint8_t a_before = cpu->a;
        cpu->a = cpu->read_port(cpu, n);
        cpu->wz = uint16_t((a_before << 8) | (n + 1));
        break;
    }
    case 0xD9: exx(cpu); break;
    case 0xE3: {                                                 // EX (SP),HL
        uint16_t v = z80_read_word(cpu, cpu->sp);
        z80_write_word(cpu, cpu->sp, z80_hl(cpu));
        z80_set_hl(cpu, v);
        cpu->wz = v;
        break;
    }
    case 0xE9: cpu->pc = z80_hl(cpu); break;                     // JP (HL)
    case 0xEB: {                                                 // EX DE,HL
        uint8_t t;
        t = cpu->d; cpu->d = cpu->h; cpu->h = t;
        t = cpu->e; cpu->e = cpu->l; cpu->l = t;
        break;
    }
    case 0xF3:                                                   // DI
        cpu->status_bits.iff1 = 0;
        cpu->status_bits.iff2 = 0;
        break;
    case 0xFB:                                                   // EI
        cpu->ei_delay = 1;
        z80_note_end_work(cpu);
        break;
    case 0xF9: cpu->sp = z80_hl(cpu); break;                     // LD SP,HL
    }
}

// The page once more with the opcode a constant in each case, so that every
// case compiles to its own code: its T-states an immediate, its register,
// pair, condition or operation fixed. Only the run loop uses it; the single
// step and z80_execute_main keep the shared form.
#define Z80_CASE_1(n) case (n): execute_main(cpu, (n)); break;
#define Z80_CASE_4(n) Z80_CASE_1(n) Z80_CASE_1(n + 1) Z80_CASE_1(n + 2) Z80_CASE_1(n + 3)
#define Z80_CASE_16(n) Z80_CASE_4(n) Z80_CASE_4(n + 4) Z80_CASE_4(n + 8) Z80_CASE_4(n + 12)
#define Z80_CASE_64(n) Z80_CASE_16(n) Z80_CASE_16(n + 16) Z80_CASE_16(n + 32) Z80_CASE_16(n + 48)
// Unoptimised builds (the sanitizer build) keep one copy: without the optimiser the
// 256 copies would only be 256 whole pages, and take many minutes to compile.
[[gnu::always_inline]] static inline void execute_main_unrolled(z80_cpu *cpu, uint8_t op)
{
#ifdef __OPTIMIZE__
    switch (op) {
        Z80_CASE_64(0x00) Z80_CASE_64(0x40) Z80_CASE_64(0x80) Z80_CASE_64(0xC0)
    }
#else
    execute_main(cpu, op);
#endif
}
#undef Z80_CASE_64
#undef Z80_CASE_16
#undef Z80_CASE_4
#undef Z80_CASE_1

void z80_execute_main(z80_cpu *cpu, uint8_t op)
{
    execute_main(cpu, op);
}

// One step: the instruction at PC, or a NOP with no fetch while halted (so PC
// stays after the HALT), then the end-of-step work. True when it accepted an
// interrupt.
static bool step(z80_cpu *cpu)
{
    cpu->step_cyc = cpu->cyc;
    uint8_t op = cpu->status_bits.halted ? Z80_OPCODE_NOP : z80_fetch_byte(cpu);
    execute_main(cpu, op);
    return z80_step_has_end_work(cpu) && z80_finish_step(cpu);
}

void z80_run_instruction(z80_cpu *cpu)
{
    step(cpu);
}

// The rest of a run while halted. Halted steps are NOPs that read nothing and
// call nothing, so unless one of them has end-of-step work at its start none
// will until the deadline: they are counted all at once.
static void run_halted(z80_cpu *cpu)
{
    while (cpu->cyc < cpu->deadline && cpu->status_bits.halted) {
        if (z80_step_has_end_work(cpu)) {
            if (step(cpu))
                return;
            continue;
        }
        const uint64_t nop_tstates = z80_main_tstates[Z80_OPCODE_NOP];
        uint64_t nops = (cpu->deadline - cpu->cyc + nop_tstates - 1) / nop_tstates;
        cpu->step_cyc = cpu->cyc + (nops - 1) * nop_tstates;
        cpu->cyc += nops * nop_tstates;
        cpu->r = uint8_t((cpu->r & 0x80) | ((cpu->r + nops) & 0x7F));
        return;
    }
}

void z80_run(z80_cpu *cpu, uint64_t deadline)
{
    cpu->deadline = deadline;
    while (cpu->cyc < cpu->deadline) {
        if (cpu->status_bits.halted) {
            run_halted(cpu);
            return;
        }
        // Work due before the first step (an IRQ the host raised) is looked at after it.
        cpu->check_at = z80_step_has_end_work(cpu) ? 0 : cpu->deadline;
        do {
            cpu->step_cyc = cpu->cyc;
            execute_main_unrolled(cpu, z80_fetch_byte(cpu));
        } while (cpu->cyc < cpu->check_at);
        if (z80_step_has_end_work(cpu) && z80_finish_step(cpu))
            return;
    }
}

void z80_execute_cb(z80_cpu *cpu, uint8_t op)
{
    cpu->cyc += Z80_CB_TSTATES;
    z80_count_r(cpu);
    unsigned y = (op >> 3) & 7;
    unsigned field = op & 7;

    if (field == 6) {
        uint16_t hl = z80_hl(cpu);
        uint8_t v = z80_read(cpu, hl);
        switch (op >> 6) {
        case 0:
            cpu->cyc += Z80_CB_HL_EXTRA;
            z80_write(cpu, hl, z80_shift(cpu, y, v));
            break;
        case 1:
            cpu->cyc += Z80_CB_BIT_HL_EXTRA;
            z80_bit(cpu, y, v, uint8_t(cpu->wz >> 8));
            break;
        case 2:
            cpu->cyc += Z80_CB_HL_EXTRA;
            z80_write(cpu, hl, uint8_t(v & ~(1u << y)));
            break;
        default:
            cpu->cyc += Z80_CB_HL_EXTRA;
            z80_write(cpu, hl, uint8_t(v | (1u << y)));
            break;
        }
        return;
    }

    uint8_t *r = z80_reg(cpu, field);
    switch (op >> 6) {
    case 0: *r = z80_shift(cpu, y, *r); break;
    case 1: z80_bit(cpu, y, *r, *r); break;
    case 2: *r = uint8_t(*r & ~(1u << y)); break;
    default: *r = uint8_t(*r | (1u << y)); break;
    }
}
