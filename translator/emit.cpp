// One 68000 instruction as C++ inside a routine. The routine holds D0-D7,
// A0-A7, the five flags and the two counters in locals (d0..a7, f, cycles,
// instructions) and stores them back at its exits; what each instruction does
// follows the interpreter kit's handlers exactly, so that native code and the
// kit agree bit for bit, the flags the manual calls undefined included.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "translator/translator_internal.h"

namespace {

// ---- text ----

void put(emit_context& cx, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Appends one formatted line, with the current indent before it and a newline after. Since fmt
// passes through printf, a percent sign meant for the generated code has to be doubled there,
// while text passed as an argument is copied untouched. One line has room for 511 characters, and
// vsnprintf cuts what goes beyond that.
void put(emit_context& cx, const char* fmt, ...)
{
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    cx.out += cx.indent;
    cx.out += line;
    cx.out += '\n';
}

std::string hex(uint32_t v)
{
    // Six digits cover a 24-bit address and larger values get eight, so 0x1234 becomes 0x001234.
    char s[16];
    snprintf(s, sizeof s, v > 0xFFFFFF ? "0x%08X" : "0x%06X", v);
    return s;
}

std::string num(long long v) { return std::to_string(v); }

// A data constant, as short as it reads best.
std::string data(uint32_t v)
{
    // 9 becomes 9 and 10 becomes 0xA. at_size parses either form back, because strtoul with base 0
    // takes both decimal and 0x text.
    char s[16];
    snprintf(s, sizeof s, v < 10 ? "%u" : "0x%X", v);
    return s;
}

// The mask as text for the generated code; mask_value gives the same mask as a number for folding
// at translation time. A size other than 1 or 2 counts as a long.
const char* mask_of(int size) { return size == 1 ? "0xFF" : size == 2 ? "0xFFFF" : "0xFFFFFFFF"; }
// The bits of a data register that a byte or word write leaves alone. There is no case for a long,
// so size 4 has to be handled before this is called, as set_dreg does.
const char* keep_mask(int size) { return size == 1 ? "0xFFFFFF00" : "0xFFFF0000"; }
int top_bit(int size) { return size * 8 - 1; }
uint32_t mask_value(int size) { return size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu; }
int size_bits(int size) { return size * 8; }

// e at the operand size, without masking it twice.
std::string at_size(const std::string& e, int size)
{
    // A long fills the whole 32-bit variable, so there is nothing to mask off.
    if (size == 4) return e;
    char* end = nullptr;
    // The text counts as a constant only if strtoul consumes all of it. 0x1FF at byte size folds
    // to 0xFF, while d3 or src stops at the first letter and gets a mask in the generated code.
    unsigned long constant = strtoul(e.c_str(), &end, 0);
    if (!e.empty() && *end == 0) return data(uint32_t(constant) & mask_value(size));
    // Text that opens with a parenthesis and ends in this very mask, such as (d1 & 0xFF), is
    // returned as it is. The test looks at characters only, so it relies on the first parenthesis
    // being the one that closes at the end.
    std::string tail = std::string(" & ") + mask_of(size) + ")";
    if (e.size() > tail.size() && e[0] == '(' && e.compare(e.size() - tail.size(), tail.size(), tail) == 0)
        return e;
    // e gets no parentheses of its own, so an operator binding looser than & stays outside the
    // mask. The text of op_scc becomes (holds ? 0xFF : 0 & 0xFF), which still yields 0xFF or 0.
    return "(" + e + " & " + mask_of(size) + ")";
}

// ---- registers and flags ----

std::string dreg(emit_context& cx, int n)
{
    // Building the name is what records the use: bits 0-7 stand for D0-D7 and bits 8-15 for A0-A7.
    // Generated text that mentions a register must therefore get its name from these functions and
    // not spell it out.
    cx.regs_used |= uint16_t(1u << n);
    return "d" + num(n);
}
std::string areg(emit_context& cx, int n)
{
    cx.regs_used |= uint16_t(1u << (8 + n));
    return "a" + num(n);
}
std::string dreg_w(emit_context& cx, int n)
{
    // A written register is marked as used too, through dreg. A byte or word write needs that,
    // since it keeps the register's upper bits.
    cx.regs_written |= uint16_t(1u << n);
    return dreg(cx, n);
}
std::string areg_w(emit_context& cx, int n)
{
    cx.regs_written |= uint16_t(1u << (8 + n));
    return areg(cx, n);
}
// Register n of the sixteen: D0-D7 then A0-A7.
std::string reg16(emit_context& cx, int i) { return i < 8 ? dreg(cx, i) : areg(cx, i - 8); }
std::string reg16_w(emit_context& cx, int i) { return i < 8 ? dreg_w(cx, i) : areg_w(cx, i - 8); }

// A data register's low byte or word replaced, or the whole register.
void set_dreg(emit_context& cx, int n, int size, const std::string& value)
{
    // A byte 0x12 written to a register holding 0xAABBCCDD gives (0xAABBCCDD & 0xFFFFFF00) | 0x12,
    // which is 0xAABBCC12.
    std::string r = dreg_w(cx, n);
    if (size == 4)
        put(cx, "%s = %s;", r.c_str(), value.c_str());
    else
        put(cx, "%s = (%s & %s) | %s;", r.c_str(), r.c_str(), keep_mask(size), at_size(value, size).c_str());
}

// which must be a single FLAG_ bit, and the order of names must follow those bits. A combination
// of bits would match no name and emit nothing, yet still be recorded as written.
void flag(emit_context& cx, uint8_t which, const std::string& value)
{
    static const char* const names[5] = {"x", "n", "z", "v", "c"};
    for (int i = 0; i < 5; i++)
        if (which == (1u << i)) put(cx, "f.%s = %s;", names[i], value.c_str());
    cx.flags_written |= which;
}

// The final & 1 drops whatever lies above the sign bit, so r need not be masked first. The text
// has no outer parentheses and is meant to stand alone on the right of an assignment.
std::string n_of(int size, const std::string& r) { return "(" + r + " >> " + num(top_bit(size)) + ") & 1"; }

void set_nz(emit_context& cx, int size, const std::string& r)
{
    // Only N and Z are touched, so V and C keep what the caller has emitted for them. Z goes
    // through at_size because r may carry bits above the operand size.
    put(cx, "f.n = %s; f.z = %s == 0;", n_of(size, r).c_str(), at_size(r, size).c_str());
    cx.flags_written |= FLAG_N | FLAG_Z;
}
// The flags of moves and logic: N and Z from the result, V and C cleared.
void set_logic(emit_context& cx, int size, const std::string& r)
{
    // X is left out of both the text and the record: moves and logic operations preserve it, and a
    // later ADDX or ROXL may still depend on it.
    put(cx, "f.n = %s; f.z = %s == 0; f.v = 0; f.c = 0;", n_of(size, r).c_str(), at_size(r, size).c_str());
    cx.flags_written |= FLAG_N | FLAG_Z | FLAG_V | FLAG_C;
}
// The same for a value known at translation time: constants, no tests.
void set_logic_const(emit_context& cx, int size, uint32_t value)
{
    // Masking comes first so that stray upper bits cannot hide a zero: 0x10000 at word size
    // becomes 0, giving N 0 and Z 1.
    value &= mask_value(size);
    put(cx, "f.n = %u; f.z = %u; f.v = 0; f.c = 0;", (value >> top_bit(size)) & 1, value == 0 ? 1u : 0u);
    cx.flags_written |= FLAG_N | FLAG_Z | FLAG_V | FLAG_C;
}

// The sixteen conditions of Bcc, DBcc and Scc, on the routine's flags.
std::string condition(int cc)
{
    // The index is the four-bit condition field of the opcode. The signed conditions compare flags
    // with each other, so every flag must hold exactly 0 or 1. The texts have no outer
    // parentheses, so a caller that embeds one in a larger expression has to add them.
    static const char* const text[16] = {
        "true", "false", "!f.c && !f.z", "f.c || f.z", "!f.c", "f.c", "!f.z", "f.z",
        "!f.v", "f.v", "!f.n", "f.n", "f.n == f.v", "f.n != f.v", "!f.z && f.n == f.v", "f.z || f.n != f.v"};
    return text[cc & 15];
}

// SR composed from the routine's flags and the parts only cpu_set_sr changes.
const char* composed_sr =
    "(uint32_t(cpu_state.t) << 15 | uint32_t(cpu_state.s) << 13 | uint32_t(cpu_state.irq_mask) << 8 | "
    "f.x << 4 | f.n << 3 | f.z << 2 | f.v << 1 | f.c)";

// ---- cycles and memory ----

void charge(emit_context& cx, int cycles)
{
    // The charge comes before the instruction's own work. The memory calls are passed cycles and
    // so see the time with this instruction included, and a goto out of the middle of the body
    // cannot skip it.
    put(cx, "cycles += %d; instructions += 1;", cycles);
}

const char* read_fn(emit_context& cx, int size)
{
    // Asking for the function's name also records that the routine needs it. The SUPPORT_ values
    // are bit positions in cx.support, not masks.
    cx.support |= 1u << (size == 1 ? SUPPORT_MEM_READ8 : size == 2 ? SUPPORT_MEM_READ16 : SUPPORT_MEM_READ32);
    return size == 1 ? "mem_read8" : size == 2 ? "mem_read16" : "mem_read32";
}
const char* write_fn(emit_context& cx, int size)
{
    cx.support |= 1u << (size == 1 ? SUPPORT_MEM_WRITE8 : size == 2 ? SUPPORT_MEM_WRITE16 : SUPPORT_MEM_WRITE32);
    return size == 1 ? "mem_write8" : size == 2 ? "mem_write16" : "mem_write32";
}

// Reads into a new temporary; returns its name.
std::string load(emit_context& cx, int size, const std::string& address, const char* name)
{
    // This declares a variable in the generated code, so name must not be in use yet within the
    // same instruction.
    put(cx, "uint32_t %s = %s(%s, cycles);", name, read_fn(cx, size), address.c_str());
    return name;
}
void store(emit_context& cx, int size, const std::string& address, const std::string& value)
{
    // The value is passed on as given; any narrowing to the operand size is up to the caller.
    put(cx, "%s(%s, %s, cycles);", write_fn(cx, size), address.c_str(), value.c_str());
}

// ---- operands ----

// The step of (An)+ and -(An): the operand size, but 2 for a byte on A7.
int step_of(int reg, int size) { return size == 1 && reg == 7 ? 2 : size; }

std::string index_term(emit_context& cx, uint16_t brief)
{
    // Bits 12-14 of the extension word number the index register, bit 15 selects an address
    // register and bit 11 a long index. A word index is sign-extended, so 0xFFFE in the low word
    // moves the address back by 2. For example 0x1000 means D1 as a word.
    int r = (brief >> 12) & 7;
    std::string x = (brief & 0x8000) ? areg(cx, r) : dreg(cx, r);
    return (brief & 0x800) ? x : "uint32_t(int16_t(" + x + "))";
}

std::string plus(const std::string& base, int32_t offset)
{
    if (offset == 0) return base;
    // Widening to 64 bits before negating keeps the lowest int32_t from overflowing. An offset of
    // -8 is written as a subtraction of 8.
    if (offset < 0) return base + " - " + num(-int64_t(offset));
    return base + " + " + num(offset);
}

// The address of a memory operand. (An)+ and -(An) write the stepped register
// back here, before the access; the address is captured in `name` unless it is
// a constant of the translation.
std::string address_of(emit_context& cx, const operand& o, const char* name)
{
    // Callers must use the returned text and not name: for absolute and d16(PC) operands nothing
    // is declared and a literal comes back.
    switch (o.mode) {
    // A plain register is copied too, because the instruction may change it before the address is
    // used. JSR (A7) pushes the return address first, yet must jump to what A7 held before.
    case EA_IND:
        put(cx, "uint32_t %s = %s;", name, areg(cx, o.reg).c_str());
        return name;
    case EA_POSTINC: {
        std::string a = areg_w(cx, o.reg);
        // The old register value is the address, so the copy comes before the step. A byte through
        // A7 steps by 2, which keeps the stack pointer even.
        put(cx, "uint32_t %s = %s;", name, a.c_str());
        put(cx, "%s += %d;", a.c_str(), step_of(o.reg, o.size));
        return name;
    }
    case EA_PREDEC: {
        std::string a = areg_w(cx, o.reg);
        // Here the step comes first: with A0 at 0x1000 a word operand leaves both A0 and the
        // captured address at 0xFFE.
        put(cx, "%s -= %d;", a.c_str(), step_of(o.reg, o.size));
        put(cx, "uint32_t %s = %s;", name, a.c_str());
        return name;
    }
    case EA_DISP:
        put(cx, "uint32_t %s = %s;", name, plus(areg(cx, o.reg), int32_t(o.value)).c_str());
        return name;
    case EA_INDEX: {
        // The displacement is the low byte of the extension word, taken as signed: 0xFC means -4.
        std::string base = plus(areg(cx, o.reg), int8_t(o.brief));
        put(cx, "uint32_t %s = %s + %s;", name, base.c_str(), index_term(cx, o.brief).c_str());
        return name;
    }
    case EA_PCINDEX:
        // Unlike the An form, no displacement byte is added here, because o.value is already the
        // complete base address.
        put(cx, "uint32_t %s = %s + %s;", name, hex(o.value).c_str(), index_term(cx, o.brief).c_str());
        return name;
    case EA_ABSW: case EA_ABSL: case EA_PCDISP:
        return hex(o.value);
    default:
        return "0";
    }
}

// A source operand's value, zero-extended at its size.
std::string read_operand(emit_context& cx, const operand& o, int size, const char* name)
{
    switch (o.mode) {
    case EA_DREG: {
        // The result is an expression on the live register, not a copy. Whatever uses it has to be
        // emitted before the register is written.
        std::string r = dreg(cx, o.reg);
        return size == 4 ? r : "(" + r + " & " + mask_of(size) + ")";
    }
    case EA_AREG: {
        // Captured: the instruction's own addressing may step this register.
        std::string r = areg(cx, o.reg);
        put(cx, "uint32_t %s = %s;", name, size == 4 ? r.c_str() : (r + " & " + mask_of(size)).c_str());
        return name;
    }
    case EA_IMM:
        // The immediate is cut to the operand size at translation time, so callers get a plain
        // constant that at_size and set_logic_const can fold further.
        return data(o.value & mask_value(size));
    default: {
        // The address temporary takes the name with _at added, so that source and destination
        // addresses such as src_at and dst_at can live side by side.
        std::string a = address_of(cx, o, (std::string(name) + "_at").c_str());
        return load(cx, size, a, name);
    }
    }
}

// A destination that is only written (MOVE, CLR, Scc, MOVE from SR): its
// address is formed, and a stepped register written back, just before the write.
void write_operand(emit_context& cx, const operand& o, int size, const std::string& value)
{
    if (o.mode == EA_DREG) {
        set_dreg(cx, o.reg, size, value);
    } else if (o.mode == EA_AREG) {
        put(cx, "%s = %s;", areg_w(cx, o.reg).c_str(), value.c_str());
    } else {
        // Forming the address this late matters when both operands step the same register. MOVE.W
        // (A0)+,(A0)+ with A0 at 0x1000 reads 0x1000, writes 0x1002 and leaves 0x1004.
        std::string a = address_of(cx, o, "dst_at");
        store(cx, size, a, value);
    }
}

// Read-modify-write destinations: the address is formed once, read, and the
// result written back to it.
struct rmw {
    std::string address;  // empty for a register
    // The old value as text: the live register expression, or the temporary dst for memory.
    std::string value;
};
rmw rmw_read(emit_context& cx, const operand& o, int size)
{
    if (o.mode == EA_DREG) {
        std::string r = dreg(cx, o.reg);
        return {"", size == 4 ? r : "(" + r + " & " + mask_of(size) + ")"};
    }
    std::string a = address_of(cx, o, "dst_at");
    return {a, load(cx, size, a, "dst")};
}
void rmw_write(emit_context& cx, const operand& o, int size, const rmw& m, const std::string& value)
{
    // Memory is written at the address rmw_read saved. Calling address_of again would step (An)+
    // or -(An) a second time and declare dst_at twice.
    if (o.mode == EA_DREG)
        set_dreg(cx, o.reg, size, value);
    else
        store(cx, size, m.address, value);
}

// ---- exits ----

// Leaves the routine with the next PC: the shared tail stores the locals.
void exit_to(emit_context& cx, const std::string& pc)
{
    // uses_leave records that the text jumps to the label leave. The PC is stored in next_pc
    // before the goto because pc may name a temporary that ends with this instruction's scope.
    cx.uses_leave = true;
    put(cx, "next_pc = %s;", pc.c_str());
    put(cx, "goto leave;");
}
void raise(emit_context& cx, int vector, uint32_t return_pc)
{
    // vector is the exception number and return_pc the address the exception is to save. Some
    // callers pass the instruction's own address and others the one after it.
    cx.uses_raise = true;
    put(cx, "vector = %d;", vector);
    put(cx, "next_pc = %s;", hex(return_pc).c_str());
    put(cx, "goto raise;");
}
void raise_in_braces(emit_context& cx, int vector, uint32_t return_pc, const char* condition_text)
{
    // When the condition fails, control goes on with the text after the closing brace. The
    // condition may do work of its own: op_divide passes the call that performs the division.
    cx.uses_raise = true;
    put(cx, "if (%s) {", condition_text);
    put(cx, "    vector = %d;", vector);
    put(cx, "    next_pc = %s;", hex(return_pc).c_str());
    put(cx, "    goto raise;");
    put(cx, "}");
}

// ---- arithmetic rules ----

enum alu_op { OP_ADD, OP_SUB, OP_CMP, OP_AND, OP_OR, OP_EOR };

std::string support_call(emit_context& cx, int kind8, int size, const char* name,
                         const std::string& a, const std::string& b)
{
    // kind8 is the number of the byte form, and the word and long forms must follow it directly:
    // size 2 adds 1 and size 4 adds 2. The emitted call takes the source first, then the
    // destination, then the flags, which the helper sets.
    cx.support |= 1u << (kind8 + (size == 1 ? 0 : size == 2 ? 1 : 2));
    return std::string(name) + num(size_bits(size)) + "(" + a + ", " + b + ", f)";
}

// The result of src OP dst at size, with the class's flags; empty for CMP.
std::string alu(emit_context& cx, alu_op op, int size, const std::string& s, const std::string& d)
{
    // ADD and SUB come back as the text of a call that has not been emitted yet. The flags change
    // where that text is evaluated, so the caller must place it exactly once. The logic operations
    // emit at once and return the temporary r.
    switch (op) {
    case OP_ADD:
        cx.flags_written |= FLAG_ALL;
        return support_call(cx, SUPPORT_ALU_ADD8, size, "alu_add", s, d);
    case OP_SUB:
        cx.flags_written |= FLAG_ALL;
        return support_call(cx, SUPPORT_ALU_SUB8, size, "alu_sub", s, d);
    case OP_CMP:
        // X is not listed, since a compare leaves it alone. With nothing to write back, the call
        // is emitted here as a statement.
        cx.flags_written |= FLAG_N | FLAG_Z | FLAG_V | FLAG_C;
        put(cx, "%s;", support_call(cx, SUPPORT_ALU_CMP8, size, "alu_cmp", s, d).c_str());
        return "";
    default: {
        const char* sym = op == OP_AND ? "&" : op == OP_OR ? "|" : "^";
        put(cx, "uint32_t r = (%s %s %s) & %s;", s.c_str(), sym, d.c_str(), mask_of(size));
        set_logic(cx, size, "r");
        return "r";
    }
    }
}

// ADD, SUB, CMP, AND, OR, EOR into a destination that is read, changed and
// written back (or only compared).
void modify(emit_context& cx, alu_op op, const operand& dst, int size, const std::string& s)
{
    // s was read by the caller, so any step of the source register is already emitted when the
    // destination address is formed here.
    rmw m = rmw_read(cx, dst, size);
    std::string r = alu(cx, op, size, s, m.value);
    if (op == OP_CMP)
        return;
    if (op == OP_ADD || op == OP_SUB) {
        // Storing the call's result in r fixes the one place where it runs. The logic operations
        // have already declared their own r, hence the test on op.
        put(cx, "uint32_t r = %s;", r.c_str());
        r = "r";
    }
    rmw_write(cx, dst, size, m, r);
}

// ---- instruction classes ----

void op_move(emit_context& cx, const instruction& in, const operand& src, const operand& dst)
{
    int size = in.d.size;
    std::string v = read_operand(cx, src, size, "src");
    if (src.mode == EA_IMM)
        set_logic_const(cx, size, src.value);
    else
        set_logic(cx, size, v);
    if (size == 4 && dst.mode == EA_PREDEC) {
        // A long through a pre-decremented destination goes out low word first.
        std::string a = areg_w(cx, dst.reg);
        put(cx, "%s -= 4;", a.c_str());
        // A0 at 0x1004 and the value 0x11223344 give 0x3344 at 0x1002 and then 0x1122 at 0x1000.
        // The register is stepped once by 4, and the order of the two writes can matter to a
        // device behind the address.
        store(cx, 2, a + " + 2", "(" + v + ") & 0xFFFF");
        store(cx, 2, a, "(" + v + ") >> 16");
        return;
    }
    write_operand(cx, dst, size, v);
}

void op_movem(emit_context& cx, const instruction& in, const operand& src, const operand& dst)
{
    int size = in.d.size;
    uint16_t list = in.words[1];
    if (in.d.kind == K_MOVEM_R2M) {
        if (dst.mode == EA_PREDEC) {
            // Highest register first at descending addresses; An is written once
            // at the end, so a listed An stores its value from before.
            std::string an = areg(cx, dst.reg);
            // address_of is not used for this mode, because it would step An by one operand rather
            // than by the whole list.
            put(cx, "uint32_t base = %s;", an.c_str());
            int32_t offset = 0;
            for (int i = 15; i >= 0; i--) {
                // In the pre-decrement form the register mask is mirrored: bit 0 is A7 and bit 15
                // is D0. With longs, the mask 0x8001 stores A7 at base - 4 and then D0 at base -
                // 8.
                if (!(list >> (15 - i) & 1)) continue;
                offset -= size;
                std::string r = reg16(cx, i);
                if (size == 4) {
                    // Within each long the low word goes out first, as in op_move, so the
                    // addresses descend over the whole transfer.
                    store(cx, 2, plus("base", offset + 2), r + " & 0xFFFF");
                    store(cx, 2, plus("base", offset), r + " >> 16");
                } else {
                    store(cx, 2, plus("base", offset), r + " & 0xFFFF");
                }
            }
            // offset is now minus the number of bytes stored. An empty list leaves it 0, and An
            // gets its old value back.
            put(cx, "%s = %s;", areg_w(cx, dst.reg).c_str(), plus("base", offset).c_str());
        } else {
            std::string a = address_of(cx, dst, "base");
            int32_t offset = 0;
            for (int i = 0; i < 16; i++) {
                // In the other modes bit 0 of the mask is D0 and the addresses ascend.
                if (!(list >> i & 1)) continue;
                store(cx, size, plus(a, offset), size == 4 ? reg16(cx, i) : reg16(cx, i) + " & 0xFFFF");
                offset += size;
            }
        }
        return;
    }
    std::string a;
    if (src.mode == EA_POSTINC) {
        // The start is copied because An may itself be in the list. Loading it would otherwise
        // move the addresses of the registers that follow. As with -(An), address_of would step by
        // a single operand only.
        put(cx, "uint32_t base = %s;", areg(cx, src.reg).c_str());
        a = "base";
    } else {
        a = address_of(cx, src, "base");
    }
    int32_t offset = 0;
    for (int i = 0; i < 16; i++) {
        if (!(list >> i & 1)) continue;
        std::string value = std::string(read_fn(cx, size)) + "(" + plus(a, offset) + ", cycles)";
        // A word load fills the whole register with its sign extension, data registers included:
        // 0x8000 becomes 0xFFFF8000. No flag changes.
        if (size == 2) value = "uint32_t(int16_t(" + value + "))";
        put(cx, "%s = %s;", reg16_w(cx, i).c_str(), value.c_str());
        offset += size;
    }
    // The final An overrides a loaded An.
    if (src.mode == EA_POSTINC)
        put(cx, "%s = %s;", areg_w(cx, src.reg).c_str(), plus("base", offset).c_str());
}

void op_movep(emit_context& cx, const instruction& in, const operand& src, const operand& dst)
{
    int size = in.d.size;
    if (in.d.kind == K_MOVEP_M2R) {
        std::string a = address_of(cx, src, "at");
        // The bytes come from every second address, most significant first. A long at 0x1000 is
        // put together from 0x1000, 0x1002, 0x1004 and 0x1006, and a word from the first two.
        put(cx, "uint32_t v = 0;");
        for (int i = 0; i < size; i++)
            put(cx, "v = v << 8 | %s(%s, cycles);", read_fn(cx, 1), plus(a, 2 * i).c_str());
        set_dreg(cx, dst.reg, size, "v");
    } else {
        std::string a = address_of(cx, dst, "at");
        std::string v = dreg(cx, src.reg);
        // The shift runs from the highest byte down: 24, 16, 8 and 0 for a long, 8 and 0 for a
        // word.
        for (int i = 0; i < size; i++)
            store(cx, 1, plus(a, 2 * i), "(" + v + " >> " + num(8 * (size - 1 - i)) + ") & 0xFF");
    }
}

void op_unary(emit_context& cx, const instruction& in, const operand& dst)
{
    int size = in.d.size;
    // For a data register the value is live text, so all flags are derived before rmw_write
    // changes the register at the end.
    rmw m = rmw_read(cx, dst, size);
    std::string v = m.value, msb = num(top_bit(size));
    switch (in.d.kind) {
    case K_NOT:
        put(cx, "uint32_t r = ~%s & %s;", v.c_str(), mask_of(size));
        set_logic(cx, size, "r");
        break;
    case K_NEG:
        put(cx, "uint32_t r = (0 - %s) & %s;", v.c_str(), mask_of(size));
        // Subtracting from zero borrows unless the operand is zero. C is copied from X in the next
        // line and therefore has to follow it.
        flag(cx, FLAG_X, v + " != 0");
        flag(cx, FLAG_C, "f.x");
        // V is set only when operand and result are both negative, which happens for the most
        // negative value: byte 0x80 negates to 0x80, while 0x01 gives 0xFF and leaves V clear.
        flag(cx, FLAG_V, "((" + v + " & r) >> " + msb + ") & 1");
        set_nz(cx, size, "r");
        break;
    default:  // NEGX: X joins in; Z is only ever cleared
        // r must be computed before the next line overwrites X, because it needs the incoming one.
        put(cx, "uint32_t r = (0 - %s - f.x) & %s;", v.c_str(), mask_of(size));
        flag(cx, FLAG_X, "(" + v + " != 0) || f.x");
        flag(cx, FLAG_C, "f.x");
        flag(cx, FLAG_V, "((" + v + " & r) >> " + msb + ") & 1");
        flag(cx, FLAG_N, "(r >> " + msb + ") & 1");
        put(cx, "if (r) f.z = 0;");
        cx.flags_written |= FLAG_Z;
        break;
    }
    rmw_write(cx, dst, size, m, "r");
}

// ADDX and SUBX: X joins in; Z is only ever cleared.
void op_addx(emit_context& cx, const instruction& in, const operand& src, const operand& dst)
{
    int size = in.d.size;
    bool sub = in.d.kind == K_SUBX;
    std::string s, d, address;
    if (src.mode == EA_PREDEC) {
        // Source first: step Ay and read, then step Ax and read, then write.
        s = read_operand(cx, src, size, "src");
        // If both operands name the same register, the order decides the addresses. From 0x1004 a
        // word form takes its source at 0x1002 and its destination at 0x1000, and the result goes
        // back to 0x1000.
        address = address_of(cx, dst, "dst_at");
        d = load(cx, size, address, "dst");
    } else {
        s = read_operand(cx, src, size, "src");
        d = read_operand(cx, dst, size, "dst");
    }
    std::string msb = num(top_bit(size));
    if (sub) {
        // The result uses the incoming X, so it has to be emitted before the line that replaces X.
        put(cx, "uint32_t r = (%s - %s - f.x) & %s;", d.c_str(), s.c_str(), mask_of(size));
        // The sum is formed in 64 bits because a source of 0xFFFFFFFF plus X would wrap to 0 in 32
        // bits and lose the borrow.
        flag(cx, FLAG_X, "uint64_t(" + s + ") + f.x > " + d);
        flag(cx, FLAG_C, "f.x");
        // Overflow needs operands of different sign and a result whose sign differs from the
        // destination's. Byte 0x80 minus 0x01 gives 0x7F: 0x81 & 0xFF has bit 7 set, so V is 1.
        flag(cx, FLAG_V, "(((" + s + " ^ " + d + ") & (" + d + " ^ r)) >> " + msb + ") & 1");
    } else {
        // The 64-bit sum keeps the carry in the bit just above the operand: bytes 0xFF and 0x01
        // give 0x100, so r is 0 and X is 1.
        put(cx, "uint64_t wide = uint64_t(%s) + %s + f.x;", d.c_str(), s.c_str());
        put(cx, "uint32_t r = uint32_t(wide) & %s;", mask_of(size));
        flag(cx, FLAG_X, "uint32_t(wide >> " + num(size_bits(size)) + ") & 1");
        flag(cx, FLAG_C, "f.x");
        flag(cx, FLAG_V, "(((" + s + " ^ r) & (" + d + " ^ r)) >> " + msb + ") & 1");
    }
    flag(cx, FLAG_N, "(r >> " + msb + ") & 1");
    // Leaving Z alone on a zero result lets a chain of these over a long number end with Z set
    // only if every part was zero, provided Z was set at the start.
    put(cx, "if (r) f.z = 0;");
    cx.flags_written |= FLAG_Z;
    if (src.mode == EA_PREDEC)
        store(cx, size, address, "r");
    else
        set_dreg(cx, dst.reg, size, "r");
}

// ABCD, SBCD and NBCD with the kit's rules for the flags the chip leaves undefined.
void bcd_rule(emit_context& cx, bool subtract, const std::string& s, const std::string& d)
{
    if (!subtract) {
        put(cx, "uint32_t low = (%s & 0x0F) + (%s & 0x0F) + f.x;", s.c_str(), d.c_str());
        // A low digit sum above 9 is carried by adding 6: 0x19 and 0x28 have the digit sum 17, and
        // 0x41 + 6 gives 0x47. X has to be read here, before the flag line replaces it.
        put(cx, "uint32_t r = %s + %s + f.x + (low > 9 ? 6 : 0);", s.c_str(), d.c_str());
        flag(cx, FLAG_X, "r > 0x99");
        flag(cx, FLAG_C, "f.x");
        // The high digit is corrected here: 0x75 and 0x50 add to 0xC5, which is above 0x99, so the
        // carry is set and 0x25 remains.
        put(cx, "if (f.c) r -= 0xA0;");
        flag(cx, FLAG_V, "((~low & r) >> 7) & 1");
    } else {
        // The uncorrected difference is kept apart because V compares it with the corrected one.
        // For 0x42 minus 0x15 it is 0x2D; the low digit borrowed, so r becomes 0x27.
        put(cx, "uint32_t binary = (%s - %s - f.x) & 0x1FF;", d.c_str(), s.c_str());
        put(cx, "uint32_t r = binary;");
        put(cx, "if ((%s & 0x0F) < (%s & 0x0F) + f.x) r -= 6;", d.c_str(), s.c_str());
        // The borrow is taken from the operands and the incoming X, so it must precede the new X.
        // For 0x10 minus 0x20 the binary value 0x1F0 becomes 0x190, whose low byte is 0x90, with X
        // set.
        put(cx, "uint32_t borrow = %s < %s + f.x;", d.c_str(), s.c_str());
        put(cx, "if (borrow) r -= 0x60;");
        put(cx, "r &= 0x1FF;");
        // The second test catches the low digit correction alone going below zero, as with the
        // non-decimal digit in 0x10 minus 0x0F: 1 less 6 leaves 0x1FB.
        flag(cx, FLAG_X, "borrow || r > 0xFF");
        flag(cx, FLAG_C, "f.x");
        flag(cx, FLAG_V, "((binary & ~r) >> 7) & 1");
    }
    flag(cx, FLAG_N, "(r >> 7) & 1");
    // r may have a ninth bit here, so only its low byte decides about Z. As in ADDX, a zero result
    // leaves Z unchanged.
    put(cx, "if (r & 0xFF) f.z = 0;");
    cx.flags_written |= FLAG_Z;
}

void op_bcd(emit_context& cx, const instruction& in, const operand& src, const operand& dst)
{
    bool sub = in.d.kind != K_ABCD;
    if (in.d.kind == K_NBCD) {
        rmw m = rmw_read(cx, dst, 1);
        // NBCD is the subtraction with 0 as the destination: 0x25 gives 0x75 with X set.
        bcd_rule(cx, true, m.value, "0");
        rmw_write(cx, dst, 1, m, "r");
        return;
    }
    if (src.mode == EA_PREDEC) {
        // The source is stepped and read before the destination, as in op_addx, so that two
        // operands on one register take successive bytes.
        std::string s = read_operand(cx, src, 1, "src");
        std::string a = address_of(cx, dst, "dst_at");
        std::string d = load(cx, 1, a, "dst");
        bcd_rule(cx, sub, s, d);
        store(cx, 1, a, "r & 0xFF");
    } else {
        // Both operands are data registers here, and reading those emits nothing. The order in
        // which C++ evaluates the two arguments therefore cannot change the generated text.
        bcd_rule(cx, sub, read_operand(cx, src, 1, "src"), read_operand(cx, dst, 1, "dst"));
        set_dreg(cx, dst.reg, 1, "r");
    }
}

// ---- shifts and rotates ----

enum shift_type { SH_ASL, SH_ASR, SH_LSL, SH_LSR, SH_ROXL, SH_ROXR, SH_ROL, SH_ROR };

shift_type shift_of(int kind)
{
    switch (kind) {
    case K_ASL: return SH_ASL;
    case K_ASR: return SH_ASR;
    case K_LSL: return SH_LSL;
    case K_LSR: return SH_LSR;
    case K_ROXL: return SH_ROXL;
    case K_ROXR: return SH_ROXR;
    case K_ROL: return SH_ROL;
    default: return SH_ROR;
    }
}

// The support function that carries a shift, or -1 where it is written out.
int shift_support(shift_type t, int size)
{
    // Byte shifts, all rotates and the long ASL have no helper and return -1, which makes
    // shift_rule write the operation out.
    if (size == 2) {
        switch (t) {
        case SH_LSL: return SUPPORT_ALU_LSL16;
        case SH_LSR: return SUPPORT_ALU_LSR16;
        case SH_ASR: return SUPPORT_ALU_ASR16;
        case SH_ASL: return SUPPORT_ALU_ASL16;
        default: return -1;
        }
    }
    if (size == 4) {
        switch (t) {
        case SH_LSL: return SUPPORT_ALU_LSL32;
        case SH_LSR: return SUPPORT_ALU_LSR32;
        case SH_ASR: return SUPPORT_ALU_ASR32;
        default: return -1;
        }
    }
    return -1;
}

// v shifted by n (0-63) at size with the kit's edge rules; the result in r.
void shift_rule(emit_context& cx, shift_type t, int size, const std::string& v, const std::string& n)
{
    int kind = shift_support(t, size);
    if (kind >= 0) {
        // The table is indexed by the distance from SUPPORT_ALU_LSL16, so its order has to match
        // the order of those enum values without gaps.
        static const char* const names[] = {"alu_lsl16", "alu_lsr16", "alu_asr16", "alu_asl16",
                                            "alu_lsl32", "alu_lsr32", "alu_asr32"};
        cx.support |= 1u << kind;
        cx.flags_written |= FLAG_ALL;
        put(cx, "uint32_t r = %s(%s, %s, f);", names[kind - SUPPORT_ALU_LSL16], v.c_str(), n.c_str());
        return;
    }
    int bits = size_bits(size), msb = top_bit(size);
    const char* mask = mask_of(size);
    // The operand and the count are copied first, as both may be live text. r starts out as the
    // value, which is why a count of zero needs no assignment below.
    put(cx, "uint32_t value = %s & %s, count = %s, r = value;", v.c_str(), mask, n.c_str());
    put(cx, "f.v = 0;");
    cx.flags_written |= FLAG_V;
    switch (t) {
    case SH_ASL:
        // A zero count clears C but leaves X as it was, in every shift written out here except
        // ROXL and ROXR.
        put(cx, "if (count == 0) {");
        put(cx, "    f.c = 0;");
        put(cx, "} else if (count < %d) {", bits);
        put(cx, "    r = (value << count) & %s;", mask);
        put(cx, "    f.x = f.c = (value >> (%d - count)) & 1;", bits);
        // top covers the sign bit and each bit that moves through it, count + 1 bits in all. V is
        // set if they are not all alike: for a byte 0x40 shifted by 1, top is 0xC0 and t is 0x40,
        // so the sign changed.
        put(cx, "    uint32_t top = (%s << (%d - count)) & %s, t = value & top;", mask, bits - 1, mask);
        put(cx, "    f.v = t != 0 && t != top;");
        put(cx, "} else {");
        put(cx, "    r = 0;");
        // At a count equal to the width, the last bit out is bit 0; beyond that only zeros leave.
        // The separate branch also avoids shifting a 32-bit value by 32 or more, which C++ leaves
        // undefined.
        put(cx, "    f.x = f.c = count == %d ? (value & 1) : 0;", bits);
        put(cx, "    f.v = value != 0;");
        put(cx, "}");
        break;
    case SH_ASR:
        put(cx, "if (count == 0) {");
        put(cx, "    f.c = 0;");
        put(cx, "} else if (count < %d) {", bits);
        // The cast to the signed type of the operand size makes the sign bit fill from the left:
        // byte 0x80 shifted by 1 gives 0xC0.
        put(cx, "    r = uint32_t(int32_t(%s) >> count) & %s;",
            size == 1 ? "int8_t(value)" : size == 2 ? "int16_t(value)" : "value", mask);
        put(cx, "    f.x = f.c = (value >> (count - 1)) & 1;");
        put(cx, "} else {");
        // Once every bit has been shifted out, copies of the sign remain, so C, X and the whole
        // result follow the sign bit.
        put(cx, "    f.x = f.c = (value >> %d) & 1;", msb);
        put(cx, "    r = f.c ? %s : 0;", mask);
        put(cx, "}");
        break;
    case SH_LSL:
        put(cx, "if (count == 0) {");
        put(cx, "    f.c = 0;");
        // The full width is allowed in this branch because the shift is done in 64 bits. A long
        // shifted by 32 gives 0, with bit 0 in C and X.
        put(cx, "} else if (count <= %d) {", bits);
        put(cx, "    r = uint32_t((uint64_t(value) << count) & %s);", mask);
        put(cx, "    f.x = f.c = (value >> (%d - count)) & 1;", bits);
        put(cx, "} else {");
        put(cx, "    r = 0;");
        put(cx, "    f.x = f.c = 0;");
        put(cx, "}");
        break;
    case SH_LSR:
        put(cx, "if (count == 0) {");
        put(cx, "    f.c = 0;");
        put(cx, "} else if (count <= %d) {", bits);
        put(cx, "    r = uint32_t(uint64_t(value) >> count);");
        // The last bit to leave on the right is bit count - 1; for a count equal to the width that
        // is the sign bit.
        put(cx, "    f.x = f.c = (value >> (count - 1)) & 1;");
        put(cx, "} else {");
        put(cx, "    r = 0;");
        put(cx, "    f.x = f.c = 0;");
        put(cx, "}");
        break;
    case SH_ROL:
    case SH_ROR:
        put(cx, "if (count == 0) {");
        put(cx, "    f.c = 0;");
        put(cx, "} else {");
        // A count that is a multiple of the width leaves the value as it is but still sets C from
        // it. Testing m avoids a shift by the full width, undefined for a long. X takes no part in
        // these rotates.
        put(cx, "    uint32_t m = count %% %d;", bits);
        if (t == SH_ROL) {
            put(cx, "    if (m) r = ((value << m) | (value >> (%d - m))) & %s;", bits, mask);
            put(cx, "    f.c = r & 1;");
        } else {
            put(cx, "    if (m) r = ((value >> m) | (value << (%d - m))) & %s;", bits, mask);
            put(cx, "    f.c = (r >> %d) & 1;", msb);
        }
        put(cx, "}");
        break;
    default:  // ROXL, ROXR: through X over bits + 1 positions
        put(cx, "uint32_t m = count %% %d;", bits + 1);
        put(cx, "if (m) {");
        // X sits just above the value, which makes a ring of bits + 1 positions. Byte 0x80 with X
        // set is 0x180; ROXL by 1 turns it into 0x101, so r is 0x01 and X stays 1.
        put(cx, "    uint64_t wide = uint64_t(f.x) << %d | value, all = (uint64_t(1) << %d) - 1;", bits, bits + 1);
        if (t == SH_ROXL)
            put(cx, "    wide = ((wide << m) | (wide >> (%d - m))) & all;", bits + 1);
        else
            put(cx, "    wide = ((wide >> m) | (wide << (%d - m))) & all;", bits + 1);
        put(cx, "    r = uint32_t(wide) & %s;", mask);
        put(cx, "    f.x = uint32_t(wide >> %d) & 1;", bits);
        put(cx, "}");
        // This stands outside the test of m, so C takes the value of X even when nothing was
        // rotated.
        put(cx, "f.c = f.x;");
        break;
    }
    cx.flags_written |= FLAG_C;
    if (t != SH_ROL && t != SH_ROR) cx.flags_written |= FLAG_X;
    set_nz(cx, size, "r");
}

void op_shift(emit_context& cx, const instruction& in, const operand& src, const operand& dst)
{
    shift_type t = shift_of(in.d.kind);
    int size = in.d.size;
    if (dst.mode != EA_DREG) {  // one position on a memory word
        // The address is formed once and serves both the read and the write, so a stepping operand
        // moves only once.
        std::string a = address_of(cx, dst, "dst_at");
        std::string v = load(cx, 2, a, "dst");
        shift_rule(cx, t, 2, v, "1");
        store(cx, 2, a, "r");
        return;
    }
    std::string count;
    if (src.mode == EA_DREG) {
        // A register count costs 2 cycles a position, known only now.
        put(cx, "uint32_t n = %s & 63;", dreg(cx, src.reg).c_str());
        // This comes on top of the base cost that emit_instruction has already charged. n is a
        // copy because the count register may be the one being shifted.
        put(cx, "cycles += 2 * n;");
        count = "n";
    } else {
        // src_reg is used as the count as it stands; no encoded 0 is turned into 8 here.
        count = num(in.d.src_reg);
    }
    shift_rule(cx, t, size, dreg(cx, dst.reg), count);
    set_dreg(cx, dst.reg, size, "r");
}

void op_bit(emit_context& cx, const instruction& in, const operand& src, const operand& dst)
{
    int kind = in.d.kind;
    bool dynamic = src.mode == EA_DREG;
    std::string number = dynamic ? dreg(cx, src.reg) : data(src.value);
    const char* apply = kind == K_BCHG ? "^" : kind == K_BCLR ? "& ~" : "|";
    if (dst.mode == EA_DREG) {
        std::string r = dreg(cx, dst.reg);
        if (in.d.extra == EXTRA_BIT_HIGH) {
            // Bit numbers 16-31 of a register cost 2 more.
            if (dynamic) put(cx, "if (%s & 16) cycles += 2;", number.c_str());
            else if (src.value & 16) put(cx, "cycles += 2;");
        }
        // A register operand is a long, so the bit number wraps at 32. In memory it is a byte and
        // the number wraps at 8: bit 11 there means bit 3, mask 0x8.
        std::string mask = dynamic ? "(1u << (" + number + " & 31))" : data(1u << (src.value & 31));
        // Z reports the bit as it was, so it must be emitted before the bit is changed.
        flag(cx, FLAG_Z, "(" + r + " & " + mask + ") == 0");
        if (kind != K_BTST)
            put(cx, "%s = %s %s %s;", dreg_w(cx, dst.reg).c_str(), r.c_str(), apply, mask.c_str());
        return;
    }
    if (dst.mode == EA_IMM) {  // BTST Dn,#data
        flag(cx, FLAG_Z, "((" + data(dst.value) + " >> (" + number + " & 7)) & 1) == 0");
        return;
    }
    std::string mask = dynamic ? "(1u << (" + number + " & 7))" : data(1u << (src.value & 7));
    std::string a = address_of(cx, dst, "dst_at");
    std::string v = load(cx, 1, a, "dst");
    flag(cx, FLAG_Z, "(" + v + " & " + mask + ") == 0");
    if (kind != K_BTST)
        store(cx, 1, a, "(" + v + " " + apply + " " + mask + ") & 0xFF");
}

// ---- multiply, divide, CHK ----

void op_multiply(emit_context& cx, const instruction& in, const operand& src, const operand& dst)
{
    std::string s = read_operand(cx, src, 2, "src");
    std::string d = dreg_w(cx, dst.reg);
    if (in.d.kind == K_MULU)
        put(cx, "uint32_t r = (%s & 0xFFFF) * %s;", d.c_str(), s.c_str());
    else
        put(cx, "uint32_t r = uint32_t(int32_t(int16_t(%s)) * int32_t(int16_t(%s)));", d.c_str(), s.c_str());
    put(cx, "%s = r;", d.c_str());
    set_logic(cx, 4, "r");
}

void op_divide(emit_context& cx, const instruction& in, const operand& src, const operand& dst)
{
    std::string s = read_operand(cx, src, 2, "src");
    std::string d = dreg_w(cx, dst.reg);
    if (in.d.kind == K_DIVU) {
        cx.support |= 1u << SUPPORT_ALU_DIVU16;
        cx.flags_written |= FLAG_N | FLAG_Z | FLAG_V | FLAG_C;
        // A divisor known to be nonzero cannot raise, so the result of the call is not tested and
        // no exit is emitted.
        if (src.mode == EA_IMM && (src.value & 0xFFFF) != 0) {
            put(cx, "alu_divu16(%s, %s, f);", s.c_str(), d.c_str());
            return;
        }
        // The helper divides and sets the flags within the condition; a false result is taken as
        // division by zero, which is vector 5.
        std::string test = "!alu_divu16(" + s + ", " + d + ", f)";
        raise_in_braces(cx, 5, in.pc + uint32_t(in.length), test.c_str());
        return;
    }
    put(cx, "int32_t divisor = int16_t(%s);", s.c_str());
    raise_in_braces(cx, 5, in.pc + uint32_t(in.length), "divisor == 0");
    put(cx, "int32_t dividend = int32_t(%s);", d.c_str());
    // This quotient does not fit in an int32_t, and C++ leaves such a division undefined, so the
    // case is settled before the division is reached.
    put(cx, "if (dividend == INT32_MIN && divisor == -1) {");
    put(cx, "    %s = 0;", d.c_str());
    put(cx, "    f.n = 0; f.z = 1; f.v = 0; f.c = 0;");
    put(cx, "} else {");
    put(cx, "    int32_t q = dividend / divisor, rem = dividend %% divisor;");
    // The quotient must fit in a signed word. Otherwise the register keeps its old value.
    put(cx, "    if (q < -32768 || q > 32767) {");
    put(cx, "        f.v = 1;  // overflow: only V changes");
    put(cx, "    } else {");
    // The remainder goes in the high word and has the dividend's sign: -7 divided by 2 gives
    // quotient -3 and remainder -1, stored as 0xFFFFFFFD.
    put(cx, "        %s = (uint32_t(rem) & 0xFFFF) << 16 | (uint32_t(q) & 0xFFFF);", d.c_str());
    put(cx, "        f.n = (uint32_t(q) >> 15) & 1; f.z = (q & 0xFFFF) == 0; f.v = 0; f.c = 0;");
    put(cx, "    }");
    put(cx, "}");
    cx.flags_written |= FLAG_N | FLAG_Z | FLAG_V | FLAG_C;
}

void op_chk(emit_context& cx, const instruction& in, const operand& src, const operand& dst)
{
    std::string s = read_operand(cx, src, 2, "src");
    put(cx, "int32_t bound = int16_t(%s), value = int16_t(%s);", s.c_str(), dreg(cx, dst.reg).c_str());
    flag(cx, FLAG_Z, "value == 0");
    flag(cx, FLAG_V, "0");
    flag(cx, FLAG_C, "0");
    // N is assigned only inside the branch emitted below, so its bit has to be recorded here by
    // hand.
    cx.flags_written |= FLAG_N;
    cx.uses_raise = true;
    // A value equal to the bound passes. On a trap, N tells the two causes apart: 1 for a negative
    // value, 0 for one above the bound.
    put(cx, "if (value < 0 || value > bound) {");
    put(cx, "    f.n = value < 0;");
    put(cx, "    vector = 6;");
    put(cx, "    next_pc = %s;", hex(in.pc + uint32_t(in.length)).c_str());
    put(cx, "    goto raise;");
    put(cx, "}");
}

// ---- status register ----

void set_ccr_from(emit_context& cx, const std::string& v)
{
    // v is repeated in all five lines and shifted without parentheses, so it should be the name of
    // a temporary. X is bit 4 and C bit 0, an order that differs from the FLAG_ bits.
    flag(cx, FLAG_X, "(" + v + " >> 4) & 1");
    flag(cx, FLAG_N, "(" + v + " >> 3) & 1");
    flag(cx, FLAG_Z, "(" + v + " >> 2) & 1");
    flag(cx, FLAG_V, "(" + v + " >> 1) & 1");
    flag(cx, FLAG_C, v + " & 1");
}

// Ends the block through cpu_set_sr; the engine re-enters at the next instruction.
void write_sr(emit_context& cx, const std::string& value)
{
    // cx.next_pc must already be set for this instruction, which emit_instruction does first.
    cx.uses_set_sr = true;
    put(cx, "new_sr = %s;", value.c_str());
    put(cx, "next_pc = %s;", hex(cx.next_pc).c_str());
    put(cx, "goto set_sr;");
}

// ---- control flow ----

// The return address is pushed high word first at the new A7.
void push_long(emit_context& cx, const std::string& value)
{
    std::string sp = areg_w(cx, 7);
    // A7 moves before value is evaluated, so value must not read A7 itself. PEA and JSR pass a
    // captured address or a literal.
    put(cx, "%s -= 4;", sp.c_str());
    store(cx, 4, sp, value);
}

void branch(emit_context& cx, const instruction& in, uint32_t target, int taken_cycles)
{
    // Every loop inside a routine needs a branch that goes back or to itself. Testing the cycle
    // target on those is enough to stop a loop from running past its time; it resumes at the
    // branch target. Forward branches do without the test.
    bool back = target <= in.pc && routine_translates(cx, target);
    put(cx, "cycles += %d;", taken_cycles);
    if (back) {
        cx.uses_leave = true;
        put(cx, "if (cycles >= cpu_state.target_cycle) { next_pc = %s; goto leave; }", hex(target).c_str());
    }
    emit_goto(cx, target);
}

void op_bcc(emit_context& cx, const instruction& in)
{
    uint32_t target = 0;
    branch_target(in, &target);
    int cc = (in.words[0] >> 8) & 15;
    // A zero low byte in the opcode means the displacement is in the next word. 0x6700 is
    // condition 7 in the word form.
    bool word = !(in.words[0] & 0xFF);
    put(cx, "instructions += 1;");
    if (in.d.kind == K_BRA) {
        branch(cx, in, target, in.d.cycles);
        return;
    }
    // The taken path leaves through a goto inside these braces, so the smaller or larger not-taken
    // cost after them is never added to it.
    put(cx, "if (%s) {", condition(cc).c_str());
    cx.indent += "    ";
    branch(cx, in, target, in.d.cycles);
    cx.indent.resize(cx.indent.size() - 4);
    put(cx, "}");
    put(cx, "cycles += %d;", word ? 12 : 8);
}

void op_dbcc(emit_context& cx, const instruction& in)
{
    uint32_t target = 0;
    branch_target(in, &target);
    int cc = (in.words[0] >> 8) & 15;
    std::string d = dreg_w(cx, in.d.dst_reg);
    put(cx, "instructions += 1;");
    // The counter is neither changed nor tested in this case.
    if (cc == 0) {  // DBT: the condition always holds
        put(cx, "cycles += 12;");
        return;
    }
    // DBF (DBRA) only counts; the others count while their condition fails.
    std::string inner = cc == 1 ? "" : "    ";
    if (cc != 1) {
        put(cx, "if (%s) {", condition(cc).c_str());
        put(cx, "    cycles += 12;");
        put(cx, "} else {");
    }
    cx.indent += inner;
    // Only the low word counts, and the loop ends when it passes from 0 to 0xFFFF. A counter of 3
    // branches three times, so a loop body ahead of it runs four times. The upper word is kept.
    put(cx, "uint32_t counter = (%s - 1) & 0xFFFF;", d.c_str());
    put(cx, "%s = (%s & 0xFFFF0000) | counter;", d.c_str(), d.c_str());
    put(cx, "if (counter != 0xFFFF) {");
    cx.indent += "    ";
    branch(cx, in, target, 10);
    cx.indent.resize(cx.indent.size() - 4);
    put(cx, "}");
    // Reached only when the counter has run out, since the taken branch has already jumped away
    // after adding its 10 cycles.
    put(cx, "cycles += 14;");
    cx.indent.resize(cx.indent.size() - inner.size());
    if (cc != 1) put(cx, "}");
}

void op_scc(emit_context& cx, const instruction& in, const operand& dst)
{
    int cc = (in.words[0] >> 8) & 15;
    std::string holds = condition(cc);
    // The condition is captured once, as both the cost and the stored byte depend on it. Memory
    // operands pay a fixed cost instead. No flags change in either case.
    if (dst.mode == EA_DREG) {
        // The kit charges 2 more when the condition holds.
        put(cx, "bool holds = %s;", holds.c_str());
        put(cx, "cycles += %d + (holds ? 2 : 0); instructions += 1;", in.d.cycles);
        set_dreg(cx, dst.reg, 1, "holds ? 0xFF : 0");
        return;
    }
    charge(cx, in.d.cycles);
    put(cx, "uint32_t v = (%s) ? 0xFF : 0;", holds.c_str());
    write_operand(cx, dst, 1, "v");
}

// The address a control-mode operand names (JMP, JSR, LEA, PEA).
std::string control_address(emit_context& cx, const operand& o)
{
    return address_of(cx, o, "target");
}

}  // namespace

// The translation of one instruction; control falls through to in.pc + length
// unless the instruction exits or branches away.
void emit_instruction(emit_context& cx, const instruction& in)
{
    // write_sr and the calls and traps below read cx.next_pc, so it is set first. Instructions
    // reuse names such as src, dst and r, so the caller must give each one's text a scope of its
    // own.
    cx.next_pc = in.pc + uint32_t(in.length);
    operand src, dst;
    instruction_operands(in, &src, &dst);
    const c68_decoded& d = in.d;
    int size = d.size;

    // The cost of these depends on how the condition turns out, so they count cycles and
    // instructions themselves. They have to return before the general charge, or they would be
    // counted twice.
    switch (d.kind) {
    case K_BRA: case K_BCC: op_bcc(cx, in); return;
    case K_DBCC: op_dbcc(cx, in); return;
    case K_SCC: op_scc(cx, in, dst); return;
    default: break;
    }
    // MOVEM adds 8 cycles for each listed register with longs and 4 with words: three longs cost
    // 24 more. The mirrored list of the pre-decrement form has the same number of bits set.
    charge(cx, d.cycles + (d.extra == EXTRA_MOVEM ? __builtin_popcount(in.words[1]) * (size == 4 ? 8 : 4) : 0));

    switch (d.kind) {
    // These three exceptions save the address of the instruction itself, whereas TRAP, TRAPV, CHK
    // and division by zero save the one after it.
    case K_UNDEFINED: case K_ILLEGAL: raise(cx, 4, in.pc); return;
    case K_LINE_A: raise(cx, 10, in.pc); return;
    case K_LINE_F: raise(cx, 11, in.pc); return;

    case K_MOVE: op_move(cx, in, src, dst); return;
    case K_MOVEA:
        // The source's own lines are emitted while the arguments are being formed, so they precede
        // this assignment. In MOVEA.L (A0)+,A0 the loaded value therefore replaces the stepped
        // one. A word is sign-extended, and no flags change.
        put(cx, "%s = %s;", areg_w(cx, dst.reg).c_str(),
            size == 2 ? ("uint32_t(int16_t(" + read_operand(cx, src, 2, "src") + "))").c_str()
                      : read_operand(cx, src, 4, "src").c_str());
        return;
    case K_MOVEQ: {
        // The low opcode byte is sign-extended to the whole register: 0xFF loads 0xFFFFFFFF.
        uint32_t v = uint32_t(int32_t(int8_t(in.words[0])));
        put(cx, "%s = %s;", dreg_w(cx, d.dst_reg).c_str(), data(v).c_str());
        set_logic_const(cx, 4, v);
        return;
    }
    case K_LEA: {
        std::string a = control_address(cx, src);
        put(cx, "%s = %s;", areg_w(cx, dst.reg).c_str(), a.c_str());
        return;
    }
    // The address is captured before the push moves A7, so PEA (A7) pushes the old stack pointer.
    case K_PEA: push_long(cx, control_address(cx, src)); return;
    case K_MOVEM_R2M: case K_MOVEM_M2R: op_movem(cx, in, src, dst); return;
    case K_MOVEP_R2M: case K_MOVEP_M2R: op_movep(cx, in, src, dst); return;
    case K_EXG: {
        std::string x = src.mode == EA_DREG ? dreg_w(cx, src.reg) : areg_w(cx, src.reg);
        std::string y = dst.mode == EA_DREG ? dreg_w(cx, dst.reg) : areg_w(cx, dst.reg);
        put(cx, "uint32_t t = %s;", x.c_str());
        put(cx, "%s = %s;", x.c_str(), y.c_str());
        put(cx, "%s = t;", y.c_str());
        return;
    }
    case K_SWAP: {
        std::string r = dreg_w(cx, dst.reg);
        put(cx, "%s = %s >> 16 | %s << 16;", r.c_str(), r.c_str(), r.c_str());
        set_logic(cx, 4, r);
        return;
    }
    case K_EXT: {
        std::string r = dreg_w(cx, dst.reg);
        if (size == 2) {
            put(cx, "uint32_t v = uint32_t(int32_t(int8_t(%s)));", r.c_str());
            // Only the low word is replaced: 0x12340080 becomes 0x1234FF80. The long form below
            // extends the word over the whole register.
            set_dreg(cx, dst.reg, 2, "v");
            set_logic(cx, 2, "v");
        } else {
            put(cx, "%s = uint32_t(int32_t(int16_t(%s)));", r.c_str(), r.c_str());
            set_logic(cx, 4, r);
        }
        return;
    }
    case K_LINK: {
        std::string an = areg_w(cx, dst.reg), sp = areg_w(cx, 7);
        // The register is copied before A7 moves, which matters when An is A7 itself. The
        // displacement is signed and added modulo 2^32, so -8 appears as 0xFFFFFFF8.
        put(cx, "uint32_t saved = %s;", an.c_str());
        put(cx, "%s -= 4;", sp.c_str());
        store(cx, 4, sp, "saved");
        put(cx, "%s = %s;", an.c_str(), sp.c_str());
        put(cx, "%s += %s;", sp.c_str(), data(uint32_t(int32_t(int16_t(in.words[1])))).c_str());
        return;
    }
    case K_UNLK: {
        std::string an = areg_w(cx, dst.reg), sp = areg_w(cx, 7);
        put(cx, "%s = %s;", sp.c_str(), an.c_str());
        std::string v = load(cx, 4, sp, "saved");
        put(cx, "%s += 4;", sp.c_str());
        // An is restored last, after A7 has been stepped, so that with A7 as An the loaded value
        // is what remains.
        put(cx, "%s = %s;", an.c_str(), v.c_str());
        return;
    }
    case K_CLR:
        set_logic_const(cx, size, 0);
        write_operand(cx, dst, size, "0");
        return;
    case K_TST: set_logic(cx, size, read_operand(cx, src, size, "src")); return;
    case K_TAS: {
        rmw m = rmw_read(cx, dst, 1);
        // N and Z describe the byte as it was, before bit 7 is set.
        set_logic(cx, 1, m.value);
        rmw_write(cx, dst, 1, m, "(" + m.value + " | 0x80)");
        return;
    }

    case K_ADD: case K_SUB: case K_CMP: case K_AND: case K_OR: case K_EOR: {
        alu_op op = d.kind == K_ADD ? OP_ADD : d.kind == K_SUB ? OP_SUB : d.kind == K_CMP ? OP_CMP
                  : d.kind == K_AND ? OP_AND : d.kind == K_OR ? OP_OR : OP_EOR;
        modify(cx, op, dst, size, read_operand(cx, src, size, "src"));
        return;
    }
    case K_ADDI: case K_SUBI: case K_CMPI: case K_ANDI: case K_ORI: case K_EORI: {
        alu_op op = d.kind == K_ADDI ? OP_ADD : d.kind == K_SUBI ? OP_SUB : d.kind == K_CMPI ? OP_CMP
                  : d.kind == K_ANDI ? OP_AND : d.kind == K_ORI ? OP_OR : OP_EOR;
        modify(cx, op, dst, size, data(src.value & mask_value(size)));
        return;
    }
    case K_ADDQ: case K_SUBQ: {
        int q = d.src_reg;
        if (dst.mode == EA_AREG) {  // all 32 bits, no flags, whatever the size
            put(cx, "%s %s= %d;", areg_w(cx, dst.reg).c_str(), d.kind == K_ADDQ ? "+" : "-", q);
            return;
        }
        modify(cx, d.kind == K_ADDQ ? OP_ADD : OP_SUB, dst, size, num(q));
        return;
    }
    case K_ADDA: case K_SUBA: case K_CMPA: {
        std::string s = read_operand(cx, src, size, "src");
        // A word source is sign-extended and the operation covers all 32 bits of An. The source is
        // read first, so a step it makes on the same register is already in effect.
        if (size == 2) s = "uint32_t(int16_t(" + s + "))";
        std::string an = d.kind == K_CMPA ? areg(cx, dst.reg) : areg_w(cx, dst.reg);
        if (d.kind == K_CMPA) {
            cx.support |= 1u << SUPPORT_ALU_CMP32;
            cx.flags_written |= FLAG_N | FLAG_Z | FLAG_V | FLAG_C;
            put(cx, "alu_cmp32(%s, %s, f);", s.c_str(), an.c_str());
        } else {
            put(cx, "%s %s= %s;", an.c_str(), d.kind == K_ADDA ? "+" : "-", s.c_str());
        }
        return;
    }
    case K_NEG: case K_NEGX: case K_NOT: op_unary(cx, in, dst); return;
    case K_ADDX: case K_SUBX: op_addx(cx, in, src, dst); return;
    case K_CMPM: {
        // The source is read and stepped before the destination, so CMPM (A0)+,(A0)+ compares two
        // neighbouring elements.
        std::string s = read_operand(cx, src, size, "src");
        std::string v = read_operand(cx, dst, size, "dst");
        alu(cx, OP_CMP, size, s, v);
        return;
    }
    case K_MULU: case K_MULS: op_multiply(cx, in, src, dst); return;
    case K_DIVU: case K_DIVS: op_divide(cx, in, src, dst); return;
    case K_CHK: op_chk(cx, in, src, dst); return;
    case K_ABCD: case K_SBCD: case K_NBCD: op_bcd(cx, in, src, dst); return;

    case K_ASL: case K_ASR: case K_LSL: case K_LSR: case K_ROXL: case K_ROXR: case K_ROL: case K_ROR:
        op_shift(cx, in, src, dst);
        return;
    case K_BTST: case K_BCHG: case K_BCLR: case K_BSET: op_bit(cx, in, src, dst); return;

    case K_ORI_CCR: case K_ANDI_CCR: case K_EORI_CCR: {
        const char* sym = d.kind == K_ORI_CCR ? "|" : d.kind == K_ANDI_CCR ? "&" : "^";
        put(cx, "uint32_t ccr = (f.x << 4 | f.n << 3 | f.z << 2 | f.v << 1 | f.c) %s %s;", sym,
            data(in.words[1]).c_str());
        set_ccr_from(cx, "ccr");
        return;
    }
    case K_ORI_SR: case K_ANDI_SR: case K_EORI_SR: {
        const char* sym = d.kind == K_ORI_SR ? "|" : d.kind == K_ANDI_SR ? "&" : "^";
        // composed_sr carries its own parentheses, so the operator applies to the complete status
        // word.
        write_sr(cx, std::string(composed_sr) + " " + sym + " " + data(in.words[1]));
        return;
    }
    case K_MOVE_TO_SR: write_sr(cx, read_operand(cx, src, 2, "src")); return;
    case K_MOVE_TO_CCR: {
        std::string v = read_operand(cx, src, 2, "src");
        put(cx, "uint32_t ccr = %s;", v.c_str());
        set_ccr_from(cx, "ccr");
        return;
    }
    case K_MOVE_FROM_SR:
        put(cx, "uint32_t sr = %s;", composed_sr);
        write_operand(cx, dst, 2, "sr");
        return;
    case K_MOVE_TO_USP: {
        std::string an = areg(cx, src.reg);
        // In supervisor mode the user stack pointer is kept in other_sp; in user mode it is A7
        // itself.
        put(cx, "if (cpu_state.s) cpu_state.other_sp = %s; else %s = %s;", an.c_str(), areg_w(cx, 7).c_str(),
            an.c_str());
        return;
    }
    case K_MOVE_FROM_USP:
        put(cx, "%s = cpu_state.s ? cpu_state.other_sp : %s;", areg_w(cx, dst.reg).c_str(), areg(cx, 7).c_str());
        return;

    case K_NOP: case K_RESET: return;  // RESET resets no device here: its time only
    // TRAP #3 gives vector 35, and the saved address is the instruction after it.
    case K_TRAP: raise(cx, 32 + d.src_reg, cx.next_pc); return;
    case K_TRAPV:
        // A taking TRAPV costs the exception alone.
        cx.uses_raise = true;
        put(cx, "if (f.v) {");
        // The general charge has already added these cycles, so they are taken back on the path
        // that raises.
        put(cx, "    cycles -= %d;", d.cycles);
        put(cx, "    vector = 7;");
        put(cx, "    next_pc = %s;", hex(cx.next_pc).c_str());
        put(cx, "    goto raise;");
        put(cx, "}");
        return;

    case K_BSR: {
        uint32_t target = 0;
        call_target(in, &target);
        push_long(cx, hex(cx.next_pc));
        // A call leaves the routine even if its target is near, with the return address already on
        // the stack for a later RTS.
        exit_to(cx, hex(target));
        return;
    }
    case K_JSR: {
        // The target is taken from the registers before the push.
        std::string target = control_address(cx, src);
        push_long(cx, hex(cx.next_pc));
        exit_to(cx, target);
        return;
    }
    case K_JMP: exit_to(cx, control_address(cx, src)); return;
    case K_RTS: {
        std::string sp = areg_w(cx, 7);
        std::string v = load(cx, 4, sp, "target");
        // The target sits in a temporary by now, so A7 can be stepped before leaving.
        put(cx, "%s += 4;", sp.c_str());
        exit_to(cx, v);
        return;
    }
    case K_RTE: case K_RTR: {
        std::string sp = areg_w(cx, 7);
        std::string sr = load(cx, 2, sp, "sr");
        // The frame is the status word followed by the long PC, 6 bytes in all. A7 has to be
        // stepped past both before the exit, because setting SR may switch to the other stack
        // pointer.
        put(cx, "%s += 2;", sp.c_str());
        std::string v = load(cx, 4, sp, "target");
        put(cx, "%s += 4;", sp.c_str());
        if (d.kind == K_RTR) {
            // RTR restores only the five flags and can leave by the ordinary exit, while RTE
            // changes the whole SR and has to go through set_sr.
            set_ccr_from(cx, sr);
            exit_to(cx, v);
        } else {
            cx.uses_set_sr = true;
            put(cx, "new_sr = %s;", sr.c_str());
            put(cx, "next_pc = %s;", v.c_str());
            put(cx, "goto set_sr;");
        }
        return;
    }
    default:
        // The directive makes the generated C++ fail to compile, so an instruction without a
        // translation cannot be dropped silently.
        put(cx, "#error untranslated instruction kind %d", d.kind);
        return;
    }
}
