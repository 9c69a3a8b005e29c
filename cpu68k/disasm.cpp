// One-line Motorola-syntax disassembly, driven by the shared decode table.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cpu68k/cpu68k.h"
#include "cpu68k/decode.h"

namespace {

// c68_disassemble uses this as the limit for the caller's buffer as well, so it may write up to
// 136 bytes there, terminator included.
constexpr size_t DASM_BUFFER = 136;
// Minimum width of the mnemonic column: "move.l" gets two trailing spaces. A longer mnemonic is
// never cut, because the printf width only pads.
constexpr int MNEMONIC_WIDTH = 8;

// Indexed by the 4-bit condition field of the opcode, so the order is fixed by the encoding: 0 is
// always true, 1 always false, 6 is "ne".
const char* const cond_names[16] = {"t", "f", "hi", "ls", "cc", "cs", "ne", "eq",
                                    "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le"};

// Append-only line buffer. len stays below sizeof s, which leaves room for the terminator. The
// array itself is not initialised, so s may be read only after at least one add.
struct text {
    char s[DASM_BUFFER];
    size_t len = 0;
    void add(const char* fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list ap;
        va_start(ap, fmt);
        // The return value is the length the text would have had without the limit, so it can
        // exceed the space that was left.
        int n = vsnprintf(s + len, sizeof s - len, fmt, ap);
        va_end(ap);
        // Clamp len after truncation: with len 130 and n 10 the sum 140 does not fit, so len
        // becomes 135. Later calls then have one byte left and write just the terminator.
        if (n > 0) len = len + size_t(n) < sizeof s ? len + size_t(n) : sizeof s - 1;
    }
};

// Reads the extension words that follow the opcode, in order.
struct stream {
    // Address of the next unread word. It is the base for PC-relative targets, and its final value
    // gives the instruction length.
    uint32_t pc;
    // The value is returned without sign; callers with a displacement cast it to int16_t or int8_t
    // themselves.
    uint32_t word()
    {
        uint32_t v = interp_read_dasm16(pc);
        pc += 2;
        return v;
    }
    uint32_t longword()
    {
        uint32_t v = interp_read_dasm32(pc);
        pc += 4;
        return v;
    }
};

// Prints -4 as "-$4". Negating in 64 bits keeps the most negative int32_t from overflowing.
void signed_hex(text& t, int32_t v)
{
    if (v < 0) t.add("-$%x", unsigned(-int64_t(v)));
    else t.add("$%x", unsigned(v));
}

// Index part of a brief extension word: bit 15 picks An or Dn, bits 14-12 the number, bit 11 a
// long index. 0x3800 gives ",d3.l)". The closing parenthesis matches the one the caller has
// opened.
void index_suffix(text& t, uint32_t ext)
{
    int reg = (ext >> 12) & 7;
    t.add(",%c%d.%c)", (ext & 0x8000) ? 'a' : 'd', reg, (ext & 0x800) ? 'l' : 'w');
}

// Prints one operand and consumes its extension words from the stream, so operands must be printed
// in the order their words are stored. size matters to immediates alone.
void operand(text& t, stream& in, int mode, int reg, int size)
{
    switch (mode) {
    case EA_DREG: t.add("d%d", reg); break;
    case EA_AREG: t.add("a%d", reg); break;
    case EA_IND: t.add("(a%d)", reg); break;
    case EA_POSTINC: t.add("(a%d)+", reg); break;
    case EA_PREDEC: t.add("-(a%d)", reg); break;
    case EA_DISP:
        signed_hex(t, int16_t(in.word()));
        t.add("(a%d)", reg);
        break;
    case EA_INDEX: {
        // One extension word holds both parts: the low byte is the signed displacement, the high
        // byte describes the index register.
        uint32_t ext = in.word();
        signed_hex(t, int8_t(ext));
        t.add("(a%d", reg);
        index_suffix(t, ext);
        break;
    }
    case EA_ABSW: t.add("$%x.w", in.word()); break;
    case EA_ABSL: t.add("$%x.l", in.longword()); break;
    case EA_PCDISP: {
        // Taken before word() advances the stream, since the displacement counts from the address
        // of the extension word itself. Base $1002 with word $FFFE gives $1000; the mask keeps the
        // target within the 24-bit address bus.
        uint32_t base = in.pc;
        t.add("$%x(pc)", (base + uint32_t(int32_t(int16_t(in.word())))) & 0xFFFFFF);
        break;
    }
    case EA_PCINDEX: {
        uint32_t base = in.pc;
        uint32_t ext = in.word();
        t.add("$%x(pc", (base + uint32_t(int32_t(int8_t(ext)))) & 0xFFFFFF);
        index_suffix(t, ext);
        break;
    }
    case EA_IMM:
        // A long immediate takes two words. A byte immediate still takes a whole word, of which
        // the low byte counts.
        if (size == 4) t.add("#$%x", in.longword());
        else t.add("#$%x", in.word() & (size == 1 ? 0xFF : 0xFFFF));
        break;
    default: t.add("?"); break;
    }
}

// MOVEM register list; for -(An) the mask runs from A7 down to D0.
void register_list(text& t, uint32_t mask, bool reversed)
{
    // Mirror the mask so that bit 0 is D0 again: a reversed mask of $0001 becomes $8000, which
    // prints as a7.
    if (reversed) {
        uint32_t r = 0;
        for (int i = 0; i < 16; i++)
            if (mask >> i & 1) r |= 1u << (15 - i);
        mask = r;
    }
    bool first = true;
    for (int i = 0; i < 16;) {
        if (!(mask >> i & 1)) {
            i++;
            continue;
        }
        // Extend the run from i while bits are set, but stop at the D7/A0 boundary so that a range
        // never mixes register types. Mask $0307 prints as "d0-d2/a0-a1".
        int j = i;
        while (j + 1 < 16 && (j + 1) / 8 == i / 8 && (mask >> (j + 1) & 1)) j++;
        t.add("%s%c%d", first ? "" : "/", i < 8 ? 'd' : 'a', i & 7);
        if (j > i) t.add("-%c%d", j < 8 ? 'd' : 'a', j & 7);
        first = false;
        i = j + 1;
    }
    // An empty mask prints as 0, so the operand is not left blank.
    if (first) t.add("0");
}

char size_letter(int size) { return size == 1 ? 'b' : size == 2 ? 'w' : 'l'; }

// Name, condition and size letter are joined in a scratch buffer first, so the padding applies to
// the whole mnemonic and operands line up. A size of 0 means no suffix.
void mnemonic(text& t, const char* name, const char* cond, int size)
{
    text m;
    m.add("%s%s", name, cond ? cond : "");
    if (size) m.add(".%c", size_letter(size));
    t.add("%-*s", MNEMONIC_WIDTH, m.s);
}

}  // namespace

