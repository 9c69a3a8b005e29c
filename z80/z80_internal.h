// Helpers shared by the Z80 instruction pages: bus access, the stack, register
// fields and the flag arithmetic. Everything here is inline so that each page's
// switch compiles to straight-line code per opcode.
#pragma once
#include <cstddef>
#include "z80/z80.h"

constexpr uint8_t FS = Z80_FLAG_S;
constexpr uint8_t FZ = Z80_FLAG_Z;
constexpr uint8_t FY = Z80_FLAG_Y;
constexpr uint8_t FH = Z80_FLAG_H;
constexpr uint8_t FX = Z80_FLAG_X;
constexpr uint8_t FP = Z80_FLAG_PV;
constexpr uint8_t FN = Z80_FLAG_N;
constexpr uint8_t FC = Z80_FLAG_C;

// T-states that several pages share.
constexpr unsigned Z80_BRANCH_EXTRA_JR = 5;     // JR cc and DJNZ when they branch
constexpr unsigned Z80_BRANCH_EXTRA_RET = 6;    // RET cc when it returns
constexpr unsigned Z80_BRANCH_EXTRA_CALL = 7;   // CALL cc when it calls
constexpr unsigned Z80_BLOCK_REPEAT_EXTRA = 5;  // each repeating pass of a block instruction

constexpr uint8_t Z80_OPCODE_NOP = 0x00;

// z80.cpp: EI delay and interrupt acceptance at the end of a step, called only
// when one of them has something to do; true when it accepted an interrupt.
bool z80_finish_step(z80_cpu *cpu);

// The step leaves work for its end (an EI delay, HALT, IFF1 set, an NMI): the
// run loop leaves its inner loop after it to look.
static inline void z80_note_end_work(z80_cpu *cpu)
{
    cpu->check_at = 0;
}

static inline uint8_t z80_status_byte(const z80_cpu *cpu)
{
    uint8_t st;
    __builtin_memcpy(&st, &cpu->status_bits, 1);
    return st;
}

// Whether the end of a step has work: an EI delay to count down, an NMI, or an
// IRQ with IFF1 set.
static_assert(Z80_STATUS_IRQ_PENDING == Z80_STATUS_IFF1 << 3,
              "IRQ pending lines up with IFF1 after a shift by 3");
static inline bool z80_step_has_end_work(const z80_cpu *cpu)
{
    uint8_t st = z80_status_byte(cpu);
    return (cpu->ei_delay | (st & Z80_STATUS_NMI_PENDING) |
            (st & (st >> 3) & Z80_STATUS_IFF1)) != 0;
}

// Tables of the pages (defined in their .cpp files).
extern const uint8_t z80_main_tstates[256];
extern const uint8_t z80_ed_tstates[256];
extern const uint8_t z80_index_tstates[256];

[[gnu::always_inline]] static inline uint8_t z80_read(z80_cpu *cpu, uint16_t address)
{
    const uint8_t *page = cpu->read_pages[address >> Z80_PAGE_BITS];
    if (page)
        return page[address & (Z80_PAGE_SIZE - 1)];
    return cpu->read_memory(cpu->context, address);
}
[[gnu::always_inline]] static inline void z80_write(z80_cpu *cpu, uint16_t address, uint8_t value)
{
    uint8_t *page = cpu->write_pages[address >> Z80_PAGE_BITS];
    if (page)
        page[address & (Z80_PAGE_SIZE - 1)] = value;
    else
        cpu->write_memory(cpu->context, address, value);
}
[[gnu::always_inline]] static inline uint8_t z80_fetch_byte(z80_cpu *cpu)
{
    return z80_read(cpu, cpu->pc++);
}
static inline void z80_count_r(z80_cpu *cpu)
{
    cpu->r = uint8_t((cpu->r & 0x80) | ((cpu->r + 1) & 0x7F));
}

// 16-bit memory reads take the higher address first; writes the lower first.
// Both bytes in one direct page make no call, so the order does not show.
[[gnu::always_inline]] static inline uint16_t z80_read_word(z80_cpu *cpu, uint16_t address)
{
    const uint8_t *page = cpu->read_pages[address >> Z80_PAGE_BITS];
    unsigned offset = address & (Z80_PAGE_SIZE - 1);
    if (page && offset != Z80_PAGE_SIZE - 1)
        return uint16_t(page[offset] | page[offset + 1] << 8);
    uint8_t high = z80_read(cpu, uint16_t(address + 1));
    uint8_t low = z80_read(cpu, address);
    return uint16_t(high << 8 | low);
}
[[gnu::always_inline]] static inline void z80_write_word(z80_cpu *cpu, uint16_t address, uint16_t value)
{
    uint8_t *page = cpu->write_pages[address >> Z80_PAGE_BITS];
    unsigned offset = address & (Z80_PAGE_SIZE - 1);
    if (page && offset != Z80_PAGE_SIZE - 1) {
        page[offset] = uint8_t(value);
        page[offset + 1] = uint8_t(value >> 8);
        return;
    }
    z80_write(cpu, address, uint8_t(value));
    z80_write(cpu, uint16_t(address + 1), uint8_t(value >> 8));
}
[[gnu::always_inline]] static inline void z80_push(z80_cpu *cpu, uint16_t value)
{
    cpu->sp = uint16_t(cpu->sp - 2);
    z80_write_word(cpu, cpu->sp, value);
}
[[gnu::always_inline]] static inline uint16_t z80_pop(z80_cpu *cpu)
{
    uint16_t value = z80_read_word(cpu, cpu->sp);
    cpu->sp = uint16_t(cpu->sp + 2);
    return value;
}

