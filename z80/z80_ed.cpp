// The ED instruction page: block transfer, compare and I/O, 16-bit arithmetic
// with carry, interrupt control, I and R.
#include <cstdio>
#include "z80/z80_internal.h"

// Repeating block instructions hold the count of their last pass; every byte
// without an instruction costs 8, like two NOPs.
const uint8_t z80_ed_tstates[256] = {
    //0  1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,   // 00
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,   // 10
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,   // 20
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,   // 30
    12, 12, 15, 20, 8,  14, 8,  9,  12, 12, 15, 20, 8,  14, 8,  9,   // 40
    12, 12, 15, 20, 8,  14, 8,  9,  12, 12, 15, 20, 8,  14, 8,  9,   // 50
    12, 12, 15, 20, 8,  14, 8,  18, 12, 12, 15, 20, 8,  14, 8,  18,  // 60
    12, 12, 15, 20, 8,  14, 8,  8,  12, 12, 15, 20, 8,  14, 8,  8,   // 70
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,   // 80
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,   // 90
    16, 16, 16, 16, 8,  8,  8,  8,  16, 16, 16, 16, 8,  8,  8,  8,   // A0
    16, 16, 16, 16, 8,  8,  8,  8,  16, 16, 16, 16, 8,  8,  8,  8,   // B0
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,   // C0
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,   // D0
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,   // E0
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,   // F0
};

// Bits 3 and 4 of a block opcode: decrementing form, repeating form.
static bool block_decrements(uint8_t op) { return (op & 0x08) != 0; }
static bool block_repeats(uint8_t op) { return (op & 0x10) != 0; }

static void repeat_block(z80_cpu *cpu)
{
    cpu->cyc += Z80_BLOCK_REPEAT_EXTRA;
    cpu->pc = uint16_t(cpu->pc - 2);
}

// LDI, LDD, LDIR, LDDR.
static void block_transfer(z80_cpu *cpu, uint8_t op)
{
    uint16_t hl = z80_hl(cpu), de = z80_de(cpu);
    uint16_t bc = uint16_t(z80_bc(cpu) - 1);
    uint8_t v = z80_read(cpu, hl);
    z80_write(cpu, de, v);
    int step = block_decrements(op) ? -1 : 1;
    z80_set_hl(cpu, uint16_t(hl + step));
    z80_set_de(cpu, uint16_t(de + step));
    z80_set_bc(cpu, bc);
    uint8_t n = uint8_t(cpu->a + v);
    cpu->flag_bits = uint8_t((cpu->flag_bits & (FS | FZ | FC)) | ((n << 1) & FX) |
                             ((n & 0x02) ? FY : 0) | (bc ? FP : 0));
    if (block_repeats(op) && bc) {
        repeat_block(cpu);
        cpu->wz = uint16_t(cpu->pc + 1);
    }
}

// CPI, CPD, CPIR, CPDR.
static void block_compare(z80_cpu *cpu, uint8_t op)
{
    uint16_t hl = z80_hl(cpu);
    uint16_t bc = uint16_t(z80_bc(cpu) - 1);
    uint16_t wz_before = cpu->wz;
    uint8_t v = z80_read(cpu, hl);
    bool decrements = block_decrements(op);
    z80_set_hl(cpu, uint16_t(hl + (decrements ? -1 : 1)));
    z80_set_bc(cpu, bc);
    uint8_t r = uint8_t(cpu->a - v);
    uint8_t half = ((cpu->a ^ v ^ r) & 0x10) ? FH : 0;
    uint8_t n = uint8_t(r - (half ? 1 : 0));
    cpu->flag_bits = uint8_t((cpu->flag_bits & FC) | (r >> 7) | (r == 0 ? FZ : 0) | half | FN |
                             ((n << 1) & FX) | ((n & 0x02) ? FY : 0) | (bc ? FP : 0));
    bool again = block_repeats(op) && bc != 0 && r != 0;
    if (!block_repeats(op)) {
        cpu->wz = uint16_t(wz_before + (decrements ? -1 : 1));
    } else if (!decrements) {
        if (again) {
            repeat_block(cpu);
            cpu->wz = uint16_t(cpu->pc + 1);
        } else {
            cpu->wz = uint16_t(wz_before + 2);
        }
    } else {
        cpu->wz = uint16_t(wz_before - 1);
        if (again)
            repeat_block(cpu);
        else
            cpu->wz = wz_before;
    }
}

// INI, IND, INIR, INDR, OUTI, OUTD, OTIR, OTDR: the port sees B before the decrement.
static void block_io(z80_cpu *cpu, uint8_t op)
{
    uint16_t hl = z80_hl(cpu);
    if (op & 0x01)
        cpu->write_port(cpu, cpu->c, z80_read(cpu, hl));
    else
        z80_write(cpu, hl, cpu->read_port(cpu, cpu->c));
    bool decrements = block_decrements(op);
    z80_set_hl(cpu, uint16_t(hl + (decrements ? -1 : 1)));
    cpu->b = uint8_t(cpu->b - 1);
    cpu->flag_bits = uint8_t((cpu->flag_bits & ~(FZ | FN)) | (cpu->b == 0 ? FZ : 0) | FN);
    cpu->wz = uint16_t(z80_bc(cpu) + (decrements ? -2 : 1));
    if (block_repeats(op) && cpu->b != 0)
        repeat_block(cpu);
}

