// Addresses a routine names or computes. A forward pass over the routine's
// instructions keeps what is known of each register: a constant (from LEA,
// PEA, MOVE #imm, MOVEQ, a move from a known register, address arithmetic by
// a constant), a pointer somewhere into a table whose base is known, or a
// long or word read from such a table. A value is forgotten at a call, at any
// other write, and where paths that disagree join, but for two addresses
// close together, which meet as a pointer into a table at the lower one (a
// loop walking a table of handlers). With it the pass finds:
// - the targets of JMP and JSR (An), (d16,An), (d8,An,Xn) and of RTS after
//   a push, where the register or the pushed long is known;
// - the jump tables those index: word offsets read with MOVE.W for a JMP
//   from a known base, longs read with MOVEA.L or MOVE.L for a JMP, JSR or
//   push-and-return, branch lists entered by JMP (d8,PC,Xn) or (d8,An,Xn);
// - the code addresses the routine names: long immediates that MOVE or
//   MOVEA take, PEA targets, and LEA targets and immediates that the routine
//   does not then read or write through, itself or in a subroutine it hands
//   them to in an address register (register_use, settled in analyze.cpp).
// What it may find wrongly: a constant that is data, or a table read past
// its end. Both are safe. A routine started where no code runs is never
// entered and costs only its size, and an address found here becomes a root
// only if it looks like code (code_shape.cpp). Tables end at a bound, at the
// first entry that is no code, and where they would run into code.
#include <algorithm>
#include <map>
#include <set>

#include "translator/translator_internal.h"

namespace {

constexpr int TABLE_LIMIT = 1024;      // entries read from one table
constexpr uint32_t JOIN_REACH = 0x8000;  // two constants this close that meet point into one table
constexpr int VISIT_LIMIT = 64;        // passes over one instruction; the values settle in a few

uint32_t sign8(uint32_t v) { return uint32_t(int32_t(int8_t(v))); }
uint32_t sign16(uint32_t v) { return uint32_t(int32_t(int16_t(v))); }

enum : uint8_t {
    V_UNKNOWN,
    V_CONST,      // v
    V_POINTS,     // v plus some offset: a pointer into the table at v
    V_LONG_FROM,  // a long read from the table at v
    V_WORD_FROM,  // a word read from the table at v
    V_OFFSET_TO,  // w plus a word read from the table at v: the target of a word-offset table
    V_ENTERED,    // what address register v held when the routine was entered
};

struct value {
    uint8_t kind = V_UNKNOWN;
    uint32_t v = 0, w = 0;
    bool operator==(const value& o) const { return kind == o.kind && v == o.v && w == o.w; }
};

value known(uint8_t kind, uint32_t v, uint32_t w = 0) { return {kind, v, w}; }
bool is_address(const value& a) { return a.kind == V_CONST || a.kind == V_POINTS; }

value meet(const value& a, const value& b)
{
    if (a == b) return a;
    // A pointer walking a table: its values meet as a pointer into the table.
    uint32_t low = std::min(a.v, b.v), high = std::max(a.v, b.v);
    if (is_address(a) && is_address(b) && high - low <= JOIN_REACH) return known(V_POINTS, low);
    return {};
}

constexpr int SP = 15;  // A7 in the register array: D0-D7, then A0-A7

struct regs {
    value r[16];
    value top;  // the long last pushed, while nothing else has moved the stack pointer
    bool operator==(const regs& o) const { return std::equal(r, r + 16, o.r) && top == o.top; }
};

struct pass {
    struct named_address {
        bool data = false;                // read or written through
        std::vector<handed_over> handed;  // the calls it is handed to in a register
    };

    const code_image& image;
    const routine_plan& plan;
    std::vector<found_address>* out;
    register_use* use;
    std::map<uint32_t, named_address> named;  // LEA targets and long immediates
    std::set<std::pair<int, uint64_t>> tables_read;

    void found(uint32_t pc, int kind, bool firm) { out->push_back({pc, kind, firm, {}}); }

    bool translates(uint32_t pc) const
    {
        auto it = std::lower_bound(plan.code.begin(), plan.code.end(), pc,
                                   [](const instruction& in, uint32_t p) { return in.pc < p; });
        return it != plan.code.end() && it->pc == pc;
    }

    void name(uint32_t address) { named.emplace(address, named_address{}); }

