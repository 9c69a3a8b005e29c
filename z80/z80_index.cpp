// The DD/FD instruction page (IX or IY in place of HL, IXH/IXL in place of H/L,
// (IX+d) in place of (HL)) and the DDCB/FDCB forms.
#include "z80/z80_internal.h"

// Whole-instruction counts for the codes with an index form; 4 for the others,
// whose unprefixed count z80_execute_main adds; 0 for CB, which adds its own.
const uint8_t z80_index_tstates[256] = {
    //0  1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
    4,  4,  4,  4,  4,  4,  4,  4,  4,  15, 4,  4,  4,  4,  4,  4,  // 00
    4,  4,  4,  4,  4,  4,  4,  4,  4,  15, 4,  4,  4,  4,  4,  4,  // 10
    4,  14, 20, 10, 8,  8,  11, 4,  4,  15, 20, 10, 8,  8,  11, 4,  // 20
    4,  4,  4,  4,  23, 23, 19, 4,  4,  15, 4,  4,  4,  4,  4,  4,  // 30
    4,  4,  4,  4,  8,  8,  19, 4,  4,  4,  4,  4,  8,  8,  19, 4,  // 40
    4,  4,  4,  4,  8,  8,  19, 4,  4,  4,  4,  4,  8,  8,  19, 4,  // 50
    8,  8,  8,  8,  8,  8,  19, 8,  8,  8,  8,  8,  8,  8,  19, 8,  // 60
    19, 19, 19, 19, 19, 19, 4,  19, 4,  4,  4,  4,  8,  8,  19, 4,  // 70
    4,  4,  4,  4,  8,  8,  19, 4,  4,  4,  4,  4,  8,  8,  19, 4,  // 80
    4,  4,  4,  4,  8,  8,  19, 4,  4,  4,  4,  4,  8,  8,  19, 4,  // 90
    4,  4,  4,  4,  8,  8,  19, 4,  4,  4,  4,  4,  8,  8,  19, 4,  // A0
    4,  4,  4,  4,  8,  8,  19, 4,  4,  4,  4,  4,  8,  8,  19, 4,  // B0
    4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  0,  4,  4,  4,  4,  // C0
    4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  // D0
    4,  14, 4,  23, 4,  15, 4,  4,  4,  8,  4,  4,  4,  4,  4,  4,  // E0
    4,  4,  4,  4,  4,  4,  4,  4,  4,  10, 4,  4,  4,  4,  4,  4,  // F0
};

constexpr unsigned Z80_INDEX_CB_BIT_TSTATES = 20;
constexpr unsigned Z80_INDEX_CB_TSTATES = 23;

// Register field with H and L standing for the index register's halves.
static uint8_t get_reg_x(z80_cpu *cpu, const uint16_t *index, unsigned field)
{
    if (field == 4)
        return uint8_t(*index >> 8);
    if (field == 5)
        return uint8_t(*index);
    return *z80_reg(cpu, field);
}
static void set_reg_x(z80_cpu *cpu, uint16_t *index, unsigned field, uint8_t v)
{
    if (field == 4)
        *index = uint16_t((*index & 0x00FF) | v << 8);
    else if (field == 5)
        *index = uint16_t((*index & 0xFF00) | v);
    else
        *z80_reg(cpu, field) = v;
}

// Reads d and forms IX+d; every (IX+d) access leaves the address in wz.
static uint16_t displaced(z80_cpu *cpu, uint16_t index)
{
    int8_t d = int8_t(z80_fetch_byte(cpu));
    cpu->wz = uint16_t(index + d);
    return cpu->wz;
}

// DD CB d op: the displacement comes before the opcode, neither counts in R.
static void execute_index_cb(z80_cpu *cpu, uint16_t index)
{
    uint16_t address = displaced(cpu, index);
    uint8_t op = z80_fetch_byte(cpu);
    uint8_t v = z80_read(cpu, address);
    unsigned y = (op >> 3) & 7;
    uint8_t result;
    switch (op >> 6) {
    case 1:
        cpu->cyc += Z80_INDEX_CB_BIT_TSTATES;
        z80_bit(cpu, y, v, uint8_t(address >> 8));
        return;
    case 0: result = z80_shift(cpu, y, v); break;
    case 2: result = uint8_t(v & ~(1u << y)); break;
    default: result = uint8_t(v | (1u << y)); break;
    }
    cpu->cyc += Z80_INDEX_CB_TSTATES;
    // The undocumented forms also copy the result into a plain register.
    if ((op & 7) != 6)
        *z80_reg(cpu, op & 7) = result;
    z80_write(cpu, address, result);
}