// LD A,I and LD A,R: P/V shows IFF2; X, Y and C are kept.
static void load_a_special(z80_cpu *cpu, uint8_t v)
{
    cpu->a = v;
    cpu->flag_bits = uint8_t((cpu->flag_bits & (FX | FY | FC)) | (v >> 7) | (v == 0 ? FZ : 0) |
                             (cpu->status_bits.iff2 ? FP : 0));
}

// RRD and RLD: flags from the new A, C kept.
static void rotate_digit(z80_cpu *cpu, bool left)
{
    uint16_t hl = z80_hl(cpu);
    uint8_t m = z80_read(cpu, hl);
    uint8_t a = cpu->a;
    if (left) {
        cpu->a = uint8_t((a & 0xF0) | (m >> 4));
        m = uint8_t((m << 4) | (a & 0x0F));
    } else {
        cpu->a = uint8_t((a & 0xF0) | (m & 0x0F));
        m = uint8_t(((a & 0x0F) << 4) | (m >> 4));
    }
    z80_write(cpu, hl, m);
    cpu->flag_bits = uint8_t((cpu->flag_bits & FC) | z80_szxyp(cpu->a));
    cpu->wz = uint16_t(hl + 1);
}

void z80_execute_ed(z80_cpu *cpu, uint8_t op)
{
    cpu->cyc += z80_ed_tstates[op];
    z80_count_r(cpu);
    unsigned field = (op >> 3) & 7;
    unsigned pair = (op >> 4) & 3;

    switch (op) {
    case 0x40: case 0x48: case 0x50: case 0x58: case 0x60: case 0x68: case 0x70: case 0x78: {
        uint8_t v = cpu->read_port(cpu, cpu->c);              // IN r,(C) and IN (C)
        if (op != 0x70)
            *z80_reg(cpu, field) = v;
        if (op == 0x78)
            cpu->wz = uint16_t(z80_bc(cpu) + 1);
        cpu->flag_bits = uint8_t((cpu->flag_bits & (FX | FY | FC)) |
                                 (z80_szxyp(v) & (FS | FZ | FP)));
        break;
    }
    case 0x41: case 0x49: case 0x51: case 0x59: case 0x61: case 0x69: case 0x71: case 0x79:
        cpu->write_port(cpu, cpu->c, op == 0x71 ? 0 : *z80_reg(cpu, field)); // OUT (C),r
        if (op == 0x79)
            cpu->wz = uint16_t(z80_bc(cpu) + 1);
        break;
    case 0x42: case 0x52: case 0x62: case 0x72:                // SBC HL,rr
        z80_adc_sbc16(cpu, z80_get_pair(cpu, pair), true);
        break;
    case 0x4A: case 0x5A: case 0x6A: case 0x7A:                // ADC HL,rr
        z80_adc_sbc16(cpu, z80_get_pair(cpu, pair), false);
        break;
    case 0x43: case 0x53: case 0x63: case 0x73: {              // LD (nn),rr
        uint16_t nn = z80_fetch_operand_word(cpu);
        z80_write_word(cpu, nn, z80_get_pair(cpu, pair));
        cpu->wz = uint16_t(nn + 1);
        break;
    }
    case 0x4B: case 0x5B: case 0x6B: case 0x7B: {              // LD rr,(nn)
        uint16_t nn = z80_fetch_operand_word(cpu);
        z80_set_pair(cpu, pair, z80_read_word(cpu, nn));
        cpu->wz = uint16_t(nn + 1);
        break;
    }
    case 0x44: case 0x4C: case 0x54: case 0x5C: case 0x64: case 0x6C: case 0x74: case 0x7C: {
        uint8_t old = cpu->a;                                  // NEG
        cpu->a = 0;
        z80_alu(cpu, 2, old);
        break;
    }
    case 0x45: case 0x55: case 0x5D: case 0x65: case 0x6D: case 0x75: case 0x7D: // RETN
        cpu->status_bits.iff1 = cpu->status_bits.iff2;
        z80_note_end_work(cpu);  // an IRQ may be waiting for IFF1
        cpu->pc = cpu->wz = z80_pop(cpu);
        break;
    case 0x4D:                                                 // RETI: IFFs untouched
        cpu->pc = cpu->wz = z80_pop(cpu);
        break;
    case 0x46: case 0x66: cpu->im = 0; break;
    case 0x56: case 0x76: cpu->im = 1; break;
    case 0x5E: case 0x7E: cpu->im = 2; break;
    case 0x47: cpu->i = cpu->a; break;                         // LD I,A
    case 0x4F: cpu->r = cpu->a; break;                         // LD R,A
    case 0x57: load_a_special(cpu, cpu->i); break;             // LD A,I
    case 0x5F: load_a_special(cpu, cpu->r); break;             // LD A,R
    case 0x67: rotate_digit(cpu, false); break;                // RRD
    case 0x6F: rotate_digit(cpu, true); break;                 // RLD
    case 0xA0: case 0xA8: case 0xB0: case 0xB8: block_transfer(cpu, op); break;
    case 0xA1: case 0xA9: case 0xB1: case 0xB9: block_compare(cpu, op); break;
    case 0xA2: case 0xAA: case 0xB2: case 0xBA:
    case 0xA3: case 0xAB: case 0xB3: case 0xBB: block_io(cpu, op); break;
    default: {
        // Sound programs are not expected to use these; say so once per code and carry
        // on. A program stuck on one would otherwise print a line per pass.
        static bool reported[256];
        if (!reported[op]) {
            reported[op] = true;
            fprintf(stderr, "unknown ED opcode: %02X\n", op);
        }
        break;
    }
    }
}