    // The routine reads or writes through a register holding this value: what
    // it was loaded with is data, not code.
    void data_use(const value& base)
    {
        if (base.kind == V_ENTERED) use->reads_through |= uint8_t(1 << base.v);
        if (is_address(base)) {
            auto it = named.find(base.v);
            if (it != named.end()) it->second.data = true;
        }
    }

    // A call or tail jump hands the address registers to its target, which
    // may read through them: a text's address passed to a print routine.
    void hand_over(const regs& s, uint32_t callee)
    {
        for (int n = 0; n < 7; n++) {
            const value& a = s.r[8 + n];
            auto it = a.kind == V_CONST ? named.find(a.v) : named.end();
            if (it != named.end()) it->second.handed.push_back({callee, n});
            if (a.kind == V_ENTERED) {
                use->passes.push_back({callee, n});
                use->passed_from.push_back(int(a.v));
            }
        }
    }

    static value index_value(const regs& s, uint16_t brief)
    {
        value x = s.r[(brief >> 15 ? 8 : 0) + ((brief >> 12) & 7)];
        if (x.kind != V_CONST) return {};
        return known(V_CONST, brief & 0x800 ? x.v : sign16(x.v));
    }

    // The address a memory operand names, before any step of its register.
    value address(const regs& s, const operand& o) const
    {
        switch (o.mode) {
        case EA_IND: case EA_POSTINC: case EA_PREDEC: case EA_DISP: {
            value a = s.r[8 + o.reg];
            if (!is_address(a)) return {};
            uint32_t d = o.mode == EA_DISP ? o.value : 0;
            if (o.mode == EA_PREDEC) d = 0u - step_of(o);
            return known(a.kind, a.v + d);
        }
        case EA_INDEX: {
            value a = s.r[8 + o.reg], x = index_value(s, o.brief);
            if (!is_address(a)) return {};
            uint32_t base = a.v + sign8(o.brief);
            if (a.kind == V_CONST && x.kind == V_CONST) return known(V_CONST, base + x.v);
            return known(V_POINTS, base);
        }
        case EA_ABSW: case EA_ABSL: case EA_PCDISP:
            return known(V_CONST, o.value);
        case EA_PCINDEX: {
            value x = index_value(s, o.brief);
            return x.kind == V_CONST ? known(V_CONST, o.value + x.v) : known(V_POINTS, o.value);
        }
        default:
            return {};
        }
    }

    static uint32_t step_of(const operand& o) { return o.size == 1 && o.reg == 7 ? 2 : uint32_t(o.size); }

    bool is_memory(const operand& o) const { return o.mode >= EA_IND && o.mode <= EA_PCINDEX; }

    // What a read of size bytes at this address gives.
    value load(const value& a, int size) const
    {
        if (a.kind == V_POINTS) return size == 4 ? known(V_LONG_FROM, a.v) : size == 2 ? known(V_WORD_FROM, a.v) : value{};
        if (a.kind != V_CONST || region_of(a.v) < 0) return {};
        uint32_t v;
        uint16_t w;
        if (size == 4) return read_image_long(image, a.v, &v) ? known(V_CONST, v) : value{};
        if (size == 2) return read_image_word(image, a.v, &w) ? known(V_CONST, w) : value{};
        return {};
    }

    // The operand's value as a source: a register, an immediate or a load.
    value source(const regs& s, const operand& o, int size) const
    {
        switch (o.mode) {
        case EA_DREG: return s.r[o.reg];
        case EA_AREG: return s.r[8 + o.reg];
        case EA_IMM: return known(V_CONST, o.value);
        default: return is_memory(o) ? load(address(s, o), size) : value{};
        }
    }

    // The (An)+ and -(An) steps of an operand.
    static void step_register(regs& s, const operand& o)
    {
        if (o.mode != EA_POSTINC && o.mode != EA_PREDEC) return;
        value& a = s.r[8 + o.reg];
        if (a.kind == V_CONST) a.v += o.mode == EA_POSTINC ? step_of(o) : 0u - step_of(o);
        else if (a.kind != V_POINTS) a = {};
    }

