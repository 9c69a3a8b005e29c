// The random program generator of the differential test. Instructions are
// drawn from the shared decode table (so every legal encoding of a class can
// come up, with the register fields it happens to have) and kept only when
// their operands fit what the generator knows; control flow, the stack, the
// status register, exceptions, the bank window and the devices come from
// templates that keep the stack balanced and the program's state known.
#include "translator/tests/difftest/difftest_gen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bus/bus.h"
#include "cpu68k/decode.h"
#include "translator/tests/difftest/difftest_machine.h"

namespace {

// ---- the fixed layout ----

constexpr uint32_t HANDLERS = 0x000400;
constexpr uint32_t ROM_DATA = 0x0C0000;   // random bytes to the end of p1
constexpr int TRAP_USER = 14;             // TRAP #14 returns in user mode
constexpr int TRAP_SUPER = 15;            // TRAP #15 returns in supervisor mode
constexpr uint32_t SLOT_RESERVE = 0x1A0;  // room kept for the longest item and the end
constexpr uint32_t MAIN_SIZE = 0x240;     // bytes of a program's main part before its last item

// ---- what the generator knows of a register ----

struct reg_info {
    bool known = false;       // the 32-bit value lies in [lo, hi] (signed)
    int64_t lo = 0, hi = 0;
    bool word_known = false;  // the low word, sign-extended, lies in [wlo, whi]
    int64_t wlo = 0, whi = 0;
    bool pointer = false;     // known, and meant as an address inside [blo, bhi]
    int64_t blo = 0, bhi = 0;
    bool readable = false, writable = false;
    bool untouched = false;   // a subroutine has not changed it (yet)
    int parity = -1;          // bit 0 of every value it may hold, -1 when it varies
};

reg_info unknown_reg() { return reg_info{}; }

reg_info exact(int64_t v)
{
    reg_info r;
    r.known = true;
    r.lo = r.hi = int32_t(uint32_t(v));
    r.word_known = true;
    r.wlo = r.whi = int16_t(uint16_t(v));
    r.parity = int(v & 1);
    return r;
}

// The areas a pointer or an absolute address may name.
struct area {
    uint32_t lo, hi;
    bool read, write;
    int weight;
};

const area AREAS[] = {
    {0x100000, 0x10DFFF, true, true, 34},   // work RAM data (any mirror page, see pointer_into)
    {0x0C0000, 0x0FFFFF, true, true, 8},    // program ROM's fixed data: writes are dropped
    {0x200000, 0x2FFFFF, true, true, 8},    // bank window: writes to the top switch the bank
    {0x400000, 0x7FFFFF, true, true, 8},    // palette RAM
    {0x3C0000, 0x3DFFFF, true, true, 6},    // LSPC
    {0x300000, 0x31FFFF, true, true, 3},    // player 1, test button; watchdog kick
    {0x320000, 0x33FFFF, true, true, 3},    // sound latch, status with the calendar bits
    {0x340000, 0x37FFFF, true, false, 2},   // player 2
    {0x380000, 0x39FFFF, true, false, 2},   // system byte; its odd writes reach the calendar chip
    {0x3A0000, 0x3BFFFF, true, true, 4},    // system latches: vectors, backup lock, palette bank
    {0xC00000, 0xCFFFFF, true, true, 4},    // system ROM
    {0xD00000, 0xDFFFFF, true, true, 6},    // backup RAM, written while unlocked
    {0x800000, 0xBFFFFF, true, true, 2},    // nothing there
    {0xE00000, 0xFFFFFF, true, true, 2},
};
constexpr int AREA_COUNT = sizeof AREAS / sizeof AREAS[0];

// ---- the instruction classes drawn from the decode table ----

struct kind_lists {
    std::vector<uint16_t> ops[K_COUNT];
    std::vector<uint16_t> illegal;  // undefined encodings, ILLEGAL, line A, line F
};

const kind_lists& lists()
{
    static kind_lists* l = nullptr;
    if (!l) {
        l = new kind_lists;
        const c68_decoded* t = c68_decode_table();
        for (uint32_t op = 0; op < 65536; op++) {
            if (t[op].legality == LEGAL)
                l->ops[t[op].kind].push_back(uint16_t(op));
            else
                l->illegal.push_back(uint16_t(op));
        }
    }
    return *l;
}

// Classes a plain instruction may be, with their weights.
struct kind_weight {
    uint8_t kind;
    int weight;
};
const kind_weight RANDOM_KINDS[] = {
    {K_MOVE, 30}, {K_MOVEA, 5}, {K_MOVEQ, 5}, {K_ADD, 6}, {K_SUB, 6}, {K_AND, 4}, {K_OR, 4}, {K_EOR, 4},
    {K_CMP, 5}, {K_ADDA, 3}, {K_SUBA, 3}, {K_CMPA, 3}, {K_ADDI, 3}, {K_SUBI, 3}, {K_ANDI, 3}, {K_ORI, 3},
    {K_EORI, 3}, {K_CMPI, 3}, {K_ADDQ, 5}, {K_SUBQ, 5}, {K_NEG, 2}, {K_NEGX, 2}, {K_NOT, 2}, {K_CLR, 3},
    {K_TST, 3}, {K_EXT, 2}, {K_SWAP, 2}, {K_EXG, 2}, {K_MULU, 3}, {K_MULS, 3}, {K_DIVU, 3}, {K_DIVS, 3},
    {K_CHK, 2}, {K_ABCD, 2}, {K_SBCD, 2}, {K_NBCD, 2}, {K_ADDX, 2}, {K_SUBX, 2}, {K_CMPM, 2},
    {K_ASL, 2}, {K_ASR, 2}, {K_LSL, 2}, {K_LSR, 2}, {K_ROXL, 2}, {K_ROXR, 2}, {K_ROL, 2}, {K_ROR, 2},
    {K_BTST, 2}, {K_BCHG, 2}, {K_BCLR, 2}, {K_BSET, 2}, {K_SCC, 3}, {K_LEA, 4}, {K_MOVEP_R2M, 1},
    {K_MOVEP_M2R, 1}, {K_TAS, 1}, {K_NOP, 1}, {K_RESET, 1}, {K_TRAPV, 1}, {K_MOVE_TO_CCR, 2},
    {K_MOVE_FROM_SR, 2}, {K_ORI_CCR, 1}, {K_ANDI_CCR, 1}, {K_EORI_CCR, 1}, {K_MOVEM_R2M, 3},
    {K_MOVEM_M2R, 3},
};

enum access { ACC_NONE, ACC_READ, ACC_WRITE, ACC_RMW, ACC_ADDR };

bool writes(int acc) { return acc == ACC_WRITE || acc == ACC_RMW; }
bool reads(int acc) { return acc == ACC_READ || acc == ACC_RMW; }

// ---- the generator ----

struct gen_state {
    reg_info r[16];
    uint16_t protect = 0;   // a loop body or frame must not change these (pointer steps aside)
    int drift[16] = {};     // how far a loop body has stepped each pointer
    int drift_limit = 0;    // 0 outside loop bodies
    bool super = true;
    bool stack_known = true;  // main's A7 is known exactly; a subroutine's is not
    uint32_t sp = 0, other_sp = 0;
};

// What a subroutine leaves behind: the registers it may change and how.
struct subroutine {
    uint32_t address;
    uint16_t written;
    reg_info end[16];
};

class generator {
public:
    generator(uint64_t seed, uint32_t base, uint8_t* image, std::vector<uint32_t>* listed)
        : rnd(seed), image(image), pc(base), limit(base + DT_SLOT_SIZE - SLOT_RESERVE), listed(listed),
          slot_lo(base), slot_hi(base + DT_SLOT_SIZE - 1)
    {
    }
    uint32_t program();

private:
    rng rnd;
    uint8_t* image;
    uint32_t pc, limit;
    std::vector<uint32_t>* listed;
    int64_t slot_lo, slot_hi;
    gen_state st;
    std::vector<subroutine> subs;
    bool in_loop = false, in_sub = false;

    // ---- output ----
    void word(uint16_t w)
    {
        image[pc] = uint8_t(w >> 8);
        image[pc + 1] = uint8_t(w);
        pc += 2;
    }
    void patch(uint32_t at, uint16_t w)
    {
        image[at] = uint8_t(w >> 8);
        image[at + 1] = uint8_t(w);
    }
    // One instruction; its length must be what the decode module says.
    void emit(const std::vector<uint16_t>& w)
    {
        c68_decoded d;
        c68_decode(w[0], &d);
        if (d.length != 2 * w.size()) {
            fprintf(stderr, "difftest: generator wrote %04X with %zu words, decode says %d bytes\n", w[0],
                    w.size(), d.length);
            abort();
        }
        for (uint16_t x : w) word(x);
    }
    void list(uint32_t address) { listed->push_back(address); }
    bool room(uint32_t bytes = 0) const { return pc + bytes < limit; }