// Writes one line for the instruction at pc and returns how many bytes it occupies. The last
// parameter is ignored.
unsigned c68_disassemble(char* buffer, uint32_t pc, int)
{
    uint16_t op = uint16_t(interp_read_dasm16(pc));
    c68_decoded d;
    c68_decode(op, &d);
    // Starts just past the opcode word; each case below must read exactly the extension words its
    // instruction has, or the returned length is wrong.
    stream in{pc + 2};
    text t;
    const char* name = c68_kind_name(d.kind);
    int size = d.size;
    int ea_reg = op & 7, hi_reg = (op >> 9) & 7;
    // Both helpers consume extension words when called, so src() has to run before dst() wherever
    // both are used.
    auto src = [&] { operand(t, in, d.src_mode, d.src_reg, size); };
    auto dst = [&] { operand(t, in, d.dst_mode, d.dst_reg, size); };

    switch (d.kind) {
    case K_UNDEFINED: case K_LINE_A: case K_LINE_F:
        // Opcodes without an instruction are shown as data; no extension words are read, so the
        // length is 2.
        t.add("%-*s$%04x", MNEMONIC_WIDTH, "dc.w", op);
        break;
    case K_ILLEGAL: case K_RESET: case K_NOP: case K_RTE: case K_RTS: case K_TRAPV: case K_RTR:
        t.add("%s", name);
        break;
    case K_ORI_CCR: case K_ANDI_CCR: case K_EORI_CCR:
        mnemonic(t, name, nullptr, 1);
        t.add("#$%x,ccr", in.word() & 0xFF);
        break;
    case K_ORI_SR: case K_ANDI_SR: case K_EORI_SR:
        mnemonic(t, name, nullptr, 2);
        t.add("#$%x,sr", in.word());
        break;
    case K_BTST: case K_BCHG: case K_BCLR: case K_BSET:
        mnemonic(t, name, nullptr, 0);
        // The immediate bit number is stored ahead of the destination's extension words and must
        // be read first.
        if (d.src_mode == EA_DREG) t.add("d%d,", hi_reg);
        else t.add("#%u,", in.word() & 0xFF);
        operand(t, in, d.dst_mode, d.dst_reg, 1);
        break;
    case K_MOVEP_M2R:
        mnemonic(t, name, nullptr, size);
        signed_hex(t, int16_t(in.word()));
        t.add("(a%d),d%d", ea_reg, hi_reg);
        break;
    case K_MOVEP_R2M:
        mnemonic(t, name, nullptr, size);
        t.add("d%d,", hi_reg);
        signed_hex(t, int16_t(in.word()));
        t.add("(a%d)", ea_reg);
        break;
    case K_MOVEM_R2M: {
        mnemonic(t, name, nullptr, size);
        // The register mask directly follows the opcode, ahead of any address words.
        uint32_t mask = in.word();
        register_list(t, mask, d.dst_mode == EA_PREDEC);
        t.add(",");
        dst();
        break;
    }
    case K_MOVEM_M2R: {
        mnemonic(t, name, nullptr, size);
        // Read the mask now although it is printed last: it comes before the source operand's
        // extension words in memory.
        uint32_t mask = in.word();
        src();
        t.add(",");
        register_list(t, mask, false);
        break;
    }
    case K_MOVE_FROM_SR:
        mnemonic(t, name, nullptr, 2);
        t.add("sr,");
        dst();
        break;
    case K_MOVE_TO_CCR:
        mnemonic(t, name, nullptr, 2);
        src();
        t.add(",ccr");
        break;
    case K_MOVE_TO_SR:
        mnemonic(t, name, nullptr, 2);
        src();
        t.add(",sr");
        break;
    case K_MOVE_TO_USP:
        mnemonic(t, name, nullptr, 4);
        t.add("a%d,usp", ea_reg);
        break;
    case K_MOVE_FROM_USP:
        mnemonic(t, name, nullptr, 4);
        t.add("usp,a%d", ea_reg);
        break;
    case K_PEA: case K_JMP: case K_JSR:
        mnemonic(t, name, nullptr, 0);
        operand(t, in, d.src_mode, d.src_reg, 4);
        break;
    case K_LEA:
        mnemonic(t, name, nullptr, 0);
        operand(t, in, d.src_mode, d.src_reg, 4);
        t.add(",a%d", hi_reg);
        break;
    case K_CHK: case K_MULU: case K_MULS: case K_DIVU: case K_DIVS:
        mnemonic(t, name, nullptr, 2);
        src();
        t.add(",d%d", hi_reg);
        break;
    case K_SWAP:
        mnemonic(t, name, nullptr, 0);
        t.add("d%d", ea_reg);
        break;
    case K_EXT:
        mnemonic(t, name, nullptr, size);
        t.add("d%d", ea_reg);
        break;
    case K_NBCD: case K_TAS:
        mnemonic(t, name, nullptr, 0);
        dst();
        break;
    case K_NEGX: case K_CLR: case K_NEG: case K_NOT:
        mnemonic(t, name, nullptr, size);
        dst();
        break;
    case K_TST:
        mnemonic(t, name, nullptr, size);
        src();
        break;
    case K_TRAP:
        mnemonic(t, name, nullptr, 0);
        t.add("#%d", op & 15);
        break;
    case K_LINK:
        mnemonic(t, name, nullptr, 0);
        t.add("a%d,#", ea_reg);
        signed_hex(t, int16_t(in.word()));
        break;
    case K_UNLK:
        mnemonic(t, name, nullptr, 0);
        t.add("a%d", ea_reg);
        break;
    case K_STOP:
        mnemonic(t, name, nullptr, 0);
        t.add("#$%x", in.word());
        break;
    case K_ADDQ: case K_SUBQ:
        mnemonic(t, name, nullptr, size);
        // For the quick forms src_reg carries the value itself, not a register number.
        t.add("#%d,", d.src_reg);
        dst();
        break;
    case K_SCC:
        mnemonic(t, name, cond_names[d.src_reg], 0);
        dst();
        break;
    case K_DBCC: {
        // Condition 1 is never true, so the loop depends on the counter alone; it is written
        // "dbra" instead of "dbf".
        mnemonic(t, name, d.src_reg == 1 ? "ra" : cond_names[d.src_reg], 0);
        uint32_t base = in.pc;
        t.add("d%d,$%x", ea_reg, (base + uint32_t(int32_t(int16_t(in.word())))) & 0xFFFFFF);
        break;
    }
    case K_BRA: case K_BSR: case K_BCC: {
        const char* stem = d.kind == K_BCC ? "b" : name;
        const char* cond = d.kind == K_BCC ? cond_names[d.src_reg] : nullptr;
        text m;
        // A nonzero low opcode byte is the short displacement itself; zero means that a
        // displacement word follows.
        m.add("%s%s.%c", stem, cond ? cond : "", (op & 0xFF) ? 's' : 'w');
        t.add("%-*s", MNEMONIC_WIDTH, m.s);
        uint32_t base = in.pc;
        // Both forms count from the address after the opcode. $60FE at $1000 has displacement -2
        // from base $1002, so the target is $1000.
        uint32_t disp = (op & 0xFF) ? uint32_t(int32_t(int8_t(op))) : uint32_t(int32_t(int16_t(in.word())));
        t.add("$%x", (base + disp) & 0xFFFFFF);
        break;
    }
    case K_MOVEQ:
        mnemonic(t, name, nullptr, 0);
        t.add("#");
        // The immediate is the opcode's low byte, sign-extended: $70FF prints as "#-$1".
        signed_hex(t, int8_t(op));
        t.add(",d%d", hi_reg);
        break;
    case K_EXG: {
        mnemonic(t, name, nullptr, 0);
        // Five mode bits select the pair: $08 is Dx,Dy and $09 is Ax,Ay; otherwise it is Dx,Ay.
        int mode = (op >> 3) & 0x1F;
        t.add("%c%d,%c%d", mode == 0x09 ? 'a' : 'd', hi_reg, mode == 0x08 ? 'd' : 'a', ea_reg);
        break;
    }
    case K_ABCD: case K_SBCD:
        mnemonic(t, name, nullptr, 0);
        src();
        t.add(",");
        dst();
        break;
    case K_ASR: case K_ASL: case K_LSR: case K_LSL: case K_ROXR: case K_ROXL: case K_ROR: case K_ROL:
        mnemonic(t, name, nullptr, size);
        // The memory form has no count operand, so just the address is printed.
        if (d.dst_mode != EA_DREG) {
            dst();
        } else {
            if (d.src_mode == EA_DREG) t.add("d%d,", d.src_reg);
            else t.add("#%d,", d.src_reg);
            t.add("d%d", ea_reg);
        }
        break;
    default:  // two-operand forms: source, then destination
        mnemonic(t, name, nullptr, size);
        src();
        t.add(",");
        dst();
        break;
    }
    snprintf(buffer, DASM_BUFFER, "%s", t.s);
    // Derived from the words actually consumed, not from d.length.
    return unsigned(in.pc - pc);
}