    // A data register written with size bytes of this value.
    static value sized(const value& old, const value& v, int size)
    {
        if (size == 4) return v;
        if (size == 2 && (v.kind == V_WORD_FROM)) return v;
        if (old.kind != V_CONST || v.kind != V_CONST) return {};
        uint32_t mask = size == 2 ? 0xFFFFu : 0xFFu;
        return known(V_CONST, (old.v & ~mask) | (v.v & mask));
    }

    // ADD or SUB of a value to an address: constants fold; an unknown
    // amount added to a constant makes it a pointer into a table there.
    static value add(const value& a, const value& b, bool subtract)
    {
        if (a.kind == V_CONST && b.kind == V_CONST) return known(V_CONST, subtract ? a.v - b.v : a.v + b.v);
        if (a.kind == V_POINTS && b.kind == V_CONST) return a;  // still somewhere in the same table
        if (subtract) return {};
        if (b.kind == V_WORD_FROM && a.kind == V_CONST) return known(V_OFFSET_TO, b.v, a.v);
        if (a.kind == V_WORD_FROM && b.kind == V_CONST) return known(V_OFFSET_TO, a.v, b.v);
        if (is_address(a)) return known(V_POINTS, a.v);
        if (is_address(b)) return known(V_POINTS, b.v);
        return {};
    }

    // ---- tables

    void word_table(uint32_t table, uint32_t base, uint32_t jump_pc)
    {
        if (!tables_read.insert({0, uint64_t(table) << 32 | base}).second) return;
        uint32_t code_after = ~0u;  // the lowest target past the table: its cases begin there
        for (int k = 0; k < TABLE_LIMIT; k++) {
            uint32_t at = table + 2 * uint32_t(k);
            uint16_t w;
            if (at >= code_after || translates(at) || !read_image_word(image, at, &w)) break;
            uint32_t target = base + sign16(w);
            bool in_table = target - table < 2 * uint32_t(k + 1);  // the words read so far are no code
            if ((target & 1) || in_table || region_of(target) != region_of(jump_pc) || !looks_like_code(image, target))
                break;
            found(target, ROOT_TABLE, true);
            if (target > at) code_after = std::min(code_after, target);
        }
    }

    void long_table(uint32_t table)
    {
        if (!tables_read.insert({1, table}).second) return;
        uint32_t code_after = ~0u;
        for (int k = 0; k < TABLE_LIMIT; k++) {
            uint32_t at = table + 4 * uint32_t(k), target;
            if (at >= code_after || translates(at) || !read_image_long(image, at, &target)) break;
            if (!looks_like_code(image, target)) break;
            found(target, ROOT_TABLE, true);
            if (target > at) code_after = std::min(code_after, target);
        }
    }

    // BRA or JMP instructions one after another, entered at a computed offset.
    void branch_list(uint32_t base)
    {
        if (!tables_read.insert({2, base}).second) return;
        uint32_t p = base;
        for (int k = 0; k < TABLE_LIMIT; k++) {
            instruction entry;
            uint32_t target;
            if (!fetch_instruction(image, p, &entry) || (entry.d.kind != K_BRA && entry.d.kind != K_JMP) ||
                (!branch_target(entry, &target) && !jump_target(entry, &target)))
                break;
            found(p, ROOT_TABLE, true);
            p += uint32_t(entry.length);
        }
    }

    // Where a JMP or JSR goes, as far as the registers tell.
    void jump(const regs& s, const operand& o, uint32_t pc)
    {
        switch (o.mode) {
        case EA_IND: case EA_DISP: {
            value a = s.r[8 + o.reg];
            uint32_t d = o.mode == EA_DISP ? o.value : 0;
            if (a.kind == V_CONST) found(a.v + d, ROOT_CONSTANT, true);
            else if (a.kind == V_LONG_FROM && d == 0) long_table(a.v);
            else if (a.kind == V_OFFSET_TO && d == 0) word_table(a.v, a.w, pc);
            return;
        }
        case EA_INDEX: case EA_PCINDEX: {
            uint32_t base;
            if (o.mode == EA_PCINDEX) {
                base = o.value;
            } else {
                value a = s.r[8 + o.reg];
                if (a.kind != V_CONST) return;
                base = a.v + sign8(o.brief);
            }
            value x = s.r[(o.brief >> 15 ? 8 : 0) + ((o.brief >> 12) & 7)];
            if (x.kind == V_CONST) found(base + index_value(s, o.brief).v, ROOT_CONSTANT, true);
            else if (x.kind == V_WORD_FROM && !(o.brief & 0x800)) word_table(x.v, base, pc);
            else branch_list(base);
            return;
        }
        default:
            return;
        }
    }