// 16-bit immediate operand at PC, high byte read first.
[[gnu::always_inline]] static inline uint16_t z80_fetch_operand_word(z80_cpu *cpu)
{
    uint16_t value = z80_read_word(cpu, cpu->pc);
    cpu->pc = uint16_t(cpu->pc + 2);
    return value;
}

// Register pairs.
static inline uint16_t z80_bc(const z80_cpu *cpu) { return uint16_t(cpu->b << 8 | cpu->c); }
static inline uint16_t z80_de(const z80_cpu *cpu) { return uint16_t(cpu->d << 8 | cpu->e); }
static inline uint16_t z80_hl(const z80_cpu *cpu) { return uint16_t(cpu->h << 8 | cpu->l); }
static inline void z80_set_bc(z80_cpu *cpu, uint16_t v) { cpu->b = uint8_t(v >> 8); cpu->c = uint8_t(v); }
static inline void z80_set_de(z80_cpu *cpu, uint16_t v) { cpu->d = uint8_t(v >> 8); cpu->e = uint8_t(v); }
static inline void z80_set_hl(z80_cpu *cpu, uint16_t v) { cpu->h = uint8_t(v >> 8); cpu->l = uint8_t(v); }

// Register field 0-7 (B C D E H L - A) as a byte of the record; 6 is not a register.
// A, B, C, D, E, H, L lie in this order, so the field after 1 added, modulo 8, is
// the distance from A.
static_assert(offsetof(z80_cpu, l) - offsetof(z80_cpu, a) == 6, "A to L are consecutive bytes");
static inline uint8_t *z80_reg(z80_cpu *cpu, unsigned field)
{
    return reinterpret_cast<uint8_t *>(cpu) + offsetof(z80_cpu, a) + ((field + 1) & 7);
}

// Pair field 0-3: BC, DE, HL, SP.
static inline uint16_t z80_get_pair(const z80_cpu *cpu, unsigned field)
{
    switch (field) {
    case 0: return z80_bc(cpu);
    case 1: return z80_de(cpu);
    case 2: return z80_hl(cpu);
    default: return cpu->sp;
    }
}
static inline void z80_set_pair(z80_cpu *cpu, unsigned field, uint16_t v)
{
    switch (field) {
    case 0: z80_set_bc(cpu, v); break;
    case 1: z80_set_de(cpu, v); break;
    case 2: z80_set_hl(cpu, v); break;
    default: cpu->sp = v; break;
    }
}

// Condition field 0-7: NZ Z NC C PO PE P M.
static inline bool z80_condition(const z80_cpu *cpu, unsigned field)
{
    static constexpr uint8_t mask[4] = {FZ, FC, FP, FS};
    bool set = (cpu->flag_bits & mask[field >> 1]) != 0;
    return (field & 1) ? set : !set;
}

// Flag parts, each already in flag_bits position.
static constexpr uint8_t z80_xy(unsigned v)  // X and Y from bits 3 and 5 of v
{
    return uint8_t(((v >> 3) & FY) | ((v << 1) & FX));
}

// S, Z, Y and X of an 8-bit result, and the same with P/V set for an even
// number of ones: the flags that the result decides by itself.
static inline uint8_t z80_szxy(uint8_t v)
{
    return uint8_t((v >> 7) | (v == 0 ? FZ : 0) | z80_xy(v));
}
static inline uint8_t z80_szxyp(uint8_t v)
{
    return uint8_t(z80_szxy(v) | (__builtin_parity(v) ? 0 : FP));
}