    // ---- values ----
    uint32_t value32()
    {
        static const uint32_t special[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x10000,
                                           0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFF8000, 0x00010001};
        switch (rnd.below(4)) {
        case 0: return special[rnd.below(sizeof special / sizeof special[0])];
        case 1: return rnd.below(16);
        default: return uint32_t(rnd.next());
        }
    }

    // ---- registers ----
    bool may_write(int reg) const { return !(st.protect >> reg & 1) && reg != 15; }
    void forget(gen_state& s, int reg) { s.r[reg] = unknown_reg(); }

    // A pointer into area a: a random address and the bounds it may move in.
    reg_info pointer_into(int a, int64_t* address)
    {
        const area& ar = AREAS[a];
        reg_info r;
        int64_t lo = ar.lo, hi = ar.hi;
        if (a == 0) {  // one work RAM mirror page, the stacks and counters excluded
            lo = 0x100000 + int64_t(rnd.below(16)) * 0x10000;
            hi = lo + DT_RAM_DATA_END - 1;
        }
        int64_t margin = std::min<int64_t>(0x600, (hi - lo) / 4);
        int64_t v = lo + margin + rnd.below(uint32_t(hi - lo - 2 * margin));
        if (rnd.chance(50)) v &= ~1;
        r = exact(v);
        r.pointer = true;
        r.blo = lo;
        r.bhi = hi;
        r.readable = ar.read;
        r.writable = ar.write;
        *address = v;
        return r;
    }
    int pick_area(bool need_write)
    {
        int total = 0;
        for (const area& a : AREAS)
            if (!need_write || a.write) total += a.weight;
        int x = int(rnd.below(uint32_t(total)));
        for (int i = 0; i < AREA_COUNT; i++) {
            if (need_write && !AREAS[i].write) continue;
            if (x < AREAS[i].weight) return i;
            x -= AREAS[i].weight;
        }
        return 0;
    }
    // An absolute address for an access of extent bytes.
    int64_t absolute(int extent, bool write)
    {
        int a = pick_area(write);
        int64_t address;
        pointer_into(a, &address);
        if (extent > 1) address &= ~1;
        return address;
    }

    // An access of [from, to] through r, whose address has bit 0 = parity
    // (words and longs must be even: the 68000 would raise an address error).
    bool fits(const reg_info& r, int64_t from, int64_t to, int acc, int unit = 1, int parity = 0) const
    {
        if (!r.pointer || from < r.blo || to > r.bhi) return false;
        if (unit > 1 && parity != 0) return false;
        if (writes(acc) && !r.writable) return false;
        if (reads(acc) && !r.readable) return false;
        return true;
    }

    // A register usable as an index, with its range at .W or .L; -1 if none.
    int pick_index(const gen_state& s, bool* long_index, int64_t* lo, int64_t* hi, int* parity)
    {
        int candidates[16], n = 0;
        for (int i = 0; i < 15; i++) {
            const reg_info& r = s.r[i];
            bool w = r.word_known && r.whi - r.wlo < 0x400;
            bool l = r.known && r.lo > -0x8000 && r.hi < 0x8000 && r.hi - r.lo < 0x400;
            if (w || l) candidates[n++] = i;
        }
        if (!n) return -1;
        int i = candidates[rnd.below(uint32_t(n))];
        const reg_info& r = s.r[i];
        bool l = r.known && r.lo > -0x8000 && r.hi < 0x8000 && r.hi - r.lo < 0x400;
        bool w = r.word_known && r.whi - r.wlo < 0x400;
        *long_index = l && (!w || rnd.chance(50));
        *lo = *long_index ? r.lo : r.wlo;
        *hi = *long_index ? r.hi : r.whi;
        *parity = r.parity;
        return i;
    }

    // Moves a pointer by delta; inside a loop body only within the drift limit.
    bool step(gen_state& s, int reg, int delta)
    {
        reg_info& r = s.r[reg];
        r.untouched = false;
        if (st.protect >> reg & 1) {
            // Even steps only, so that every round sees the same alignment.
            if (!st.drift_limit || (delta & 1)) return false;
            int d = s.drift[reg] + delta;
            if (d > st.drift_limit || d < -st.drift_limit) return false;
            s.drift[reg] = d;
        }
        if (!r.known) return true;  // nothing known to move
        r.lo += delta;
        r.hi += delta;
        r.word_known = false;
        if (r.parity >= 0) r.parity ^= delta & 1;
        return true;
    }

    // One operand: checks it against the state, appends its extension words,
    // makes its pointer step. extent is the number of bytes touched from the
    // address; for ACC_ADDR the address range goes to *address_out.
    bool operand(gen_state& s, int mode, int reg, int size, int extent, int acc, std::vector<uint16_t>& w,
                 reg_info* address_out = nullptr)
    {
        uint32_t ext_pc = pc + 2 * uint32_t(w.size());
        switch (mode) {
        case EA_NONE: return true;
        case EA_DREG:
            if (writes(acc) && !may_write(reg)) return false;
            if (writes(acc)) forget(s, reg);
            return true;
        case EA_AREG:
            if (reg == 7) return false;
            if (writes(acc) && !may_write(8 + reg)) return false;
            if (writes(acc)) forget(s, 8 + reg);
            return true;
        case EA_IND: case EA_POSTINC: case EA_PREDEC: case EA_DISP: case EA_INDEX: {
            if (reg == 7) return false;
            reg_info& a = s.r[8 + reg];
            int stepped = size == 1 && reg == 7 ? 2 : size;
            int64_t disp = 0;
            int unit = acc == ACC_ADDR ? 1 : size;  // word and long accesses must be even
            if (mode == EA_PREDEC) {
                if (!step(s, 8 + reg, -stepped)) return false;
            } else if (mode == EA_DISP) {
                if (acc == ACC_ADDR && !a.pointer) {
                    disp = int16_t(rnd.next());
                } else {
                    int64_t from = a.blo - a.lo, to = a.bhi - (a.hi + extent - 1);
                    from = std::max<int64_t>(from, -0x8000);
                    to = std::min<int64_t>(to, 0x7FFF);
                    if (from > to) return false;
                    from = std::max<int64_t>(from, -0x300);
                    to = std::min<int64_t>(to, 0x300);
                    if (from > to) return false;
                    disp = from + rnd.below(uint32_t(to - from + 1));
                    if (unit > 1 && a.parity >= 0 && ((disp ^ a.parity) & 1)) disp += disp < to ? 1 : -1;
                }
                w.push_back(uint16_t(disp));
            } else if (mode == EA_INDEX) {
                bool long_index;
                int64_t xlo, xhi;
                int xparity;
                int x = pick_index(s, &long_index, &xlo, &xhi, &xparity);
                if (x < 0) return false;
                int64_t from = std::max<int64_t>(a.blo - a.lo - xlo, -128);
                int64_t to = std::min<int64_t>(a.bhi - (a.hi + xhi + extent - 1), 127);
                if (from > to) return false;
                disp = from + rnd.below(uint32_t(to - from + 1));
                int base_parity = a.parity < 0 || xparity < 0 ? -1 : a.parity ^ xparity;
                if (base_parity >= 0 && ((disp ^ base_parity) & 1)) disp += disp < to ? 1 : -1;
                w.push_back(uint16_t((x < 8 ? 0 : 0x8000) | (x & 7) << 12 | (long_index ? 0x800 : 0) |
                                     (uint8_t(disp))));
                int parity = base_parity < 0 ? -1 : int((base_parity ^ disp) & 1);
                if (acc == ACC_ADDR && address_out) {
                    *address_out = a;
                    address_out->lo += disp + xlo;
                    address_out->hi += disp + xhi;
                    address_out->word_known = false;
                    address_out->parity = parity;
                    return a.pointer;
                }
                return fits(a, a.lo + disp + xlo, a.hi + disp + xhi + extent - 1, acc, unit, parity);
            }
            if (acc == ACC_ADDR) {
                if (!address_out) return false;
                *address_out = a;
                address_out->lo += disp;
                address_out->hi += disp;
                address_out->word_known = false;
                if (a.parity >= 0) address_out->parity = int((a.parity ^ disp) & 1);
                if (!a.known) *address_out = unknown_reg();
                return true;
            }
            int parity = a.parity < 0 ? -1 : int((a.parity ^ disp) & 1);
            if (!fits(a, a.lo + disp, a.hi + disp + extent - 1, acc, unit, parity)) return false;
            if (mode == EA_POSTINC && !step(s, 8 + reg, stepped)) return false;
            return true;
        }
        case EA_ABSW: {
            int64_t v = rnd.chance(60) ? rnd.below(0x1000) : 0xFF8000 + rnd.below(0x8000);
            if (extent > 1) v &= ~1;
            if (v + extent - 1 > (v < 0x8000 ? 0x0FFF : 0xFFFFFF)) v -= 4;
            w.push_back(uint16_t(v));
            if (address_out) *address_out = classified(int32_t(int16_t(uint16_t(v))));
            return true;
        }
        case EA_ABSL: {
            int64_t v = absolute(extent, writes(acc));
            w.push_back(uint16_t(v >> 16));
            w.push_back(uint16_t(v));
            if (address_out) *address_out = classified(v);
            return true;
        }
        case EA_PCDISP: {
            // Inside the program's own slot, so that a program reads the same
            // bytes whatever shares its batch.
            int64_t lo = std::max<int64_t>(slot_lo, int64_t(ext_pc) - 0x300);
            int64_t hi = std::min<int64_t>(slot_hi - extent, int64_t(ext_pc) + 0x300);
            if (lo > hi) return false;
            int64_t disp = lo + rnd.below(uint32_t(hi - lo + 1)) - ext_pc;
            if (extent > 1) disp &= ~1;
            w.push_back(uint16_t(disp));
            if (address_out) *address_out = classified(ext_pc + disp);
            return true;
        }
        case EA_PCINDEX: {
            bool long_index;
            int64_t xlo, xhi;
            int xparity;
            int x = pick_index(s, &long_index, &xlo, &xhi, &xparity);
            if (x < 0) return false;
            int64_t disp = int64_t(rnd.below(256)) - 128;
            if (extent > 1 && acc != ACC_ADDR) {
                if (xparity < 0) return false;
                disp = (disp & ~1) | xparity;  // ext_pc is even
            }
            int64_t lo = ext_pc + disp + xlo, hi = ext_pc + disp + xhi + extent - 1;
            if (lo < slot_lo || hi > slot_hi) return false;
            w.push_back(uint16_t((x < 8 ? 0 : 0x8000) | (x & 7) << 12 | (long_index ? 0x800 : 0) | uint8_t(disp)));
            if (address_out) {
                *address_out = classified(lo);
                address_out->lo = ext_pc + disp + xlo;
                address_out->hi = ext_pc + disp + xhi;
                address_out->word_known = false;
                address_out->parity = xparity < 0 ? -1 : int((xparity ^ disp) & 1);
            }
            return true;
        }
        case EA_IMM: {
            uint32_t v = value32();
            if (size == 4) {
                w.push_back(uint16_t(v >> 16));
                w.push_back(uint16_t(v));
            } else {
                w.push_back(uint16_t(size == 1 ? v & 0xFF : v & 0xFFFF));
            }
            return true;
        }
        default:
            return false;
        }
    }