    // ---- the transfer of one instruction

    void step(regs& s, const instruction& in)
    {
        operand src, dst;
        instruction_operands(in, &src, &dst);
        const c68_decoded& d = in.d;
        // A long moved as an immediate may be a code address; one that ADD, CMP
        // or AND take is a number.
        if ((d.kind == K_MOVE || d.kind == K_MOVEA) && src.mode == EA_IMM && src.size == 4) name(src.value);
        // Memory operands read or written through a known register: data.
        bool addressing_only = d.kind == K_LEA || d.kind == K_PEA || d.kind == K_JMP || d.kind == K_JSR;
        for (const operand* o : {&src, &dst})
            if (!addressing_only && o->mode >= EA_IND && o->mode <= EA_INDEX) data_use(s.r[8 + o->reg]);

        value top = s.top;
        bool pushes = false;
        uint32_t callee;
        if (call_target(in, &callee) || jump_target(in, &callee)) hand_over(s, callee);
        switch (d.kind) {
        case K_JMP: case K_JSR:
            jump(s, src, in.pc);
            break;
        case K_RTS:
            if (top.kind == V_CONST) found(top.v, ROOT_CONSTANT, true);
            else if (top.kind == V_LONG_FROM) long_table(top.v);
            break;
        case K_LEA: {
            value a = address(s, src);
            if (a.kind == V_CONST) name(a.v);
            s.r[8 + dst.reg] = a;
            break;
        }
        case K_PEA: {
            value a = address(s, src);
            if (a.kind == V_CONST) found(a.v, ROOT_CONSTANT, false);
            top = a;
            pushes = true;
            break;
        }
        case K_MOVEQ:
            s.r[d.dst_reg] = known(V_CONST, sign8(in.words[0]));
            break;
        case K_MOVE: case K_MOVEA: {
            value v = source(s, src, d.size);
            if (d.kind == K_MOVEA && d.size == 2) v = v.kind == V_CONST ? known(V_CONST, sign16(v.v)) : value{};
            if (dst.mode == EA_DREG) s.r[dst.reg] = sized(s.r[dst.reg], v, d.size);
            else if (dst.mode == EA_AREG) s.r[8 + dst.reg] = v;
            else if (dst.mode == EA_PREDEC && dst.reg == 7 && d.size == 4) {
                top = v;
                pushes = true;
            }
            break;
        }
        case K_ADDA: case K_SUBA: case K_ADD: case K_SUB: case K_ADDI: case K_SUBI: {
            bool subtract = d.kind == K_SUBA || d.kind == K_SUB || d.kind == K_SUBI;
            if (dst.mode != EA_DREG && dst.mode != EA_AREG) break;
            value b = source(s, src, d.size);
            bool whole = dst.mode == EA_AREG || d.size == 4;
            if (dst.mode == EA_AREG && d.size == 2 && b.kind == V_CONST) b.v = sign16(b.v);
            value& r = s.r[(dst.mode == EA_AREG ? 8 : 0) + dst.reg];
            if (whole) r = add(r, b, subtract);
            else r = sized(r, r.kind == V_CONST && b.kind == V_CONST ? add(r, b, subtract) : value{}, d.size);
            break;
        }
        case K_ADDQ: case K_SUBQ: {
            if (dst.mode != EA_DREG && dst.mode != EA_AREG) break;
            value q = known(V_CONST, d.src_reg);
            value& r = s.r[(dst.mode == EA_AREG ? 8 : 0) + dst.reg];
            if (dst.mode == EA_AREG || d.size == 4) r = add(r, q, d.kind == K_SUBQ);
            else r = sized(r, r.kind == V_CONST ? add(r, q, d.kind == K_SUBQ) : value{}, d.size);
            break;
        }
        case K_CLR:
            if (dst.mode == EA_DREG) s.r[dst.reg] = sized(s.r[dst.reg], known(V_CONST, 0), d.size);
            break;
        case K_EXG: {
            int a = (d.src_mode == EA_AREG ? 8 : 0) + d.src_reg, b = (d.dst_mode == EA_AREG ? 8 : 0) + d.dst_reg;
            std::swap(s.r[a], s.r[b]);
            break;
        }
        case K_SWAP: {
            value& r = s.r[dst.reg];
            r = r.kind == V_CONST ? known(V_CONST, r.v << 16 | r.v >> 16) : value{};
            break;
        }
        case K_EXT: {
            value& r = s.r[dst.reg];
            if (r.kind != V_CONST) r = {};
            else r = d.size == 2 ? known(V_CONST, (r.v & 0xFFFF0000u) | (sign8(r.v) & 0xFFFF)) : known(V_CONST, sign16(r.v));
            break;
        }
        case K_MOVEM_M2R: {
            uint16_t list = in.words[1];
            for (int i = 0; i < 16; i++)
                if (list >> i & 1) s.r[i] = {};
            break;
        }
        case K_MOVEM_R2M: case K_LINK: case K_UNLK:
            s.r[8 + dst.reg] = {};
            s.r[SP] = {};
            break;
        case K_BSR: case K_TRAP:
            break;
        case K_CMP: case K_CMPA: case K_CMPI: case K_CMPM: case K_TST: case K_BTST: case K_CHK:
            break;
        default:
            if (dst.mode == EA_DREG) s.r[dst.reg] = {};
            else if (dst.mode == EA_AREG) s.r[8 + dst.reg] = {};
            break;
        }
        if (d.kind != K_MOVEM_R2M && d.kind != K_MOVEM_M2R) {
            step_register(s, src);
            step_register(s, dst);
        } else if (src.mode == EA_POSTINC) {
            s.r[8 + src.reg] = {};
        }
        // The pushed long stays known while nothing else moves the stack pointer.
        bool moves_sp = pushes_return(in) || d.kind == K_RTS || d.kind == K_RTE || d.kind == K_RTR;
        for (const operand* o : {&src, &dst})
            if ((o->mode == EA_AREG || (o->mode >= EA_IND && o->mode <= EA_INDEX)) && o->reg == 7) moves_sp = true;
        if (d.kind == K_MOVEM_R2M || d.kind == K_MOVEM_M2R || d.kind == K_LINK || d.kind == K_UNLK) moves_sp = true;
        s.top = pushes ? top : moves_sp ? value{} : s.top;
    }