// 8-bit arithmetic on A. op: 0 ADD, 1 ADC, 2 SUB, 3 SBC, 4 AND, 5 XOR, 6 OR, 7 CP.
[[gnu::always_inline]] static inline void z80_alu(z80_cpu *cpu, unsigned op, uint8_t v)
{
    unsigned a = cpu->a;
    unsigned carry = cpu->flag_bits >> 7;
    unsigned res;
    uint8_t f;
    switch (op) {
    case 0: carry = 0; [[fallthrough]];
    case 1:
        res = a + v + carry;
        f = uint8_t(z80_szxy(uint8_t(res)) | (((a ^ v ^ res) & 0x10) >> 1) |
                    ((~(a ^ v) & (a ^ res) & 0x80) >> 2) | ((res >> 1) & FC));
        cpu->a = uint8_t(res);
        break;
    case 2: carry = 0; [[fallthrough]];
    case 3:
        res = a - v - carry;
        f = uint8_t(z80_szxy(uint8_t(res)) | (((a ^ v ^ res) & 0x10) >> 1) |
                    ((a ^ v) & (a ^ res) & 0x80) >> 2 | ((res >> 1) & FC) | FN);
        cpu->a = uint8_t(res);
        break;
    case 4:
        cpu->a = uint8_t(a & v);
        f = uint8_t(z80_szxyp(cpu->a) | FH);
        break;
    case 5:
        cpu->a = uint8_t(a ^ v);
        f = uint8_t(z80_szxyp(cpu->a));
        break;
    case 6:
        cpu->a = uint8_t(a | v);
        f = uint8_t(z80_szxyp(cpu->a));
        break;
    default:
        // CP takes X and Y from the operand, not from the difference.
        res = a - v;
        f = uint8_t((z80_szxy(uint8_t(res)) & (FS | FZ)) | z80_xy(v) |
                    (((a ^ v ^ res) & 0x10) >> 1) | ((a ^ v) & (a ^ res) & 0x80) >> 2 |
                    ((res >> 1) & FC) | FN);
        break;
    }
    cpu->flag_bits = f;
}

static inline uint8_t z80_inc8(z80_cpu *cpu, uint8_t v)
{
    uint8_t r = uint8_t(v + 1);
    cpu->flag_bits = uint8_t((cpu->flag_bits & FC) | z80_szxy(r) | ((r & 0x0F) == 0 ? FH : 0) |
                             (r == 0x80 ? FP : 0));
    return r;
}
static inline uint8_t z80_dec8(z80_cpu *cpu, uint8_t v)
{
    uint8_t r = uint8_t(v - 1);
    cpu->flag_bits = uint8_t((cpu->flag_bits & FC) | z80_szxy(r) | ((v & 0x0F) == 0 ? FH : 0) |
                             (v == 0x80 ? FP : 0) | FN);
    return r;
}

// ADD HL,rr and ADD IX,rr: S, Z and P/V kept; wz = the first operand + 1.
static inline uint16_t z80_add16(z80_cpu *cpu, uint16_t x, uint16_t y)
{
    unsigned res = unsigned(x) + y;
    cpu->wz = uint16_t(x + 1);
    cpu->flag_bits = uint8_t((cpu->flag_bits & (FS | FZ | FP)) | z80_xy(res >> 8) |
                             (((x ^ y ^ res) & 0x1000) ? FH : 0) | ((res >> 9) & FC));
    return uint16_t(res);
}

// ADC HL,rr and SBC HL,rr.
static inline void z80_adc_sbc16(z80_cpu *cpu, uint16_t y, bool subtract)
{
    unsigned x = z80_hl(cpu);
    unsigned carry = cpu->flag_bits >> 7;
    unsigned res = subtract ? x - y - carry : x + y + carry;
    unsigned overflow = subtract ? ((x ^ y) & (x ^ res) & 0x8000) : (~(x ^ y) & (x ^ res) & 0x8000);
    uint16_t r16 = uint16_t(res);
    cpu->wz = uint16_t(x + 1);
    cpu->flag_bits = uint8_t((r16 >> 15) | (r16 == 0 ? FZ : 0) | z80_xy(r16 >> 8) |
                             (((x ^ y ^ res) & 0x1000) ? FH : 0) | (overflow ? FP : 0) |
                             ((res & 0x10000) ? FC : 0) | (subtract ? FN : 0));
    z80_set_hl(cpu, r16);
}

// CB rotates and shifts. op: 0 RLC, 1 RRC, 2 RL, 3 RR, 4 SLA, 5 SRA, 6 SLL, 7 SRL.
[[gnu::always_inline]] static inline uint8_t z80_shift(z80_cpu *cpu, unsigned op, uint8_t v)
{
    unsigned carry_in = cpu->flag_bits >> 7;
    unsigned out;
    uint8_t r;
    switch (op) {
    case 0: out = v >> 7; r = uint8_t(v << 1 | out); break;
    case 1: out = v & 1; r = uint8_t(v >> 1 | out << 7); break;
    case 2: out = v >> 7; r = uint8_t(v << 1 | carry_in); break;
    case 3: out = v & 1; r = uint8_t(v >> 1 | carry_in << 7); break;
    case 4: out = v >> 7; r = uint8_t(v << 1); break;
    case 5: out = v & 1; r = uint8_t(v >> 1 | (v & 0x80)); break;
    case 6: out = v >> 7; r = uint8_t(v << 1 | 1); break;
    default: out = v & 1; r = uint8_t(v >> 1); break;
    }
    cpu->flag_bits = uint8_t(z80_szxyp(r) | (out << 7));
    return r;
}

// BIT n: X and Y come from xy_source (the register, or wz's high byte for memory).
static inline void z80_bit(z80_cpu *cpu, unsigned n, uint8_t v, uint8_t xy_source)
{
    uint8_t tested = uint8_t(v & (1u << n));
    cpu->flag_bits = uint8_t((cpu->flag_bits & FC) | FH | (tested ? 0 : (FZ | FP)) |
                             (tested >> 7) | z80_xy(xy_source));
}