    // What an address is, as a pointer: exact, with the bounds of its area.
    reg_info classified(int64_t v)
    {
        reg_info r = exact(v);
        uint32_t a = uint32_t(v) & 0xFFFFFF;
        if (uint32_t(v) != a) return r;
        for (int i = 0; i < AREA_COUNT; i++) {
            if (a < AREAS[i].lo || a > AREAS[i].hi) continue;
            if (i == 0) continue;
            r.pointer = true;
            r.blo = AREAS[i].lo;
            r.bhi = AREAS[i].hi;
            r.readable = AREAS[i].read;
            r.writable = AREAS[i].write;
            return r;
        }
        if (a >= 0x100000 && a <= 0x1FFFFF && (a & 0xFFFF) < DT_RAM_DATA_END) {
            r.pointer = true;
            r.blo = a & 0xFF0000;
            r.bhi = r.blo + DT_RAM_DATA_END - 1;
            r.readable = r.writable = true;
        }
        return r;
    }

    bool build(gen_state& s, uint16_t op, std::vector<uint16_t>& w);
    bool plain_instruction(int kind = -1);
    void plain_run(int count);

    // ---- templates ----
    void prologue();
    void anchor(int reg);
    void item();
    void forward_skip();
    void loop();
    void call();
    void jump_table();
    void status_register();
    void user_mode();
    void exception();
    void illegal();
    void movem_pair();
    void stack_pair();
    void frame();
    void bank_switch();
    void device_access();
    void computed_jump();
    void usp_access();
    subroutine make_subroutine();