void z80_execute_indexed(z80_cpu *cpu, uint8_t op, uint16_t *index)
{
    cpu->cyc += z80_index_tstates[op];
    z80_count_r(cpu);
    uint16_t x = *index;

    switch (op) {
    case 0x09: case 0x19: case 0x29: case 0x39: {              // ADD IX,rr
        uint16_t rr = op == 0x29 ? x : z80_get_pair(cpu, op >> 4);
        *index = z80_add16(cpu, x, rr);
        break;
    }
    case 0x21: *index = z80_fetch_operand_word(cpu); break;            // LD IX,nn
    case 0x22: {                                               // LD (nn),IX
        uint16_t nn = z80_fetch_operand_word(cpu);
        z80_write_word(cpu, nn, x);
        cpu->wz = uint16_t(nn + 1);
        break;
    }
    case 0x2A: {                                               // LD IX,(nn)
        uint16_t nn = z80_fetch_operand_word(cpu);
        *index = z80_read_word(cpu, nn);
        cpu->wz = uint16_t(nn + 1);
        break;
    }
    case 0x23: *index = uint16_t(x + 1); break;                // INC IX
    case 0x2B: *index = uint16_t(x - 1); break;                // DEC IX
    case 0x24: case 0x2C: {                                    // INC IXH / IXL
        unsigned field = op >> 3;
        set_reg_x(cpu, index, field, z80_inc8(cpu, get_reg_x(cpu, index, field)));
        break;
    }
    case 0x25: case 0x2D: {                                    // DEC IXH / IXL
        unsigned field = op >> 3;
        set_reg_x(cpu, index, field, z80_dec8(cpu, get_reg_x(cpu, index, field)));
        break;
    }
    case 0x26: case 0x2E:                                      // LD IXH,n / LD IXL,n
        set_reg_x(cpu, index, op >> 3, z80_fetch_byte(cpu));
        break;
    case 0x34: {                                               // INC (IX+d)
        uint16_t address = displaced(cpu, x);
        z80_write(cpu, address, z80_inc8(cpu, z80_read(cpu, address)));
        break;
    }
    case 0x35: {                                               // DEC (IX+d)
        uint16_t address = displaced(cpu, x);
        z80_write(cpu, address, z80_dec8(cpu, z80_read(cpu, address)));
        break;
    }
    case 0x36: {                                               // LD (IX+d),n
        uint16_t address = displaced(cpu, x);
        z80_write(cpu, address, z80_fetch_byte(cpu));
        break;
    }
    case 0x44: case 0x45: case 0x4C: case 0x4D: case 0x54: case 0x55: case 0x5C: case 0x5D:
    case 0x60 ... 0x65: case 0x67 ... 0x6D: case 0x6F:
    case 0x7C: case 0x7D:                                      // LD with IXH / IXL
        set_reg_x(cpu, index, (op >> 3) & 7, get_reg_x(cpu, index, op & 7));
        break;
    case 0x46: case 0x4E: case 0x56: case 0x5E: case 0x66: case 0x6E: case 0x7E: // LD r,(IX+d)
        *z80_reg(cpu, (op >> 3) & 7) = z80_read(cpu, displaced(cpu, x));
        break;
    case 0x70 ... 0x75: case 0x77: {                           // LD (IX+d),r
        uint16_t address = displaced(cpu, x);
        z80_write(cpu, address, *z80_reg(cpu, op & 7));
        break;
    }
    case 0x84: case 0x85: case 0x8C: case 0x8D: case 0x94: case 0x95: case 0x9C: case 0x9D:
    case 0xA4: case 0xA5: case 0xAC: case 0xAD: case 0xB4: case 0xB5: case 0xBC: case 0xBD:
        z80_alu(cpu, (op >> 3) & 7, get_reg_x(cpu, index, op & 7)); // ALU IXH / IXL
        break;
    case 0x86: case 0x8E: case 0x96: case 0x9E: case 0xA6: case 0xAE: case 0xB6: case 0xBE:
        z80_alu(cpu, (op >> 3) & 7, z80_read(cpu, displaced(cpu, x))); // ALU (IX+d)
        break;
    case 0xCB: execute_index_cb(cpu, x); break;
    case 0xE1: *index = z80_pop(cpu); break;                   // POP IX
    case 0xE3: {                                               // EX (SP),IX
        uint16_t v = z80_read_word(cpu, cpu->sp);
        z80_write_word(cpu, cpu->sp, x);
        *index = cpu->wz = v;
        break;
    }
    case 0xE5: z80_push(cpu, x); break;                        // PUSH IX
    case 0xE9: cpu->pc = cpu->wz = x; break;                   // JP (IX)
    case 0xF9: cpu->sp = x; break;                             // LD SP,IX
    default:
        // No index form: the code runs unprefixed on HL, and its byte counts
        // once in R although both pages incremented it.
        z80_execute_main(cpu, op);
        cpu->r = uint8_t((cpu->r & 0x80) | ((cpu->r - 1) & 0x7F));
        break;
    }
}
