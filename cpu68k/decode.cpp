// Decoding, lengths, legality and base costs of every 68000 opcode word.
// Costs are the real 68000's except where the project fixes its own value
// (see README.md, "Decisions"); these few are marked where they are set.
#include "cpu68k/decode.h"

#include <cstdlib>

namespace {

// Turns a 68000 opcode word into a c68_decoded record of kind, operand modes, length, legality and
// base cycles. c68_decode clears the record and dispatches on the top four bits to a decoder,
// which either fills the record and returns true or returns false. A false result goes to
// undefined(), which records the exception the word raises. On success the length is worked out
// last, from the kind and modes already stored. Costs that depend on run-time values are left as a
// flag in extra beside the base cost. c68_decode_table does this once for all 65536 words.
const char* const kind_names[K_COUNT] = {
    "dc.w", "linea", "linef", "illegal",
    "ori", "ori", "andi", "andi", "eori", "eori",
    "ori", "andi", "subi", "addi", "eori", "cmpi",
    "btst", "bchg", "bclr", "bset", "movep", "movep",
    "move", "movea",
    "negx", "clr", "neg", "not", "move", "move", "move", "nbcd", "pea",
    "swap", "ext", "movem", "movem", "tst", "tas", "trap", "link", "unlk",
    "move", "move", "reset", "nop", "stop", "rte", "rts", "trapv", "rtr",
    "jsr", "jmp", "chk", "lea",
    "addq", "subq", "s", "db", "bra", "bsr", "b", "moveq",
    "divu", "divs", "sbcd", "or", "sub", "subx", "suba", "cmp", "cmpa", "cmpm", "eor",
    "mulu", "muls", "abcd", "exg", "and", "add", "addx", "adda",
    "asr", "asl", "lsr", "lsl", "roxr", "roxl", "ror", "rol",
};

// Sets of addressing modes, as bit masks over EA_*.
constexpr unsigned M_ALL = 0xFFF;
// Bit n of a mask stands for addressing mode n, so dropping An from 0xFFF gives 0xFFD.
constexpr unsigned M_DATA = M_ALL & ~(1u << EA_AREG);
constexpr unsigned M_MEMORY = M_ALL & ~3u;
constexpr unsigned M_ALTERABLE = 0x1FF;                       // Dn..abs.L
constexpr unsigned M_DATA_ALT = M_ALTERABLE & ~(1u << EA_AREG);
// Clearing the two low bits removes Dn and An, leaving 0x1FC: the memory modes that can be
// written.
constexpr unsigned M_MEM_ALT = M_ALTERABLE & ~3u;
// Modes that name an address without changing a register, hence no postincrement, predecrement,
// register or immediate mode.
constexpr unsigned M_CONTROL = (1u << EA_IND) | (1u << EA_DISP) | (1u << EA_INDEX) | (1u << EA_ABSW) |
                               (1u << EA_ABSL) | (1u << EA_PCDISP) | (1u << EA_PCINDEX);
constexpr unsigned M_CONTROL_ALT = M_CONTROL & M_ALTERABLE;

// The sign test must come first: c68_ea_mode gives -1 for an undefined mode, and shifting by a
// negative count is undefined behaviour.
bool mode_in(int mode, unsigned set) { return mode >= 0 && (set >> mode & 1); }

int size_field(int bits)  // 00 byte, 01 word, 10 long
{
    // Size field 11 gives 0, which the decoders take to mean that no sized form exists.
    return bits == 0 ? 1 : bits == 1 ? 2 : bits == 2 ? 4 : 0;
}

// Control-mode timing rows (LEA, PEA, JMP, JSR, MOVEM) by EA_* ; -1 where not allowed.
const int lea_time[12] = {-1, -1, 4, -1, -1, 8, 12, 8, 12, 8, 12, -1};
// Each allowed entry is the LEA time plus 8, for pushing the long address.
const int pea_time[12] = {-1, -1, 12, -1, -1, 16, 20, 16, 20, 16, 20, -1};
const int jmp_time[12] = {-1, -1, 8, -1, -1, 10, 14, 10, 12, 10, 14, -1};
// Each allowed entry is the JMP time plus 8, for pushing the return address.
const int jsr_time[12] = {-1, -1, 16, -1, -1, 18, 22, 18, 20, 18, 22, -1};
// Cost before any register is moved; the share per register is left to EXTRA_MOVEM. The -1 columns
// here and in the rows around it match the mode masks tested before each lookup, so mask and row
// must change together.
const int movem_r2m_time[12] = {-1, -1, 8, -1, 8, 12, 14, 12, 16, -1, -1, -1};
const int movem_m2r_time[12] = {-1, -1, 12, 12, -1, 16, 18, 16, 20, 16, 18, -1};
// MOVE destination time (the write side), byte/word and long.
const int move_dst_bw[9] = {0, 0, 4, 4, 4, 8, 10, 8, 12};
// Nine entries are enough because decode_move rejects destinations beyond abs.L before indexing.
// Predecrement costs the same as (An) here, whereas c68_ea_time charges 2 more for it as a source.
const int move_dst_l[9] = {0, 0, 8, 8, 8, 12, 14, 12, 16};

// Fills the operand fields and resets legality and extra, so a decoder must set either of those
// after calling set(). Cycles and length are untouched: the decoder supplies the first and
// c68_decode the second.
struct builder {
    c68_decoded* d;
    void set(int kind, int size, int sm, int sr, int dm, int dr)
    {
        d->kind = uint8_t(kind);
        d->size = uint8_t(size);
        d->src_mode = uint8_t(sm);
        d->src_reg = uint8_t(sr);
        d->dst_mode = uint8_t(dm);
        d->dst_reg = uint8_t(dr);
        d->legality = LEGAL;
        d->extra = EXTRA_NONE;
    }
};

// Fills the record for a word no decoder accepted. The legality tells which exception it raises,
// and the length is 2 because no extension words are decoded.
void undefined(c68_decoded* d, uint16_t op)
{
    *d = c68_decoded{};
    d->src_mode = d->dst_mode = EA_NONE;
    d->length = 2;
    int line = op >> 12;
    if (line == 0xA) {
        d->kind = K_LINE_A;
        d->legality = RAISES_LINE_A;
        d->cycles = 4;
    } else if (line == 0xF) {
        // Types 0-5 of the F line are the coprocessor instructions of later
        // processors, which the cost model leaves untimed.
        d->kind = K_LINE_F;
        d->legality = RAISES_LINE_F;
        // Bits 8-6 hold the type: 0xF200 has type 0 and costs 0, while 0xF180 has type 6 and costs
        // 4.
        d->cycles = ((op >> 6) & 7) <= 5 ? 0 : 4;
    } else {
        d->kind = K_UNDEFINED;
        d->legality = RAISES_ILLEGAL;
        d->cycles = 0;
    }
}

int ea_of(uint16_t op) { return c68_ea_mode((op >> 3) & 7, op & 7); }

// Immediate-to-<ea> group of line 0 (ORI, ANDI, SUBI, ADDI, EORI, CMPI).
bool decode_immediate(uint16_t op, c68_decoded* d)
{
    // Zero marks a slot with no immediate instruction. Slot 4 belongs to the bit operations, which
    // decode_line0 sends elsewhere before coming here.
    static const uint8_t kinds[8] = {K_ORI, K_ANDI, K_SUBI, K_ADDI, 0, K_EORI, K_CMPI, 0};
    int which = (op >> 9) & 7, size = size_field((op >> 6) & 3), mode = ea_of(op);
    int kind = kinds[which];
    if (!kind || !size) return false;
    builder b{d};
    // These words carry the immediate mode as their destination, which the M_DATA_ALT test below
    // would reject, so the CCR and SR forms must be picked out first.
    if (op == 0x003C || op == 0x023C || op == 0x0A3C) {
        b.set(kind == K_ORI ? K_ORI_CCR : kind == K_ANDI ? K_ANDI_CCR : K_EORI_CCR, 1, EA_IMM, 0, EA_NONE, 0);
        d->cycles = 20;
        return true;
    }
    if (op == 0x007C || op == 0x027C || op == 0x0A7C) {
        b.set(kind == K_ORI ? K_ORI_SR : kind == K_ANDI ? K_ANDI_SR : K_EORI_SR, 2, EA_IMM, 0, EA_NONE, 0);
        d->cycles = 20;
        return true;
    }
    if (!mode_in(mode, M_DATA_ALT)) return false;
    b.set(kind, size, EA_IMM, 0, mode, op & 7);
    // CMPI writes nothing back, so it is cheaper: to (An) a long CMPI costs 12 + 8 = 20, where a
    // long ADDI costs 20 + 8 = 28.
    if (kind == K_CMPI)
        d->cycles = uint16_t(mode == EA_DREG ? (size == 4 ? 14 : 8) : (size == 4 ? 12 : 8) + c68_ea_time(mode, size));
    else
        d->cycles = uint16_t(mode == EA_DREG ? (size == 4 ? 16 : 8) : (size == 4 ? 20 : 12) + c68_ea_time(mode, size));
    return true;
}

bool decode_bitop(uint16_t op, c68_decoded* d)
{
    static const uint8_t kinds[4] = {K_BTST, K_BCHG, K_BCLR, K_BSET};
    int type = (op >> 6) & 3, mode = ea_of(op);
    bool dynamic = op & 0x100;
    int kind = kinds[type];
    // BTST just reads, so it also takes PC-relative operands and, with the bit number in a
    // register, an immediate one. The other three write their operand and need an alterable mode.
    unsigned allowed = kind == K_BTST ? (dynamic ? M_DATA : M_DATA & ~(1u << EA_IMM)) : M_DATA_ALT;
    if (!mode_in(mode, allowed)) return false;
    // A bit operation works on all 32 bits of a data register but on a single byte of memory.
    int size = mode == EA_DREG ? 4 : 1;
    builder b{d};
    if (dynamic)
        b.set(kind, size, EA_DREG, (op >> 9) & 7, mode, op & 7);
    else
        b.set(kind, size, EA_IMM, 0, mode, op & 7);
    if (mode == EA_DREG) {
        if (kind == K_BTST) {
            d->cycles = dynamic ? 6 : 10;
        } else if (kind == K_BCLR && dynamic) {
            d->cycles = 10;  // fixed, whatever the bit number (a project value)
        } else {
            // The base is 6 or 10, with 2 more for BCLR with an immediate bit number. The part
            // that depends on the bit number is left to EXTRA_BIT_HIGH.
            d->cycles = uint16_t((dynamic ? 6 : 10) + (kind == K_BCLR ? 2 : 0));
            d->extra = EXTRA_BIT_HIGH;
        }
    } else {
        int base = kind == K_BTST ? (dynamic ? 4 : 8) : (dynamic ? 8 : 12);
        // BTST Dn,#imm costs 4 + 4 + 2 = 10; the last 2 apply to the immediate mode alone.
        d->cycles = uint16_t(base + c68_ea_time(mode, 1) + (mode == EA_IMM ? 2 : 0));
    }
    return true;
}

bool decode_line0(uint16_t op, c68_decoded* d)
{
    builder b{d};
    if (op & 0x100) {
        // MOVEP occupies the An-direct slot of the register bit operations, so it must be
        // recognised before decode_bitop, which would reject that mode. Of its two size bits, the
        // low one selects long and the high one selects register to memory.
        if (((op >> 3) & 7) == 1) {  // MOVEP
            int opm = (op >> 6) & 3;
            int size = (opm & 1) ? 4 : 2;
            if (opm < 2)
                b.set(K_MOVEP_M2R, size, EA_DISP, op & 7, EA_DREG, (op >> 9) & 7);
            else
                b.set(K_MOVEP_R2M, size, EA_DREG, (op >> 9) & 7, EA_DISP, op & 7);
            d->cycles = size == 4 ? 24 : 16;
            return true;
        }
        return decode_bitop(op, d);
    }
    if (((op >> 9) & 7) == 4) return decode_bitop(op, d);
    return decode_immediate(op, d);
}

bool decode_move(uint16_t op, c68_decoded* d)
{
    int line = op >> 12;
    // MOVE encodes its size in the line number, 1 byte, 2 long and 3 word, unlike the order
    // size_field expects.
    int size = line == 1 ? 1 : line == 2 ? 4 : 2;
    int src = ea_of(op);
    // The destination has its fields the other way round from the source: register in bits 11-9
    // and mode in bits 8-6.
    int dst = c68_ea_mode((op >> 6) & 7, (op >> 9) & 7);
    if (src < 0 || (size == 1 && src == EA_AREG)) return false;
    builder b{d};
    // An address register destination is a separate kind, MOVEA, and must be split off here
    // because M_DATA_ALT excludes An. It has no byte form.
    if (dst == EA_AREG) {
        if (size == 1) return false;
        b.set(K_MOVEA, size, src, op & 7, EA_AREG, (op >> 9) & 7);
        d->cycles = uint16_t(4 + c68_ea_time(src, size));
        return true;
    }
    if (!mode_in(dst, M_DATA_ALT)) return false;
    b.set(K_MOVE, size, src, op & 7, dst, (op >> 9) & 7);
    // 0x2F3C, a long immediate to -(A7), costs 4 + 8 for the source + 8 for the destination = 20.
    d->cycles = uint16_t(4 + c68_ea_time(src, size) + (size == 4 ? move_dst_l[dst] : move_dst_bw[dst]));
    return true;
}

// Single-operand read-modify-write or write-only instructions: NEGX, CLR, NEG, NOT.
bool decode_unary(uint16_t op, int kind, c68_decoded* d)
{
    // Size field 11 yields size 0 and is refused, so callers that give that encoding another
    // meaning must handle it before calling.
    int size = size_field((op >> 6) & 3), mode = ea_of(op);
    if (!size || !mode_in(mode, M_DATA_ALT)) return false;
    builder{d}.set(kind, size, EA_NONE, 0, mode, op & 7);
    if (mode == EA_DREG)
        d->cycles = uint16_t(size == 4 ? 6 : 4);
    else
        d->cycles = uint16_t((size == 4 ? 12 : 8) + c68_ea_time(mode, size));
    return true;
}

bool decode_line4(uint16_t op, c68_decoded* d)
{
    builder b{d};
    int mode = ea_of(op), reg = op & 7;
    if (op & 0x100) {
        int t = (op >> 6) & 3;
        if (t == 3) {  // LEA
            if (!mode_in(mode, M_CONTROL)) return false;
            b.set(K_LEA, 4, mode, reg, EA_AREG, (op >> 9) & 7);
            d->cycles = uint16_t(lea_time[mode]);
            return true;
        }
        if (t == 2) {  // CHK.W
            if (!mode_in(mode, M_DATA)) return false;
            b.set(K_CHK, 2, mode, reg, EA_DREG, (op >> 9) & 7);
            d->cycles = uint16_t(10 + c68_ea_time(mode, 2));
            return true;
        }
        return false;
    }
    int sub = (op >> 8) & 0xF;  // bits 11-8
    int sz = (op >> 6) & 3;
    switch (sub) {
    case 0x0:
        if (sz == 3) {
            if (!mode_in(mode, M_DATA_ALT)) return false;
            b.set(K_MOVE_FROM_SR, 2, EA_NONE, 0, mode, reg);
            d->cycles = uint16_t(mode == EA_DREG ? 6 : 8 + c68_ea_time(mode, 2));
            return true;
        }
        return decode_unary(op, K_NEGX, d);
    case 0x2:
        if (sz == 3) return false;
        if (!decode_unary(op, K_CLR, d)) return false;
        return true;
    case 0x4:
    case 0x6:
        if (sz == 3) {
            if (!mode_in(mode, M_DATA)) return false;
            b.set(sub == 4 ? K_MOVE_TO_CCR : K_MOVE_TO_SR, 2, mode, reg, EA_NONE, 0);
            d->cycles = uint16_t(12 + c68_ea_time(mode, 2));
            return true;
        }
        return decode_unary(op, sub == 4 ? K_NEG : K_NOT, d);
    case 0x8:
        if (sz == 0) {
            if (!mode_in(mode, M_DATA_ALT)) return false;
            b.set(K_NBCD, 1, EA_NONE, 0, mode, reg);
            d->cycles = uint16_t(mode == EA_DREG ? 6 : 8 + c68_ea_time(mode, 1));
            return true;
        }
        if (sz == 1) {
            // SWAP takes the Dn slot of PEA. Dn is not a control mode, so the order matters: the
            // M_CONTROL test would turn SWAP away.
            if (mode == EA_DREG) {
                b.set(K_SWAP, 4, EA_NONE, 0, EA_DREG, reg);
                d->cycles = 4;
                return true;
            }
            if (!mode_in(mode, M_CONTROL)) return false;
            b.set(K_PEA, 4, mode, reg, EA_NONE, 0);
            d->cycles = uint16_t(pea_time[mode]);
            return true;
        }
        // EXT likewise takes the Dn slot of MOVEM to memory; here size field 10 means word and 11
        // means long.
        if (mode == EA_DREG) {
            b.set(K_EXT, sz == 2 ? 2 : 4, EA_NONE, 0, EA_DREG, reg);
            d->cycles = 4;
            return true;
        }
        // Storing allows predecrement on top of the alterable control modes, while loading, under
        // case 0xC, allows postincrement and the PC-relative modes.
        if (!mode_in(mode, M_CONTROL_ALT | (1u << EA_PREDEC))) return false;
        b.set(K_MOVEM_R2M, sz == 2 ? 2 : 4, EA_NONE, 0, mode, reg);
        d->cycles = uint16_t(movem_r2m_time[mode]);
        d->extra = EXTRA_MOVEM;
        return true;
    case 0xA:
        // 0x4AFC has the bits of TAS with an immediate operand. Tested later it would fail the
        // mode check and become undefined at 0 cycles, instead of ILLEGAL at 4.
        if (op == 0x4AFC) {
            b.set(K_ILLEGAL, 0, EA_NONE, 0, EA_NONE, 0);
            d->legality = RAISES_ILLEGAL;
            d->cycles = 4;
            return true;
        }
        if (sz == 3) {
            if (!mode_in(mode, M_DATA_ALT)) return false;
            b.set(K_TAS, 1, EA_NONE, 0, mode, reg);
            d->cycles = uint16_t(mode == EA_DREG ? 4 : 10 + c68_ea_time(mode, 1));
            return true;
        }
        if (!mode_in(mode, M_DATA_ALT)) return false;
        b.set(K_TST, size_field(sz), mode, reg, EA_NONE, 0);
        d->cycles = uint16_t(4 + c68_ea_time(mode, size_field(sz)));
        return true;
    case 0xC:
        if (sz < 2) return false;
        if (!mode_in(mode, M_CONTROL | (1u << EA_POSTINC))) return false;
        b.set(K_MOVEM_M2R, sz == 2 ? 2 : 4, mode, reg, EA_NONE, 0);
        d->cycles = uint16_t(movem_m2r_time[mode]);
        d->extra = EXTRA_MOVEM;
        return true;
    case 0xE:
        if (sz == 1) {
            // The low six bits divide into 16 TRAP numbers, then groups of eight that each take a
            // register number, then the operandless instructions.
            int low = op & 0x3F;
            if (low < 0x10) {
                // The trap number 0-15 is stored in src_reg while src_mode is EA_NONE, so it is a
                // value and not a register.
                b.set(K_TRAP, 0, EA_NONE, low & 15, EA_NONE, 0);
                d->cycles = 0;
                return true;
            }
            if (low < 0x18) {
                b.set(K_LINK, 4, EA_NONE, 0, EA_AREG, reg);
                d->cycles = 16;
                return true;
            }
            if (low < 0x20) {
                b.set(K_UNLK, 4, EA_NONE, 0, EA_AREG, reg);
                d->cycles = 12;
                return true;
            }
            if (low < 0x28) {
                b.set(K_MOVE_TO_USP, 4, EA_AREG, reg, EA_NONE, 0);
                d->cycles = 4;
                return true;
            }
            if (low < 0x30) {
                b.set(K_MOVE_FROM_USP, 4, EA_NONE, 0, EA_AREG, reg);
                d->cycles = 4;
                return true;
            }
            static const uint8_t misc[8] = {K_RESET, K_NOP, K_STOP, K_RTE, 0, K_RTS, K_TRAPV, K_RTR};
            static const uint8_t misc_cost[8] = {132, 4, 4, 20, 0, 16, 4, 20};
            // 0x4E75 has low = 0x35, index 5, giving RTS at 16 cycles. The zero at index 4 makes
            // 0x4E74 undefined, and 0x38 and above are refused before the lookup.
            if (low >= 0x38 || !misc[low & 7]) return false;
            b.set(misc[low & 7], 0, EA_NONE, 0, EA_NONE, 0);
            d->cycles = misc_cost[low & 7];
            return true;
        }
        if (sz >= 2) {
            if (!mode_in(mode, M_CONTROL)) return false;
            b.set(sz == 2 ? K_JSR : K_JMP, 0, mode, reg, EA_NONE, 0);
            d->cycles = uint16_t(sz == 2 ? jsr_time[mode] : jmp_time[mode]);
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool decode_line5(uint16_t op, c68_decoded* d)
{
    builder b{d};
    int mode = ea_of(op), reg = op & 7, sz = (op >> 6) & 3;
    if (sz == 3) {
        int cond = (op >> 8) & 15;
        // DBcc sits in the An slot of Scc, which Scc cannot use. The condition travels in src_reg,
        // and the cost that depends on the outcome is left to EXTRA_DBCC.
        if (mode == EA_AREG) {
            b.set(K_DBCC, 2, EA_NONE, cond, EA_DREG, reg);
            d->cycles = 10;
            d->extra = EXTRA_DBCC;
            return true;
        }
        if (!mode_in(mode, M_DATA_ALT)) return false;
        b.set(K_SCC, 1, EA_NONE, cond, mode, reg);
        // In a register the cost depends on whether the condition holds, so 4 is a base completed
        // through EXTRA_SCC_REG. The memory form has one cost either way.
        if (mode == EA_DREG) {
            d->cycles = 4;
            d->extra = EXTRA_SCC_REG;
        } else {
            d->cycles = uint16_t(8 + c68_ea_time(mode, 1));
        }
        return true;
    }
    int size = size_field(sz);
    if (!mode_in(mode, M_ALTERABLE) || (size == 1 && mode == EA_AREG)) return false;
    int q = (op >> 9) & 7;
    bool sub = op & 0x100;
    // The three-bit field holds 1-7 directly and uses 0 for 8. The resulting value is kept in
    // src_reg.
    b.set(sub ? K_SUBQ : K_ADDQ, size, EA_NONE, q ? q : 8, mode, reg);
    if (mode == EA_DREG)
        d->cycles = uint16_t(size == 4 ? 8 : 4);
    else if (mode == EA_AREG)
        d->cycles = uint16_t(size == 2 && !sub ? 4 : 8);  // ADDQ.W #q,An: 4 (a project value)
    else
        d->cycles = uint16_t((size == 4 ? 12 : 8) + c68_ea_time(mode, size));
    return true;
}

bool decode_line6(uint16_t op, c68_decoded* d)
{
    int cond = (op >> 8) & 15;
    int kind = cond == 0 ? K_BRA : cond == 1 ? K_BSR : K_BCC;
    // Size 1 means the displacement is in the opcode's low byte, and size 2 that it follows as a
    // word. Only a zero byte selects the word form, so 0xFF is the short displacement -1.
    builder{d}.set(kind, (op & 0xFF) ? 1 : 2, EA_NONE, cond, EA_NONE, 0);
    d->cycles = kind == K_BSR ? 18 : 10;
    if (kind == K_BCC) d->extra = EXTRA_BCC;
    return true;
}

// Lines 8, 9, B, C, D: the two-operand ALU groups and their special forms.
bool decode_alu(uint16_t op, c68_decoded* d)
{
    builder b{d};
    int line = op >> 12, opm = (op >> 6) & 7, mode = ea_of(op), reg = op & 7, dn = (op >> 9) & 7;
    int mfield = (op >> 3) & 7;
    // Size field 11 in either direction marks the multiply, divide and address register forms.
    // They must leave here because size_field would return 0 for them below.
    if (opm == 3 || opm == 7) {
        int size = opm == 3 ? 2 : 4;
        switch (line) {
        case 0x8:
        case 0xC: {
            if (!mode_in(mode, M_DATA)) return false;
            int kind = line == 8 ? (opm == 3 ? K_DIVU : K_DIVS) : (opm == 3 ? K_MULU : K_MULS);
            b.set(kind, 2, mode, reg, EA_DREG, dn);
            // Divides get one fixed cost with no extra flag. Multiplies start at 38 and leave the
            // part that depends on the operand to EXTRA_MULU or EXTRA_MULS.
            int base = kind == K_DIVU ? 140 : kind == K_DIVS ? 158 : 38;
            d->cycles = uint16_t(base + c68_ea_time(mode, 2));
            if (kind == K_MULU) d->extra = EXTRA_MULU;
            if (kind == K_MULS) d->extra = EXTRA_MULS;
            return true;
        }
        default: {  // SUBA, CMPA, ADDA
            if (mode < 0) return false;
            int kind = line == 9 ? K_SUBA : line == 0xB ? K_CMPA : K_ADDA;
            b.set(kind, size, mode, reg, EA_AREG, dn);
            if (kind == K_CMPA)
                d->cycles = uint16_t(6 + c68_ea_time(mode, size));
            else if (size == 2)
                d->cycles = uint16_t(8 + c68_ea_time(mode, 2));
            else
                d->cycles = uint16_t(6 + c68_ea_time(mode, 4) + (mode <= EA_AREG || mode == EA_IMM ? 2 : 0));
            return true;
        }
        }
    }
    int size = size_field(opm & 3);
    bool to_ea = opm & 4;
    if (!to_ea) {  // <ea>,Dn
        int kind = line == 8 ? K_OR : line == 9 ? K_SUB : line == 0xB ? K_CMP : line == 0xC ? K_AND : K_ADD;
        // OR and AND cannot read an address register; ADD, SUB and CMP can, though not as a byte.
        unsigned allowed = (kind == K_OR || kind == K_AND) ? M_DATA : M_ALL;
        if (!mode_in(mode, allowed) || (size == 1 && mode == EA_AREG)) return false;
        b.set(kind, size, mode, reg, EA_DREG, dn);
        if (kind == K_CMP || size != 4) {
            d->cycles = uint16_t((size == 4 ? 6 : 4) + c68_ea_time(mode, size));
        } else {
            bool reg_or_imm = mode <= EA_AREG || mode == EA_IMM;
            // ADD.L Dn,Dm and SUB.L Dn,Dm: 6 (a project value)
            bool fixed6 = mode == EA_DREG && (kind == K_ADD || kind == K_SUB);
            // AND.L D1,D0 costs 6 + 2 = 8, ADD.L D1,D0 costs 6, and ADD.L A1,D0 costs 8, because
            // the fixed value covers a Dn source alone.
            d->cycles = uint16_t(6 + c68_ea_time(mode, 4) + (reg_or_imm && !fixed6 ? 2 : 0));
        }
        return true;
    }
    // Dn,<ea> forms and the register-pair forms that share their encodings.
    if (line == 0xB) {
        // EOR cannot write to An, so that slot encodes CMPM, with both operands postincremented.
        if (mfield == 1) {
            b.set(K_CMPM, size, EA_POSTINC, reg, EA_POSTINC, dn);
            d->cycles = uint16_t(size == 4 ? 20 : 12);
            return true;
        }
        if (!mode_in(mode, M_DATA_ALT)) return false;
        b.set(K_EOR, size, EA_DREG, dn, mode, reg);
        d->cycles = uint16_t(mode == EA_DREG ? (size == 4 ? 8 : 4) : (size == 4 ? 12 : 8) + c68_ea_time(mode, size));
        return true;
    }
    // Dn,<ea> needs a memory destination, so the Dn and An slots are free for register pairs. Both
    // EXG tests must precede the check for opm 4, which would refuse them.
    if (mfield <= 1) {
        if (line == 0xC && opm == 5) {
            b.set(K_EXG, 4, mfield ? EA_AREG : EA_DREG, dn, mfield ? EA_AREG : EA_DREG, reg);
            d->cycles = 6;
            return true;
        }
        if (line == 0xC && opm == 6) {
            // This EXG form pairs a data register with an address register, so it exists in the An
            // slot alone.
            if (mfield != 1) return false;
            b.set(K_EXG, 4, EA_DREG, dn, EA_AREG, reg);
            d->cycles = 6;
            return true;
        }
        if (line == 0x8 || line == 0xC) {
            if (opm != 4) return false;
            int kind = line == 8 ? K_SBCD : K_ABCD;
            int m = mfield ? EA_PREDEC : EA_DREG;
            b.set(kind, 1, m, reg, m, dn);
            d->cycles = uint16_t(mfield ? 18 : 6);
            return true;
        }
        int kind = line == 9 ? K_SUBX : K_ADDX;
        // One bit selects register to register or -(Ay),-(Ax). Both operands share the mode, with
        // the source in bits 2-0 and the destination in bits 11-9.
        int m = mfield ? EA_PREDEC : EA_DREG;
        b.set(kind, size, m, reg, m, dn);
        d->cycles = uint16_t(mfield ? (size == 4 ? 30 : 18) : (size == 4 ? 8 : 4));
        return true;
    }
    if (!mode_in(mode, M_MEM_ALT)) return false;
    int kind = line == 8 ? K_OR : line == 9 ? K_SUB : line == 0xC ? K_AND : K_ADD;
    b.set(kind, size, EA_DREG, dn, mode, reg);
    d->cycles = uint16_t((size == 4 ? 12 : 8) + c68_ea_time(mode, size));
    return true;
}

bool decode_shift(uint16_t op, c68_decoded* d)
{
    static const uint8_t right[4] = {K_ASR, K_LSR, K_ROXR, K_ROR};
    static const uint8_t left[4] = {K_ASL, K_LSL, K_ROXL, K_ROL};
    builder b{d};
    bool to_left = op & 0x100;
    int sz = (op >> 6) & 3;
    if (sz == 3) {
        // Memory shifts need bit 11 clear; with it set the word is undefined on the plain 68000.
        if (op & 0x800) return false;
        int mode = ea_of(op);
        if (!mode_in(mode, M_MEM_ALT)) return false;
        int type = (op >> 9) & 3;
        // A memory shift moves one word by one place, so the count 1 is stored directly. Its type
        // is in bits 10-9, not bits 4-3 as in the register form.
        b.set(to_left ? left[type] : right[type], 2, EA_NONE, 1, mode, op & 7);
        d->cycles = uint16_t(8 + c68_ea_time(mode, 2));
        return true;
    }
    int type = (op >> 3) & 3, size = size_field(sz), field = (op >> 9) & 7;
    int kind = to_left ? left[type] : right[type];
    int base = size == 4 ? 8 : 6;
    // Bit 5 puts the count in a data register, so its value is unknown at decode time. The base
    // cost stands alone and EXTRA_SHIFT_REG marks the rest.
    if (op & 0x20) {
        b.set(kind, size, EA_DREG, field, EA_DREG, op & 7);
        d->cycles = uint16_t(base);
        d->extra = EXTRA_SHIFT_REG;
    } else {
        // Field 0 means 8, so LSL.L #8,D0 costs 8 + 2 * 8 = 24.
        int count = field ? field : 8;
        b.set(kind, size, EA_NONE, count, EA_DREG, op & 7);
        d->cycles = uint16_t(base + 2 * count);
    }
    return true;
}

bool decode_known(uint16_t op, c68_decoded* d)
{
    switch (op >> 12) {
    case 0x0: return decode_line0(op, d);
    case 0x1: case 0x2: case 0x3: return decode_move(op, d);
    case 0x4: return decode_line4(op, d);
    case 0x5: return decode_line5(op, d);
    case 0x6: return decode_line6(op, d);
    case 0x7:
        if (op & 0x100) return false;
        builder{d}.set(K_MOVEQ, 4, EA_NONE, 0, EA_DREG, (op >> 9) & 7);
        d->cycles = 4;
        return true;
    case 0x8: case 0x9: case 0xB: case 0xC: case 0xD: return decode_alu(op, d);
    case 0xE: return decode_shift(op, d);
    default: return false;
    }
}

// Adds the opcode word to the extension words the modes imply. Kinds with words that their modes
// do not describe, or with fixed lengths, are handled first.
int instruction_length(uint16_t op, const c68_decoded& d)
{
    int words = 1;
    switch (d.kind) {
    case K_ORI_CCR: case K_ANDI_CCR: case K_EORI_CCR:
    case K_ORI_SR: case K_ANDI_SR: case K_EORI_SR:
    case K_MOVEP_R2M: case K_MOVEP_M2R: case K_LINK: case K_STOP: case K_DBCC:
        return 4;
    case K_BRA: case K_BSR: case K_BCC:
        return (op & 0xFF) ? 2 : 4;
    case K_MOVEM_R2M: case K_MOVEM_M2R:
        // The register mask takes a word of its own ahead of any address words, so MOVEM to
        // d16(An) is 6 bytes.
        words++;
        break;
    case K_BTST: case K_BCHG: case K_BCLR: case K_BSET:
        // The bit number is one word even though a Dn operand has size 4. The general rule below
        // would count two words and make BTST #n,D0 6 bytes long instead of 4.
        if (d.src_mode == EA_IMM) words++;
        return 2 * (words + c68_ea_words(d.dst_mode, 1));
    default:
        break;
    }
    // 0x2F3C has a long immediate source, two words, and a predecrement destination, none, giving
    // 2 * 3 = 6 bytes.
    if (d.src_mode != EA_NONE) words += c68_ea_words(d.src_mode, d.size);
    if (d.dst_mode != EA_NONE) words += c68_ea_words(d.dst_mode, d.size);
    return 2 * words;
}

c68_decoded* table = nullptr;

}  // namespace

int c68_ea_mode(int mode_field, int reg_field)
{
    if (mode_field < 7) return mode_field;
    // Mode field 7 uses the register field to choose among abs.W, abs.L, the two PC-relative modes
    // and immediate, modes 7 to 11. Registers 5-7 are undefined and give -1.
    return reg_field <= 4 ? 7 + reg_field : -1;
}

int c68_ea_words(int mode, int size)
{
    switch (mode) {
    case EA_DISP: case EA_INDEX: case EA_ABSW: case EA_PCDISP: case EA_PCINDEX: return 1;
    case EA_ABSL: return 2;
    // A byte immediate still takes a whole extension word, keeping the instruction stream
    // word-aligned.
    case EA_IMM: return size == 4 ? 2 : 1;
    default: return 0;
    }
}

int c68_ea_time(int mode, int size)
{
    // Time to compute the address and read the operand. Registers cost nothing, and a long adds 4
    // to each other mode for its second word.
    static const uint8_t bw[12] = {0, 0, 4, 4, 6, 8, 10, 8, 12, 8, 10, 4};
    static const uint8_t l[12] = {0, 0, 8, 8, 10, 12, 14, 12, 16, 12, 14, 8};
    if (mode < 0 || mode > EA_IMM) return 0;
    return size == 4 ? l[mode] : bw[mode];
}

void c68_decode(uint16_t opcode, c68_decoded* out)
{
    *out = c68_decoded{};
    // Length is computed after decoding because it depends on the stored kind, modes and size;
    // undefined() sets its own.
    if (!decode_known(opcode, out)) {
        undefined(out, opcode);
        return;
    }
    out->length = uint8_t(instruction_length(opcode, *out));
}

const c68_decoded* c68_decode_table()
{
    // Built on the first call and kept, so later calls return the same pointer. Callers borrow the
    // table and must not free it.
    if (!table) {
        table = static_cast<c68_decoded*>(malloc(sizeof(c68_decoded) * 65536));
        for (unsigned op = 0; op < 65536; op++) c68_decode(uint16_t(op), &table[op]);
    }
    return table;
}

// The names are in K_* order, so a new kind needs its name at the matching place. Some kinds share
// a name, such as the CCR and SR forms of ORI, and "b", "db" and "s" are stems without their
// condition.
const char* c68_kind_name(int kind) { return kind >= 0 && kind < K_COUNT ? kind_names[kind] : "?"; }