    gen_state merge(const gen_state& a, const gen_state& b);
    void branch_to(uint32_t at, uint32_t target, bool word_size);
};

// ---- one plain instruction ----

bool generator::build(gen_state& s, uint16_t op, std::vector<uint16_t>& w)
{
    const c68_decoded& d = c68_decode_table()[op];
    int kind = d.kind, size = d.size;
    w.assign(1, op);

    if (kind == K_MOVEM_R2M || kind == K_MOVEM_M2R) {
        bool to_memory = kind == K_MOVEM_R2M;
        int mode = to_memory ? d.dst_mode : d.src_mode, reg = to_memory ? d.dst_reg : d.src_reg;
        uint16_t list = uint16_t(rnd.next());
        if (!to_memory) {
            // Loaded registers must be writable; A7 stays out.
            for (int i = 0; i < 16; i++)
                if ((list >> i & 1) && !may_write(i) && !(mode == EA_POSTINC && i == 8 + reg)) list &= ~(1u << i);
            list &= 0x7FFF;
        }
        if (!list) return false;
        int n = __builtin_popcount(list);
        if (to_memory && mode == EA_PREDEC) {
            // The list is reversed for -(An): bit 15 is D0.
            uint16_t reversed = 0;
            for (int i = 0; i < 16; i++)
                if (list >> i & 1) reversed |= uint16_t(1u << (15 - i));
            w.push_back(reversed);
        } else {
            w.push_back(list);
        }
        int extent = n * size;
        if (mode == EA_PREDEC) {
            if (reg == 7 || !step(s, 8 + reg, -extent)) return false;
            reg_info& a = s.r[8 + reg];
            return fits(a, a.lo, a.hi + extent - 1, ACC_WRITE, 2, a.parity);
        }
        if (mode == EA_POSTINC) {
            if (reg == 7) return false;
            reg_info a = s.r[8 + reg];
            if (!fits(a, a.lo, a.hi + extent - 1, ACC_READ, 2, a.parity)) return false;
            for (int i = 0; i < 16; i++)
                if ((list >> i & 1) && i != 8 + reg) forget(s, i);
            return step(s, 8 + reg, extent);
        }
        if (!operand(s, mode, reg, 2, extent, to_memory ? ACC_WRITE : ACC_READ, w)) return false;
        if (!to_memory)
            for (int i = 0; i < 16; i++)
                if (list >> i & 1) forget(s, i);
        return true;
    }

    if (kind == K_BTST || kind == K_BCHG || kind == K_BCLR || kind == K_BSET) {
        if (d.src_mode == EA_IMM) w.push_back(uint16_t(rnd.below(64)));
        int acc = kind == K_BTST ? ACC_READ : ACC_RMW;
        if (d.dst_mode == EA_IMM) {
            w.push_back(uint16_t(rnd.below(256)));
            return true;
        }
        return operand(s, d.dst_mode, d.dst_reg, 1, 1, acc, w);
    }

    // Source.
    int src_extent = size;
    switch (kind) {
    case K_MULU: case K_MULS: case K_DIVU: case K_DIVS: case K_CHK: case K_MOVE_TO_CCR: src_extent = 2; break;
    case K_MOVEP_M2R: src_extent = 2 * size - 1; break;
    default: break;
    }
    if (kind == K_LEA) {
        reg_info address;
        if (!operand(s, d.src_mode, d.src_reg, 4, 0, ACC_ADDR, w, &address)) return false;
        if (!may_write(8 + d.dst_reg)) return false;
        s.r[8 + d.dst_reg] = address;
        s.r[8 + d.dst_reg].untouched = false;
        return true;
    }
    if (d.src_mode == EA_IMM && (kind == K_DIVU || kind == K_DIVS)) {
        // A zero divisor now and then.
        w.push_back(rnd.chance(15) ? 0 : uint16_t(value32()));
    } else if (!operand(s, d.src_mode, d.src_reg, size, src_extent, ACC_READ, w)) {
        return false;
    }

    // Destination.
    int acc = ACC_RMW, dst_extent = size;
    switch (kind) {
    case K_MOVE: case K_CLR: case K_SCC: case K_MOVE_FROM_SR: case K_MOVEA: case K_MOVEQ: case K_EXT:
    case K_SWAP: case K_MULU: case K_MULS: case K_DIVU: case K_DIVS: case K_MOVEP_M2R:
        acc = ACC_WRITE;
        break;
    case K_CMP: case K_CMPA: case K_CMPI: case K_CMPM: case K_CHK: case K_TST:
        acc = ACC_READ;
        break;
    case K_MOVEP_R2M:
        acc = ACC_WRITE;
        dst_extent = 2 * size - 1;
        break;
    case K_EXG: {
        int x = d.src_mode == EA_DREG ? d.src_reg : 8 + d.src_reg;
        int y = d.dst_mode == EA_DREG ? d.dst_reg : 8 + d.dst_reg;
        if (!may_write(x) || !may_write(y)) return false;
        std::swap(s.r[x], s.r[y]);
        s.r[x].untouched = s.r[y].untouched = false;  // both written
        return true;
    }
    default:
        break;
    }
    if (kind == K_SCC || kind == K_TAS || kind == K_NBCD) dst_extent = 1;
    if (kind == K_MOVE_FROM_SR) dst_extent = 2;
    if ((kind >= K_ASR && kind <= K_ROL) && d.dst_mode != EA_DREG) dst_extent = 2;

    // Exact knowledge from a few forms, applied after the operand checks.
    reg_info before = s.r[d.dst_mode == EA_AREG ? 8 + d.dst_reg : d.dst_reg & 7];
    if ((kind == K_ADDQ || kind == K_SUBQ) && d.dst_mode == EA_AREG) {
        if (d.dst_reg == 7) return false;
        int q = d.src_reg;
        return step(s, 8 + d.dst_reg, kind == K_ADDQ ? q : -q);
    }
    if ((kind == K_ADDA || kind == K_SUBA) && d.src_mode == EA_IMM) {
        if (d.dst_reg == 7) return false;
        uint32_t v = size == 4 ? uint32_t(w[1]) << 16 | w[2] : uint32_t(int32_t(int16_t(w[1])));
        int32_t delta = int32_t(v);
        if (delta > 0x400 || delta < -0x400) {
            if (!may_write(8 + d.dst_reg)) return false;
            forget(s, 8 + d.dst_reg);
            return true;
        }
        return step(s, 8 + d.dst_reg, kind == K_ADDA ? delta : -delta);
    }
    if (!operand(s, d.dst_mode, d.dst_reg, size, dst_extent, acc, w)) return false;
    if (kind == K_MOVEQ && may_write(d.dst_reg)) {
        s.r[d.dst_reg] = exact(int8_t(op & 0xFF));
    } else if (kind == K_MOVEQ) {
        return false;
    } else if (kind == K_MOVE && d.src_mode == EA_IMM && d.dst_mode == EA_DREG) {
        if (size == 4) {
            s.r[d.dst_reg] = exact(int32_t(uint32_t(w[1]) << 16 | w[2]));
        } else if (size == 2) {
            s.r[d.dst_reg] = unknown_reg();
            s.r[d.dst_reg].word_known = true;
            s.r[d.dst_reg].wlo = s.r[d.dst_reg].whi = int16_t(w[1]);
            s.r[d.dst_reg].parity = w[1] & 1;
        }
    } else if (kind == K_MOVEA && d.src_mode == EA_IMM) {
        s.r[8 + d.dst_reg] = classified(size == 4 ? int64_t(int32_t(uint32_t(w[1]) << 16 | w[2]))
                                                  : int64_t(int16_t(w[1])));
    } else if (kind == K_ANDI && d.dst_mode == EA_DREG && size >= 2) {
        uint32_t m = size == 4 ? uint32_t(w[1]) << 16 | w[2] : w[1];
        if (m <= 0x7FFF) {
            reg_info r = size == 4 ? exact(0) : before;
            r.pointer = false;
            if (size == 4) {
                r.lo = 0;
                r.hi = m;
            } else {
                r.known = false;
            }
            r.word_known = true;
            r.wlo = 0;
            r.whi = m;
            r.parity = (m & 1) ? -1 : 0;
            s.r[d.dst_reg] = r;
        }
    }
    return true;
}

// A plain instruction of the given class (or any), emitted when one fits.
bool generator::plain_instruction(int kind)
{
    const kind_lists& l = lists();
    for (int attempt = 0; attempt < 8; attempt++) {
        int k = kind;
        if (k < 0) {
            int total = 0;
            for (const kind_weight& kw : RANDOM_KINDS) total += kw.weight;
            int x = int(rnd.below(uint32_t(total)));
            for (const kind_weight& kw : RANDOM_KINDS) {
                if (x < kw.weight) {
                    k = kw.kind;
                    break;
                }
                x -= kw.weight;
            }
        }
        const std::vector<uint16_t>& ops = l.ops[k];
        for (int tries = 0; tries < 60; tries++) {
            uint16_t op = ops[rnd.below(uint32_t(ops.size()))];
            gen_state s = st;
            std::vector<uint16_t> w;
            if (!build(s, op, w)) continue;
            emit(w);
            st = s;
            // Exceptions return to the next instruction: usually an entry, now
            // and then left to the interpreter.
            if ((k == K_DIVU || k == K_DIVS || k == K_CHK || k == K_TRAPV) && rnd.chance(25)) list(pc);
            return true;
        }
    }
    return false;
}

void generator::plain_run(int count)
{
    for (int i = 0; i < count && room(); i++) plain_instruction();
}

// ---- control flow helpers ----

gen_state generator::merge(const gen_state& a, const gen_state& b)
{
    gen_state m = a;
    for (int i = 0; i < 16; i++) {
        const reg_info &x = a.r[i], &y = b.r[i];
        reg_info r;
        if (x.known && y.known) {
            r.known = true;
            r.lo = std::min(x.lo, y.lo);
            r.hi = std::max(x.hi, y.hi);
        }
        if (x.word_known && y.word_known) {
            r.word_known = true;
            r.wlo = std::min(x.wlo, y.wlo);
            r.whi = std::max(x.whi, y.whi);
        }
        if (x.pointer && y.pointer && x.blo == y.blo && x.bhi == y.bhi) {
            r.pointer = true;
            r.blo = x.blo;
            r.bhi = x.bhi;
            r.readable = x.readable && y.readable;
            r.writable = x.writable && y.writable;
        }
        r.untouched = x.untouched && y.untouched;
        r.parity = x.parity == y.parity ? x.parity : -1;
        m.r[i] = r;
        m.drift[i] = std::abs(a.drift[i]) > std::abs(b.drift[i]) ? a.drift[i] : b.drift[i];
    }
    return m;
}

// A branch at `at` (its opcode already written, its displacement patched here).
void generator::branch_to(uint32_t at, uint32_t target, bool word_size)
{
    int32_t disp = int32_t(target) - int32_t(at + 2);
    uint16_t op = uint16_t((image[at] << 8) | image[at + 1]);
    if (word_size)
        patch(at + 2, uint16_t(disp));
    else
        patch(at, uint16_t((op & 0xFF00) | uint8_t(disp)));
}

// ---- templates ----

// Points register reg (8-14) at a fresh place in a random area.
void generator::anchor(int reg)
{
    if (!may_write(reg)) return;
    int64_t address;
    reg_info r = pointer_into(pick_area(rnd.chance(70)), &address);
    if (rnd.chance(50)) {
        emit({uint16_t(0x41F9 | (reg - 8) << 9), uint16_t(address >> 16), uint16_t(address)});  // LEA (xxx).L,An
    } else {
        emit({uint16_t(0x207C | (reg - 8) << 9), uint16_t(address >> 16), uint16_t(address)});  // MOVEA.L #,An
    }
    st.r[reg] = r;
}

void generator::prologue()
{
    for (int reg = 8; reg < 15; reg++)
        if (rnd.chance(75)) anchor(reg);
    for (int i = 0; i < 3; i++) {
        int dn = int(rnd.below(8));
        int v = int(rnd.below(64)) - 8;
        emit({uint16_t(0x7000 | dn << 9 | uint8_t(v))});  // MOVEQ
        st.r[dn] = exact(v);
    }
}

// Bcc forward over a few instructions; the two paths meet after them.
void generator::forward_skip()
{
    bool word_size = rnd.chance(25);
    int cc = 2 + int(rnd.below(14));
    if (rnd.chance(10)) cc = 0;  // BRA
    uint32_t at = pc;
    if (word_size) emit({uint16_t(0x6000 | cc << 8), 0});
    else emit({uint16_t(0x6000 | cc << 8 | 2)});
    gen_state taken = st;
    uint32_t skipped = pc;
    plain_run(1 + int(rnd.below(3)));
    if (pc == skipped) emit({0x4E71});  // a short branch of 0 would be a word branch
    branch_to(at, pc, word_size);
    st = cc == 0 ? taken : merge(taken, st);
}

// A counted loop: DBcc, or SUBQ and Bcc back; the body may run up to n + 1 times.
void generator::loop()
{
    if (in_loop) return plain_run(1);
    int counter = -1;
    for (int tries = 0; tries < 8 && counter < 0; tries++) {
        int dn = int(rnd.below(8));
        if (may_write(dn)) counter = dn;
    }
    if (counter < 0) return;
    int n = 1 + int(rnd.below(7));
    emit({uint16_t(0x7000 | counter << 9 | n)});  // MOVEQ #n,Dc
    gen_state entry = st;
    entry.r[counter] = unknown_reg();

    // The body starts from the entry state widened by what later rounds may have stepped.
    constexpr int DRIFT = 48;
    gen_state body = entry;
    uint16_t protect = uint16_t(1u << counter);
    for (int i = 0; i < 15; i++) {
        reg_info& r = body.r[i];
        if (!r.known && !r.word_known) continue;
        protect |= uint16_t(1u << i);
        if (!r.pointer) continue;
        int64_t widen = int64_t(n + 1) * DRIFT;
        if (r.lo - widen < r.blo || r.hi + widen > r.bhi) {
            r.pointer = false;  // frozen: neither used nor changed in the body
            continue;
        }
        r.lo -= widen;
        r.hi += widen;
        r.word_known = false;
    }
    uint16_t saved_protect = st.protect;
    int saved_limit = st.drift_limit;
    st = body;
    st.protect = uint16_t(saved_protect | protect);
    st.drift_limit = DRIFT;
    for (int& d : st.drift) d = 0;
    in_loop = true;
    uint32_t head = pc;
    plain_run(1 + int(rnd.below(5)));
    if (rnd.chance(20) && room()) forward_skip();
    in_loop = false;
    gen_state after = st;
    if (rnd.chance(60)) {
        int cc = rnd.chance(70) ? 1 : 2 + int(rnd.below(14));  // DBRA mostly
        emit({uint16_t(0x50C8 | cc << 8 | counter), uint16_t(int32_t(head) - int32_t(pc + 2))});
    } else {
        emit({uint16_t(0x5340 | counter)});  // SUBQ.W #1,Dc
        int32_t disp = int32_t(head) - int32_t(pc + 2);
        int cc = rnd.chance(50) ? 6 : 14;  // BNE or BGT
        if (disp >= -128) emit({uint16_t(0x6000 | cc << 8 | uint8_t(disp))});
        else emit({uint16_t(0x6000 | cc << 8), uint16_t(disp)});
    }
    // After the loop: what the body changed is unknown unless it only stepped pointers.
    st.protect = saved_protect;
    st.drift_limit = saved_limit;
    for (int i = 0; i < 16; i++) {
        if (i == counter) {
            st.r[i] = unknown_reg();
            continue;
        }
        if (protect >> i & 1) {
            reg_info r = entry.r[i];
            if (after.drift[i] != 0 || !after.r[i].known) {
                if (r.pointer) {
                    int64_t widen = int64_t(n + 2) * DRIFT;
                    r.lo -= widen;
                    r.hi += widen;
                    r.word_known = false;
                    if (r.lo < r.blo || r.hi > r.bhi) r = unknown_reg();
                } else {
                    r = unknown_reg();
                }
            }
            st.r[i] = r;
        } else {
            st.r[i] = after.r[i];
        }
    }
    for (int& d : st.drift) d = 0;
}

// The start of a subroutine: its own pointers, a body, RTS or RTR.
subroutine generator::make_subroutine()
{
    subroutine sub{};
    sub.address = pc;
    gen_state outer = st;
    st = gen_state{};
    st.stack_known = false;
    for (int i = 0; i < 15; i++) {
        st.r[i] = unknown_reg();
        st.r[i].untouched = true;
    }
    in_sub = true;
    bool rtr = rnd.chance(25);
    if (rtr) emit({0x40E7});  // MOVE SR,-(A7): RTR takes the flags back with the return
    for (int i = 0; i < 2; i++) anchor(8 + int(rnd.below(6)));
    int items = 2 + int(rnd.below(6));
    for (int i = 0; i < items && room(); i++) {
        switch (rnd.below(10)) {
        case 0: loop(); break;
        case 1: forward_skip(); break;
        case 2: status_register(); break;
        case 3: exception(); break;
        default: plain_instruction(); break;
        }
    }
    emit({uint16_t(rtr ? 0x4E77 : 0x4E75)});
    in_sub = false;
    sub.written = 0;
    for (int i = 0; i < 15; i++) {
        // What the subroutine knows at its end it set itself.
        sub.end[i] = st.r[i];
        if (!st.r[i].untouched) sub.written |= uint16_t(1u << i);
    }
    st = outer;
    return sub;
}

void generator::call()
{
    if (subs.empty()) return plain_run(1);
    const subroutine& sub = subs[rnd.below(uint32_t(subs.size()))];
    if (sub.written & st.protect) return plain_run(1);
    uint32_t at = pc;
    int form = int(rnd.below(7));
    int32_t disp = int32_t(sub.address) - int32_t(at + 2);
    int areg = 8 + int(rnd.below(6));
    switch (form) {
    case 0:
        if (disp >= -128) {
            emit({uint16_t(0x6100 | uint8_t(disp))});  // BSR.S
            break;
        }
        [[fallthrough]];
    case 1: emit({0x6100, uint16_t(disp)}); break;                                            // BSR.W
    case 2: emit({0x4EB9, uint16_t(sub.address >> 16), uint16_t(sub.address)}); break;       // JSR (xxx).L
    case 3:
        if (sub.address < 0x8000) {
            emit({0x4EB8, uint16_t(sub.address)});  // JSR (xxx).W
            break;
        }
        emit({0x4EB9, uint16_t(sub.address >> 16), uint16_t(sub.address)});
        break;
    case 4: emit({0x4EBA, uint16_t(int32_t(sub.address) - int32_t(at + 2))}); break;         // JSR (d16,PC)
    case 5:
        if (!may_write(areg)) return;
        emit({uint16_t(0x41FA | (areg - 8) << 9), uint16_t(int32_t(sub.address) - int32_t(at + 2))});  // LEA (d16,PC),An
        st.r[areg] = classified(sub.address);
        if (rnd.chance(50)) emit({uint16_t(0x4E90 | (areg - 8))});  // JSR (An)
        else emit({uint16_t(0x4EA8 | (areg - 8)), 0});              // JSR (0,An)
        list(sub.address);
        break;
    default: {
        // PEA of the return address, then a jump: a call made by hand.
        uint32_t pea_at = pc;
        emit({0x487A, 0});  // PEA (d16,PC)
        uint32_t jmp_at = pc;
        emit({0x4EF9, uint16_t(sub.address >> 16), uint16_t(sub.address)});  // JMP (xxx).L
        patch(pea_at + 2, uint16_t(int32_t(pc) - int32_t(pea_at + 2)));
        (void)jmp_at;
        list(pc);
        break;
    }
    }
    for (int i = 0; i < 15; i++)
        if (sub.written >> i & 1) st.r[i] = sub.end[i];
}

// A jump table: word offsets, longs through an address register, or a list of branches.
void generator::jump_table()
{
    if (in_loop || !room(0x80)) return plain_run(1);
    int t = -1;
    for (int tries = 0; tries < 8 && t < 0; tries++) {
        int dn = int(rnd.below(8));
        if (may_write(dn)) t = dn;
    }
    int areg = 8 + int(rnd.below(6));
    if (t < 0 || !may_write(areg)) return plain_run(1);
    int cases = 2 + int(rnd.below(3));
    int form = int(rnd.below(3));
    // The index from a data register, reduced to the table's size.
    int src = int(rnd.below(8));
    emit({uint16_t(0x3000 | t << 9 | src)});                 // MOVE.W Ds,Dt
    emit({uint16_t(0x0240 | t), 3});                          // ANDI.W #3,Dt
    if (cases < 4) {
        emit({uint16_t(0x0C40 | t), uint16_t(cases - 1)});    // CMPI.W #cases-1,Dt
        emit({0x6302});                                       // BLS.S +2
        emit({uint16_t(0x7000 | t << 9)});                    // MOVEQ #0,Dt
    }
    std::vector<uint32_t> fixups;  // where each case's address or offset goes
    uint32_t table;
    gen_state entry = st;
    entry.r[t] = unknown_reg();
    if (form == 0) {
        emit({uint16_t(0xD040 | t << 9 | t)});                               // ADD.W Dt,Dt
        emit({uint16_t(0x303B | t << 9), uint16_t(t << 12 | 6)});            // MOVE.W (6,PC,Dt.W),Dt
        emit({uint16_t(0x4EFB), uint16_t(t << 12 | 2)});                     // JMP (2,PC,Dt.W)
        table = pc;
        for (int i = 0; i < cases; i++) {
            fixups.push_back(pc);
            word(0);
        }
        // An odd word after the offsets, as data would end a table: the
        // translator's scan for the table's targets stops there.
        word(0xFFFF);
    } else if (form == 1) {
        emit({uint16_t(0xE548 | t)});                                        // LSL.W #2,Dt
        emit({uint16_t(0x207B | (areg - 8) << 9), uint16_t(t << 12 | 4)});  // MOVEA.L (4,PC,Dt.W),An
        emit({uint16_t(0x4ED0 | (areg - 8))});                               // JMP (An)
        table = pc;
        for (int i = 0; i < cases; i++) {
            fixups.push_back(pc);
            word(0);
            word(0);
        }
        entry.r[areg] = unknown_reg();
    } else {
        emit({uint16_t(0xE548 | t)});                                        // LSL.W #2,Dt
        emit({uint16_t(0x4EFB), uint16_t(t << 12 | 2)});                     // JMP (2,PC,Dt.W)
        table = pc;
        for (int i = 0; i < cases; i++) {
            fixups.push_back(pc);
            emit({0x6000, 0});  // BRA.W case i
        }
    }
    std::vector<uint32_t> join_branches;
    gen_state joined;
    for (int i = 0; i < cases; i++) {
        uint32_t target = pc;
        if (form == 0) patch(fixups[i], uint16_t(int32_t(target) - int32_t(table)));
        if (form == 1) {
            patch(fixups[i], uint16_t(target >> 16));
            patch(fixups[i] + 2, uint16_t(target));
            list(target);
        }
        if (form == 2) patch(fixups[i] + 2, uint16_t(int32_t(target) - int32_t(fixups[i] + 2)));
        st = entry;
        plain_run(1 + int(rnd.below(3)));
        joined = i == 0 ? st : merge(joined, st);
        if (i + 1 < cases) {
            join_branches.push_back(pc);
            emit({0x6000, 0});  // BRA.W join
        }
    }
    for (uint32_t at : join_branches) patch(at + 2, uint16_t(int32_t(pc) - int32_t(at + 2)));
    st = joined;
}

// Status register and condition codes; SR writes keep the mode as it is.
void generator::status_register()
{
    uint16_t s_bit = st.super ? 0x2000 : 0;
    switch (rnd.below(9)) {
    case 0:
        if (in_sub) break;
        emit({0x46FC, uint16_t(s_bit | (rnd.below(8) << 8) | rnd.below(32) | (rnd.chance(10) ? 0x8000 : 0) |
                               (rnd.chance(10) ? 0x04E0 & uint16_t(rnd.next()) : 0))});  // MOVE #,SR
        return;
    case 1: emit({0x027C, uint16_t(0x2000 | uint16_t(rnd.next()))}); return;           // ANDI #,SR
    case 2: emit({0x007C, uint16_t(~0x2000 & uint16_t(rnd.next()) & 0x871F)}); return;  // ORI #,SR
    case 3: emit({0x0A7C, uint16_t(~0x2000 & uint16_t(rnd.next()) & 0x871F)}); return;  // EORI #,SR
    case 4: {
        // MOVE SR,Dn; change the flags; MOVE Dn,SR.
        int dn = int(rnd.below(8));
        if (!may_write(dn)) break;
        emit({uint16_t(0x40C0 | dn)});
        emit({uint16_t(0x0A40 | dn), uint16_t(rnd.below(32))});  // EORI.W #,Dn
        emit({uint16_t(0x46C0 | dn)});
        st.r[dn] = unknown_reg();
        return;
    }
    case 5: plain_instruction(K_MOVE_TO_CCR); return;
    case 6: plain_instruction(K_MOVE_FROM_SR); return;
    case 7: plain_instruction(int(rnd.below(3)) == 0 ? K_ORI_CCR : rnd.chance(50) ? K_ANDI_CCR : K_EORI_CCR); return;
    default: {
        // MOVE (An),SR from a word the program writes first.
        int an = int(rnd.below(6));
        int dn = int(rnd.below(8));
        reg_info& a = st.r[8 + an];
        if (in_sub || !fits(a, a.lo, a.hi + 1, ACC_RMW) || (a.lo & 1) || a.lo != a.hi || a.blo < 0x100000 ||
            a.bhi > 0x1FFFFF)
            break;
        if (!may_write(dn)) break;
        emit({uint16_t(0x40C0 | dn)});                       // MOVE SR,Dn (keeps the mode)
        emit({uint16_t(0x0A40 | dn), uint16_t(rnd.below(32) | 0x0700)});  // EORI.W #,Dn
        emit({uint16_t(0x3080 | an << 9 | dn)});             // MOVE.W Dn,(An)
        emit({uint16_t(0x46D0 | an)});                       // MOVE (An),SR
        st.r[dn] = unknown_reg();
        return;
    }
    }
    plain_run(1);
}

// A stretch in user mode: entered through SR or TRAP #14, left through SR or TRAP #15.
void generator::user_mode()
{
    if (in_sub || in_loop || !st.super || !st.stack_known) return plain_run(1);
    switch (rnd.below(3)) {
    case 0: emit({0x46FC, uint16_t(rnd.below(8) << 8 | rnd.below(32))}); break;  // MOVE #,SR
    case 1: emit({0x027C, 0xDFFF}); break;                                        // ANDI #$DFFF,SR
    default: emit({uint16_t(0x4E40 | TRAP_USER)}); break;                                   // TRAP #14
    }
    std::swap(st.sp, st.other_sp);
    st.super = false;
    int items = 1 + int(rnd.below(4));
    for (int i = 0; i < items && room(); i++) {
        switch (rnd.below(6)) {
        case 0: call(); break;
        case 1: exception(); break;
        case 2: stack_pair(); break;
        default: plain_instruction(); break;
        }
    }
    switch (rnd.below(3)) {
    case 0: emit({0x46FC, uint16_t(0x2000 | rnd.below(8) << 8 | rnd.below(32))}); break;
    case 1: emit({0x007C, 0x2000}); break;  // ORI #$2000,SR
    default: emit({uint16_t(0x4E40 | TRAP_SUPER)}); break;
    }
    std::swap(st.sp, st.other_sp);
    st.super = true;
}

void generator::exception()
{
    switch (rnd.below(6)) {
    case 0: emit({uint16_t(0x4E40 | rnd.below(14))}); return;  // TRAP #n, back at the next instruction
    case 1: illegal(); return;
    case 2: {
        // A divide by a register that is zero now and then.
        int dn = int(rnd.below(8)), dv = int(rnd.below(8));
        if (!may_write(dn) || !may_write(dv) || dn == dv) break;
        bool zero = rnd.chance(50);
        if (zero) emit({uint16_t(0x7000 | dv << 9)});  // MOVEQ #0,Dv
        emit({uint16_t((rnd.chance(50) ? 0x80C0 : 0x81C0) | dn << 9 | dv)});  // DIVU/DIVS Dv,Dn
        st.r[dn] = unknown_reg();
        if (zero) st.r[dv] = exact(0);
        if (rnd.chance(25)) list(pc);
        return;
    }
    case 3: {
        // CHK against a bound that holds the register or not.
        int dn = int(rnd.below(8));
        emit({uint16_t(0x41BC | dn << 9), uint16_t(int16_t(rnd.below(400)) - 100)});  // CHK #,Dn
        if (rnd.chance(25)) list(pc);
        return;
    }
    case 4: {
        // TRAPV after an instruction that may set V.
        emit({0x44FC, uint16_t(rnd.below(32))});  // MOVE #,CCR
        emit({0x4E76});
        if (rnd.chance(25)) list(pc);
        return;
    }
    default: break;
    }
    plain_instruction(rnd.chance(50) ? K_DIVU : K_CHK);
}

// An encoding the 68000 does not define, ILLEGAL, line A or line F; the
// handler steps past its one word.
void generator::illegal()
{
    const std::vector<uint16_t>& l = lists().illegal;
    uint16_t op;
    switch (rnd.below(4)) {
    case 0: op = 0x4AFC; break;
    case 1: op = uint16_t(0xA000 | rnd.below(0x1000)); break;
    case 2: op = uint16_t(0xF000 | rnd.below(0x1000)); break;
    default: op = l[rnd.below(uint32_t(l.size()))]; break;
    }
    emit({op});
    if (rnd.chance(50)) list(pc);  // else the interpreter runs on to the next entry
}

// Registers saved with MOVEM to the stack around some work and loaded back.
void generator::movem_pair()
{
    uint16_t list_mask = uint16_t(rnd.next() & 0x7FFF);
    for (int i = 0; i < 15; i++)
        if (!may_write(i)) list_mask &= ~(1u << i);
    if (!list_mask) return plain_run(1);
    bool l = rnd.chance(60);
    uint16_t reversed = 0;
    for (int i = 0; i < 16; i++)
        if (list_mask >> i & 1) reversed |= uint16_t(1u << (15 - i));
    emit({uint16_t(0x48E7 & ~(l ? 0 : 0x40)), reversed});  // MOVEM.x list,-(A7)
    gen_state saved = st;
    int n = __builtin_popcount(list_mask);
    st.sp -= uint32_t(n * (l ? 4 : 2));
    plain_run(1 + int(rnd.below(4)));
    emit({uint16_t(0x4CDF & ~(l ? 0 : 0x40)), list_mask});  // MOVEM.x (A7)+,list
    st.sp += uint32_t(n * (l ? 4 : 2));
    for (int i = 0; i < 15; i++)
        if (list_mask >> i & 1) st.r[i] = l ? saved.r[i] : unknown_reg();
}

// A value pushed and popped, or PEA and the stack pointer raised again.
void generator::stack_pair()
{
    int a = int(rnd.below(8)), b = int(rnd.below(8));
    if (!may_write(b)) return plain_run(1);
    switch (rnd.below(4)) {
    case 0: emit({uint16_t(0x3F00 | a)}); plain_run(int(rnd.below(3))); emit({uint16_t(0x301F | b << 9)}); break;
    case 1: emit({uint16_t(0x2F00 | a)}); plain_run(int(rnd.below(3))); emit({uint16_t(0x201F | b << 9)}); break;
    case 2: emit({uint16_t(0x1F00 | a)}); plain_run(int(rnd.below(3))); emit({uint16_t(0x101F | b << 9)}); break;
    default:
        emit({0x487A, uint16_t(rnd.next() & 0xFFFE)});  // PEA (d16,PC)
        plain_run(int(rnd.below(2)));
        if (rnd.chance(50)) emit({0x588F});  // ADDQ.L #4,A7
        else emit({0x4FEF, 4});             // LEA (4,A7),A7
        return;
    }
    st.r[b] = unknown_reg();
}

// LINK and UNLK with the frame used through A6 in between.
void generator::frame()
{
    if (!may_write(14) || in_loop) return plain_run(1);
    int size = 4 * (1 + int(rnd.below(8)));
    reg_info saved = st.r[14];
    emit({0x4E56, uint16_t(-size)});  // LINK A6,#-size
    if (st.stack_known) {
        st.sp -= 4;
        reg_info fp = exact(st.sp);
        fp.pointer = true;
        fp.blo = st.sp - uint32_t(size);
        fp.bhi = st.sp - 1;
        fp.readable = fp.writable = true;
        st.r[14] = fp;
        st.sp -= uint32_t(size);
    } else {
        st.r[14] = unknown_reg();
    }
    uint16_t protect = st.protect;
    st.protect |= 1u << 14;
    plain_run(1 + int(rnd.below(4)));
    st.protect = protect;
    emit({0x4E5E});  // UNLK A6
    if (st.stack_known) st.sp += uint32_t(size) + 4;
    st.r[14] = saved;
}

// A bank switch through its register, then reads of the window.
void generator::bank_switch()
{
    uint32_t reg = 0x2FFFF0 + rnd.below(16);
    switch (rnd.below(3)) {
    case 0: emit({0x13FC, uint16_t(rnd.below(8)), 0x002F, uint16_t(reg)}); break;  // MOVE.B #,(xxx).L
    case 1: {
        int dn = int(rnd.below(8));
        emit({uint16_t(0x33C0 | dn), 0x002F, uint16_t(reg & ~1u)});  // MOVE.W Dn,(xxx).L
        break;
    }
    default: {
        int an = 8 + int(rnd.below(6));
        if (!may_write(an)) return;
        emit({uint16_t(0x41F9 | (an - 8) << 9), 0x002F, uint16_t(reg)});  // LEA (xxx).L,An
        emit({uint16_t(0x1080 | (an - 8) << 9 | rnd.below(8))});         // MOVE.B Dn,(An)
        st.r[an] = classified(reg);
        break;
    }
    }
    int dn = int(rnd.below(8));
    if (!may_write(dn)) return;
    uint32_t at = 0x200000 + (rnd.below(0x100000) & ~1u);
    if (rnd.chance(30)) at = 0x2F0000 + (rnd.below(0x10000) & ~1u);  // the page the slow path serves
    if (rnd.chance(10)) at = DT_RANDOM_REGISTER;
    emit({uint16_t(0x3039 | dn << 9), uint16_t(at >> 16), uint16_t(at)});  // MOVE.W (xxx).L,Dn
    st.r[dn] = unknown_reg();
}

// Reads and writes of device registers by absolute address.
void generator::device_access()
{
    static const uint32_t reads8[] = {0x300000, 0x300001, 0x300081, 0x320000, 0x320001, 0x340000, 0x380000,
                                      0x3C0002, 0x3C0007, 0x400000, 0x4001FF, 0xD00010, 0xC00100, 0x800000};
    static const uint32_t writes8[] = {0x300001, 0x320000, 0x3A0003, 0x3A0013, 0x3A000D, 0x3A001D, 0x3A000F,
                                       0x3A001F, 0x3A000B, 0x3A001B, 0x3C0003, 0x3C0004, 0x400001, 0xD00021};
    static const uint32_t words[] = {0x3C0000, 0x3C0002, 0x3C0004, 0x3C0006, 0x3C0008, 0x3C000E,
                                     0x400000, 0x400100, 0x7FFFFE, 0xD00000, 0xD0FFFE, 0x300000};
    int dn = int(rnd.below(8));
    switch (rnd.below(4)) {
    case 0: {
        if (!may_write(dn)) return;
        uint32_t a = reads8[rnd.below(sizeof reads8 / 4)];
        emit({uint16_t(0x1039 | dn << 9), uint16_t(a >> 16), uint16_t(a)});  // MOVE.B (xxx).L,Dn
        st.r[dn] = unknown_reg();
        return;
    }
    case 1: {
        uint32_t a = writes8[rnd.below(sizeof writes8 / 4)];
        emit({uint16_t(0x13C0 | dn), uint16_t(a >> 16), uint16_t(a)});  // MOVE.B Dn,(xxx).L
        return;
    }
    case 2: {
        uint32_t a = words[rnd.below(sizeof words / 4)];
        if (a == 0x300000 || rnd.chance(40)) {
            if (!may_write(dn)) return;
            emit({uint16_t(0x3039 | dn << 9), uint16_t(a >> 16), uint16_t(a)});  // MOVE.W (xxx).L,Dn
            st.r[dn] = unknown_reg();
        } else {
            emit({uint16_t(0x33C0 | dn), uint16_t(a >> 16), uint16_t(a)});  // MOVE.W Dn,(xxx).L
        }
        return;
    }
    default: {
        // A read-modify-write through the slow path.
        uint32_t a = words[rnd.below(sizeof words / 4)];
        if (a == 0x300000) a = 0x400002;
        emit({0x5279, uint16_t(a >> 16), uint16_t(a)});  // ADDQ.W #1,(xxx).L
        return;
    }
    }
}

// PEA of a later instruction and RTS to it: a jump through the stack.
void generator::computed_jump()
{
    uint32_t at = pc;
    emit({0x487A, 0});  // PEA (d16,PC)
    uint32_t rts = pc;
    emit({0x4E75});
    int filler = int(rnd.below(3));
    for (int i = 0; i < filler; i++) emit({0x4E71});  // skipped
    patch(at + 2, uint16_t(int32_t(pc) - int32_t(at + 2)));
    (void)rts;
    list(pc);
}

// MOVE USP both ways while in supervisor mode, the user stack left where it was.
void generator::usp_access()
{
    if (!st.super || !st.stack_known) return plain_run(1);
    int an = int(rnd.below(6));
    if (!may_write(8 + an)) return;
    emit({uint16_t(0x4E68 | an)});  // MOVE USP,An
    reg_info r = exact(st.other_sp);
    r.pointer = true;
    r.blo = st.other_sp - 0x100;
    r.bhi = st.other_sp - 1;
    r.readable = r.writable = true;
    st.r[8 + an] = r;
    plain_run(int(rnd.below(2)));
    if (rnd.chance(50) && may_write(8 + an)) {
        emit({uint16_t(0x207C | an << 9), uint16_t(st.other_sp >> 16), uint16_t(st.other_sp)});  // MOVEA.L #usp
        emit({uint16_t(0x4E60 | an)});  // MOVE An,USP
        st.r[8 + an] = r;
    }
}

void generator::item()
{
    // Keep a few pointers alive.
    int pointers = 0;
    for (int i = 8; i < 15; i++) pointers += st.r[i].pointer;
    if (pointers < 3) anchor(8 + int(rnd.below(7)));
    int x = int(rnd.below(100));
    if (x < 40) plain_run(1 + int(rnd.below(3)));
    else if (x < 47) forward_skip();
    else if (x < 55) loop();
    else if (x < 62) call();
    else if (x < 66) jump_table();
    else if (x < 71) status_register();
    else if (x < 74) user_mode();
    else if (x < 80) exception();
    else if (x < 83) movem_pair();
    else if (x < 86) stack_pair();
    else if (x < 88) frame();
    else if (x < 92) bank_switch();
    else if (x < 96) device_access();
    else if (x < 98) computed_jump();
    else usp_access();
}

uint32_t generator::program()
{
    int count = int(rnd.below(3));
    for (int i = 0; i < count; i++) {
        subs.push_back(make_subroutine());
        list(subs.back().address);
    }
    uint32_t start = pc;
    list(start);
    // Short programs: each entry that no other routine's code covers starts a
    // routine of its own to the program's end.
    limit = std::min(limit, start + MAIN_SIZE);
    st = gen_state{};
    st.sp = DT_SUPER_STACK;
    st.other_sp = DT_USER_STACK;
    prologue();
    while (room()) item();
    emit({0x4EF9, uint16_t(DT_END_PC >> 16), uint16_t(DT_END_PC)});  // JMP end
    return start;
}

void put16(uint8_t* p, uint32_t address, uint16_t v)
{
    p[address] = uint8_t(v >> 8);
    p[address + 1] = uint8_t(v);
}

void put32(uint8_t* p, uint32_t address, uint32_t v)
{
    put16(p, address, uint16_t(v >> 16));
    put16(p, address + 2, uint16_t(v));
}

}  // namespace