    void run()
    {
        size_t n = plan.code.size();
        std::vector<regs> in(n);
        std::vector<int> visits(n, 0);
        std::vector<bool> reached(n, false);
        auto index_of = [&](uint32_t pc) -> int {
            auto it = std::lower_bound(plan.code.begin(), plan.code.end(), pc,
                                       [](const instruction& i, uint32_t p) { return i.pc < p; });
            return it != plan.code.end() && it->pc == pc ? int(it - plan.code.begin()) : -1;
        };
        std::vector<int> work;
        auto flow = [&](uint32_t pc, const regs& s) {
            int j = index_of(pc);
            if (j < 0) return;
            regs merged = s;
            if (reached[size_t(j)]) {
                for (int r = 0; r < 16; r++) merged.r[r] = meet(in[size_t(j)].r[r], s.r[r]);
                merged.top = meet(in[size_t(j)].top, s.top);
                if (merged == in[size_t(j)]) return;
            }
            reached[size_t(j)] = true;
            in[size_t(j)] = merged;
            work.push_back(j);
        };
        regs entered;
        for (int n = 0; n < 7; n++) entered.r[8 + n] = known(V_ENTERED, uint32_t(n));
        flow(plan.root, entered);
        while (!work.empty()) {
            size_t i = size_t(work.back());
            work.pop_back();
            if (++visits[i] > VISIT_LIMIT) continue;
            const instruction& ins = plan.code[i];
            regs s = in[i];
            step(s, ins);
            uint32_t next = ins.pc + uint32_t(ins.length), target;
            if (branch_target(ins, &target)) flow(target, s);
            if (pushes_return(ins)) flow(next, regs{});  // a call forgets every value
            else if (writes_sr(ins) || !is_exit_only(ins)) flow(next, s);
        }
        for (const auto& [address, n] : named)
            if (!n.data) out->push_back({address, ROOT_CONSTANT, false, n.handed});
    }
};

}  // namespace

void discover_addresses(const code_image& image, const routine_plan& plan, std::vector<found_address>* out,
                        register_use* use)
{
    pass p{image, plan, out, use, {}, {}};
    p.run();
}