uint64_t program_seed(uint64_t seed, uint64_t program)
{
    rng r(seed ^ (program * 0xD6E8FEB86659FD93ull));
    return r.next();
}

void build_fixed_image(std::vector<uint8_t>* program, std::vector<uint8_t>* system, std::vector<uint32_t>* listed)
{
    program->assign(DT_PROGRAM_SIZE, 0);
    system->assign(0x20000, 0);
    uint8_t* p = program->data();
    // Line F words wherever nothing is placed: code that a stray root reaches ends at once.
    memset(p + 0x100, 0xFF, ROM_DATA - 0x100);
    rng r(0x5EED);
    for (uint32_t a = ROM_DATA; a < DT_PROGRAM_SIZE; a++) p[a] = uint8_t(r.next());
    for (uint32_t a = 0x100; a < 0x20000; a++) (*system)[a] = uint8_t(r.next());

    // Handlers. Illegal encodings and lines A and F skip their word; the
    // others count and return, some changing the flags or the mode they
    // return to. Counters are words at DT_COUNTERS + 2 * vector.
    uint32_t at = HANDLERS;
    uint32_t handler[64] = {};
    auto count_word = [&](int vector) {
        uint32_t c = DT_COUNTERS + 2 * uint32_t(vector);
        put16(p, at, 0x5279);  // ADDQ.W #1,(xxx).L
        put32(p, at + 2, c);
        at += 6;
    };
    for (int v : {4, 10, 11}) {
        handler[v] = at;
        count_word(v);
        put16(p, at, 0x54AF);  // ADDQ.L #2,(2,A7)
        put16(p, at + 2, 2);
        put16(p, at + 4, 0x4E73);  // RTE
        at += 6;
    }
    for (int v : {5, 6, 7}) {
        handler[v] = at;
        count_word(v);
        put16(p, at, 0x4E73);
        at += 2;
    }
    for (int n = 0; n < 16; n++) {
        handler[32 + n] = at;
        count_word(32 + n);
        if (n == TRAP_USER) {
            put16(p, at, 0x0257);  // ANDI.W #$DFFF,(A7)
            put16(p, at + 2, 0xDFFF);
        } else if (n == TRAP_SUPER) {
            put16(p, at, 0x0057);  // ORI.W #$2000,(A7)
            put16(p, at + 2, 0x2000);
        } else {
            put16(p, at, 0x0A57);  // EORI.W #n,(A7): flags changed on the way back
            put16(p, at + 2, uint16_t(n & 0x1F));
        }
        put16(p, at + 4, 0x4E73);
        at += 6;
    }
    // Vectors: unused ones lead to the end, where the run stops.
    for (int v = 0; v < 64; v++) {
        uint32_t target = handler[v] ? handler[v] : DT_END_PC;
        if (v == 0) target = DT_SUPER_STACK;
        put32(p, 4 * uint32_t(v), target);
        if (v < 32) put32(system->data(), 4 * uint32_t(v), target);
        if (handler[v]) listed->push_back(handler[v]);
    }
    put16(p, DT_END_PC, 0x60FE);  // BRA.S *
}

uint32_t generate_program(uint64_t seed, uint32_t base, uint8_t* program, std::vector<uint32_t>* listed)
{
    memset(program + base, 0xFF, DT_SLOT_SIZE);
    generator g(seed, base, program, listed);
    return g.program();
}

void set_initial_state(uint64_t seed, uint32_t start)
{
    rng r(seed);
    bus_reset();
    machine_reset_devices();
    cpu_state_record& c = cpu_state;
    c = cpu_state_record{};
    c.cycle_count = int64_t(r.below(1u << 30));  // the devices read it: a run must not depend on earlier ones
    static const uint32_t special[] = {0, 1, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0x8000, 0xFFFF, 0x7FFF, 0x80};
    for (int i = 0; i < 8; i++)
        c.d[i] = r.chance(30) ? special[r.below(9)] : uint32_t(r.next());
    for (int i = 0; i < 7; i++) c.a[i] = uint32_t(r.next());
    c.a[7] = DT_SUPER_STACK;
    c.other_sp = DT_USER_STACK;
    c.s = 1;
    c.irq_mask = uint8_t(r.below(8));
    c.x = uint8_t(r.below(2));
    c.n = uint8_t(r.below(2));
    c.z = uint8_t(r.below(2));
    c.v = uint8_t(r.below(2));
    c.c = uint8_t(r.below(2));
    c.pc = start;
    for (uint32_t i = 0; i < DT_RAM_DATA_END; i++) work_ram[i] = uint8_t(r.next());
    for (uint32_t i = DT_RAM_DATA_END; i < BUS_PAGE_SIZE; i++) work_ram[i] = 0;
    for (uint32_t i = 0; i < BUS_PAGE_SIZE; i++) backup_ram[i] = uint8_t(r.next());
    for (int bank = 0; bank < 2; bank++)
        for (int i = 0; i < 4096; i++) devices.palette[bank][i] = uint16_t(r.next());
    for (int i = 0; i < 4096; i++) devices.vram[i] = uint16_t(r.next());
    devices.vram_modulo = uint16_t(r.below(4));
    devices.sound_reply = uint8_t(r.next());
    if (r.chance(50)) bank_switch_write(0x2FFFF0, 1);
    if (r.chance(30)) backup_ram_lock(0);
}
