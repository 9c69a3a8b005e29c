// Arithmetic and logic: ADD, SUB, CMP, AND, OR, EOR with their immediate,
// quick, address and extended forms; NEG, NEGX, NOT; MULU, MULS, DIVU, DIVS;
// CHK; ABCD, SBCD, NBCD.
#include "cpu68k/core.h"

namespace {

// Compile-time selectors for alu. OP_CMP computes like OP_SUB, but leaves X alone and its result
// is never stored.
enum { OP_ADD, OP_SUB, OP_CMP, OP_AND, OP_OR, OP_EOR };

// Relies on the EA_* numbering: 2 to 8 are the alterable memory modes, while PC-relative and
// immediate operands lie above.
constexpr bool is_mem_mode(int m) { return m >= EA_IND && m <= EA_ABSL; }

// The sum is formed in 64 bits so that the carry out of a long lands in bit 32. V is set when both
// operands differ in sign from the result: byte $7F + $01 gives $80, with V set and C clear.
template <int S> inline uint32_t add_flags(uint32_t s, uint32_t d)
{
    uint64_t wide = uint64_t(d & size_mask<S>) + (s & size_mask<S>);
    uint32_t r = uint32_t(wide) & size_mask<S>;
    C.f->x = C.f->c = uint32_t(wide >> size_bits<S>) & 1;
    C.f->v = msb<S>((s ^ r) & (d ^ r));
    set_nz<S>(r);
    return r;
}
// Computes d - s. Both operands are masked first, because the borrow is simply s > d. set_x is
// false for compares, which must not disturb X. Byte $80 - $01 gives $7F with V set and C clear.
template <int S> inline uint32_t sub_flags(uint32_t s, uint32_t d, bool set_x)
{
    s &= size_mask<S>;
    d &= size_mask<S>;
    uint32_t r = (d - s) & size_mask<S>;
    C.f->c = s > d;
    if (set_x) C.f->x = C.f->c;
    C.f->v = msb<S>((s ^ d) & (d ^ r));
    set_nz<S>(r);
    return r;
}

template <int OP, int S> inline uint32_t alu(uint32_t s, uint32_t d)
{
    if constexpr (OP == OP_ADD) return add_flags<S>(s, d);
    else if constexpr (OP == OP_SUB) return sub_flags<S>(s, d, true);
    else if constexpr (OP == OP_CMP) return sub_flags<S>(s, d, false);
    else {
        uint32_t r = OP == OP_AND ? (s & d) : OP == OP_OR ? (s | d) : (s ^ d);
        r &= size_mask<S>;
        set_logic<S>(r);
        return r;
    }
}

// <ea>,Dn
template <int OP, int M, int S> void op_to_reg(uint32_t op)
{
    uint32_t s = ea_read<M, S>(op & 7);
    int dn = (op >> 9) & 7;
    uint32_t r = alu<OP, S>(s, DREG(dn));
    // A compare only wants the flags, so the result is dropped.
    if constexpr (OP != OP_CMP) dreg_write<S>(dn, r);
}
// Shared tail of Dn,<ea> and #imm,<ea>: the destination is read, changed and written back.
template <int OP, int M, int S> inline void modify_ea(int reg, uint32_t s)
{
    if constexpr (M == EA_DREG) {
        uint32_t r = alu<OP, S>(s, DREG(reg));
        if constexpr (OP != OP_CMP) dreg_write<S>(reg, r);
    } else {
        // The address is worked out once and used for both read and write; calling ea_address
        // again would step (An)+ or -(An) a second time and fetch further extension words.
        uint32_t a = ea_address<M, S>(reg);
        uint32_t r = alu<OP, S>(s, mem_read<S>(a));
        if constexpr (OP != OP_CMP) mem_write<S>(a, r);
    }
}
template <int OP, int M, int S> void op_to_ea(uint32_t op) { modify_ea<OP, M, S>(op & 7, DREG((op >> 9) & 7)); }
template <int OP, int M, int S> void op_imm(uint32_t op)
{
    // The immediate precedes the destination's extension words, so it must be fetched before
    // modify_ea. Byte immediates occupy a word and are masked down to the low byte.
    uint32_t s = S == 4 ? fetch32() : fetch16() & size_mask<S>;
    modify_ea<OP, M, S>(op & 7, s);
}
template <int OP, int M, int S> void op_quick(uint32_t op)
{
    uint32_t q = (op >> 9) & 7;
    // The 3-bit field encodes 1 to 8, with 0 standing for 8.
    if (!q) q = 8;
    if constexpr (M == EA_AREG) {
        // All 32 bits, no flags, whatever the size.
        if constexpr (OP == OP_ADD) AREG(op & 7) += q;
        else AREG(op & 7) -= q;
    } else {
        modify_ea<OP, M, S>(op & 7, q);
    }
}
// Address-register arithmetic works on all 32 bits. A word source is sign-extended, so ADDA.W with
// $FFFF subtracts 1. ADDA and SUBA set no flags; CMPA compares as a long even when the source is a
// word.
template <int OP, int M, int S> void op_address(uint32_t op)
{
    uint32_t s = sign_extend<S>(ea_read<M, S>(op & 7));
    int an = (op >> 9) & 7;
    if constexpr (OP == OP_ADD) AREG(an) += s;
    else if constexpr (OP == OP_SUB) AREG(an) -= s;
    else sub_flags<4>(s, AREG(an), false);
}

enum { UN_NEG, UN_NEGX, UN_NOT };
// Negation and complement of one operand. The flags are set here; op_single does the reading and
// storing.
template <int U, int S> inline uint32_t unary(uint32_t v)
{
    v &= size_mask<S>;
    if constexpr (U == UN_NOT) {
        uint32_t r = ~v & size_mask<S>;
        set_logic<S>(r);
        return r;
    } else if constexpr (U == UN_NEG) {
        uint32_t r = (0 - v) & size_mask<S>;
        C.f->x = C.f->c = v != 0;
        // Operand and result share the sign bit only for the most negative value: byte $80 negates
        // to $80 and sets V.
        C.f->v = msb<S>(v & r);
        set_nz<S>(r);
        return r;
    } else {
        // The result needs the incoming X, so it is computed before the next line overwrites X.
        uint32_t r = (0 - v - C.f->x) & size_mask<S>;
        // 0 - v - X borrows unless both v and X are zero.
        C.f->x = C.f->c = (v != 0) || C.f->x;
        C.f->v = msb<S>(v & r);
        C.f->n = msb<S>(r);
        // Z is only ever cleared, so after a chain of operations on a multi-word number it tells
        // whether the whole number is zero. The program must set Z before the first step.
        if (r) C.f->z = 0;
        return r;
    }
}
template <int U, int M, int S> void op_single(uint32_t op)
{
    if constexpr (M == EA_DREG) {
        dreg_write<S>(op & 7, unary<U, S>(DREG(op & 7)));
    } else {
        uint32_t a = ea_address<M, S>(op & 7);
        mem_write<S>(a, unary<U, S>(mem_read<S>(a)));
    }
}

// Add with X as carry in. Byte $FF + $00 with X set gives 0 with C and X set, and leaves Z as it
// was, for the same multi-word reason as NEGX.
template <int S> inline uint32_t addx(uint32_t s, uint32_t d)
{
    s &= size_mask<S>;
    d &= size_mask<S>;
    uint64_t wide = uint64_t(d) + s + C.f->x;
    uint32_t r = uint32_t(wide) & size_mask<S>;
    C.f->x = C.f->c = uint32_t(wide >> size_bits<S>) & 1;
    C.f->v = msb<S>((s ^ r) & (d ^ r));
    C.f->n = msb<S>(r);
    if (r) C.f->z = 0;
    return r;
}
template <int S> inline uint32_t subx(uint32_t s, uint32_t d)
{
    s &= size_mask<S>;
    d &= size_mask<S>;
    uint32_t r = (d - s - C.f->x) & size_mask<S>;
    // Compared in 64 bits: with s = $FFFFFFFF and X set, a 32-bit sum would wrap to 0 and lose the
    // borrow. The old X is still needed here and in the line above.
    C.f->x = C.f->c = uint64_t(s) + C.f->x > d;
    C.f->v = msb<S>((s ^ d) & (d ^ r));
    C.f->n = msb<S>(r);
    if (r) C.f->z = 0;
    return r;
}
template <bool SUB, bool MEM, int S> void op_addx(uint32_t op)
{
    int ry = op & 7, rx = (op >> 9) & 7;
    if constexpr (MEM) {
        // Source first: step Ay and read, then step Ax and read, then write.
        uint32_t s = mem_read<S>(ea_address<EA_PREDEC, S>(ry));
        // If both operands name the same register, it has already stepped once, so the destination
        // lies one operand below the source.
        uint32_t a = ea_address<EA_PREDEC, S>(rx);
        uint32_t d = mem_read<S>(a);
        mem_write<S>(a, SUB ? subx<S>(s, d) : addx<S>(s, d));
    } else {
        dreg_write<S>(rx, SUB ? subx<S>(DREG(ry), DREG(rx)) : addx<S>(DREG(ry), DREG(rx)));
    }
}
// Steps and reads Ay before Ax; with the same register twice, two neighbouring operands are
// compared.
template <int S> void op_cmpm(uint32_t op)
{
    uint32_t s = mem_read<S>(ea_address<EA_POSTINC, S>(op & 7));
    uint32_t d = mem_read<S>(ea_address<EA_POSTINC, S>((op >> 9) & 7));
    sub_flags<S>(s, d, false);
}

template <int M> void op_mulu(uint32_t op)
{
    uint32_t s = ea_read<M, 2>(op & 7);
    int dn = (op >> 9) & 7;
    // The largest product, $FFFF * $FFFF = $FFFE0001, still fits 32 bits. Nothing masks s here, so
    // ea_read has to deliver the word with its upper bits clear.
    uint32_t r = (DREG(dn) & 0xFFFF) * s;
    DREG(dn) = r;
    set_logic<4>(r);
    // Two cycles per 1 bit on top of the base cost: a multiplier of $00FF adds 16.
    C.used += 2 * __builtin_popcount(s);
}
template <int M> void op_muls(uint32_t op)
{
    uint32_t s = ea_read<M, 2>(op & 7);
    int dn = (op >> 9) & 7;
    uint32_t r = uint32_t(int32_t(int16_t(DREG(dn))) * int32_t(int16_t(s)));
    DREG(dn) = r;
    set_logic<4>(r);
    // The XOR marks each bit that differs from its lower neighbour, with a 0 below bit 0. $FFFF
    // has one change and adds 2 cycles, $5555 has sixteen and adds 32.
    C.used += 2 * __builtin_popcount((s ^ (s << 1)) & 0xFFFF);
}
template <int M> void op_divu(uint32_t op)
{
    uint32_t s = ea_read<M, 2>(op & 7);
    // Division by zero raises vector 5 and leaves Dn alone. REG_PC is passed after ea_read, so it
    // lies past the source's extension words.
    if (!s) {
        raise_exception(5, REG_PC);
        return;
    }
    int dn = (op >> 9) & 7;
    uint32_t q = DREG(dn) / s;
    // A quotient over 16 bits cannot be stored, so Dn keeps its old value.
    if (q > 0xFFFF) {
        C.f->v = 1;  // overflow: only V changes
        return;
    }
    // Remainder in the upper word, quotient in the lower: $00010005 / $10 gives $00051000.
    DREG(dn) = (DREG(dn) % s) << 16 | q;
    set_logic<2>(q);
}
template <int M> void op_divs(uint32_t op)
{
    int32_t s = int16_t(ea_read<M, 2>(op & 7));
    if (!s) {
        raise_exception(5, REG_PC);
        return;
    }
    int dn = (op >> 9) & 7;
    int32_t d = int32_t(DREG(dn));
    // Must be tested before dividing: the quotient 2147483648 does not fit int32_t, and the C++
    // division would be undefined.
    if (d == INT32_MIN && s == -1) {
        DREG(dn) = 0;
        C.f->n = C.f->v = C.f->c = 0;
        C.f->z = 1;
        return;
    }
    // C++ division truncates toward zero and the remainder takes the dividend's sign: -7 / 2 gives
    // -3 and -1, stored as $FFFFFFFD.
    int32_t q = d / s, r = d % s;
    if (q < -32768 || q > 32767) {
        C.f->v = 1;
        return;
    }
    DREG(dn) = (uint32_t(r) & 0xFFFF) << 16 | (uint32_t(q) & 0xFFFF);
    set_logic<2>(uint32_t(q));
}
// Signed word check of Dn against 0 and the bound, both ends allowed. Z, V and C are written on
// every path, N only when vector 6 is raised: 1 for a negative value, 0 for one above the bound.
template <int M> void op_chk(uint32_t op)
{
    int32_t bound = int16_t(ea_read<M, 2>(op & 7));
    int32_t v = int16_t(DREG((op >> 9) & 7));
    C.f->z = v == 0;
    C.f->v = 0;
    C.f->c = 0;
    if (v < 0 || v > bound) {
        C.f->n = v < 0;
        raise_exception(6, REG_PC);
    }
}

// Packed decimal add with X. The binary sum gets 6 added when the low digits exceed 9: $38 + $45
// is $7D, corrected to $83.
inline uint32_t abcd(uint32_t s, uint32_t d)
{
    s &= 0xFF;
    d &= 0xFF;
    uint32_t low = (s & 0x0F) + (d & 0x0F) + C.f->x;
    uint32_t r = s + d + C.f->x + (low > 9 ? 6 : 0);
    C.f->x = C.f->c = r > 0x99;
    // Takes the decimal hundred out, which now lives in X and C: $99 + $01 reaches $A0 after the
    // low correction and ends as $00 with carry.
    if (C.f->c) r -= 0xA0;
    C.f->v = ((~low & r) >> 7) & 1;
    C.f->n = (r >> 7) & 1;
    if (r & 0xFF) C.f->z = 0;
    return r & 0xFF;
}
// Packed decimal d - s - X. A borrow from the low digit takes off 6, one from the whole byte $60:
// $42 - $15 is $2D, corrected to $27; $00 - $01 ends as $99 with X set.
inline uint32_t sbcd(uint32_t s, uint32_t d)
{
    s &= 0xFF;
    d &= 0xFF;
    uint32_t bin = (d - s - C.f->x) & 0x1FF;
    uint32_t r = bin;
    uint32_t low_borrow = (d & 0x0F) < (s & 0x0F) + C.f->x;
    if (low_borrow) r -= 6;
    uint32_t carry = d < s + C.f->x;
    if (carry) r -= 0x60;
    r &= 0x1FF;
    // The second test catches a borrow caused by the low correction itself, which happens with
    // non-decimal digits: $10 - $0F is 1, and taking off 6 goes below zero.
    C.f->x = C.f->c = carry || (r > 0xFF) ? 1 : 0;
    C.f->v = ((bin & ~r) >> 7) & 1;
    C.f->n = (r >> 7) & 1;
    if (r & 0xFF) C.f->z = 0;
    return r & 0xFF;
}
// Follows the operand order of op_addx: Ay is stepped and read before Ax.
template <bool SUB, bool MEM> void op_bcd(uint32_t op)
{
    int ry = op & 7, rx = (op >> 9) & 7;
    if constexpr (MEM) {
        uint32_t s = interp_read8(ea_address<EA_PREDEC, 1>(ry));
        uint32_t a = ea_address<EA_PREDEC, 1>(rx);
        uint32_t d = interp_read8(a);
        interp_write8(a, SUB ? sbcd(s, d) : abcd(s, d));
    } else {
        dreg_write<1>(rx, SUB ? sbcd(DREG(ry), DREG(rx)) : abcd(DREG(ry), DREG(rx)));
    }
}
// Negation is 0 - value - X through sbcd, so the operand is passed as the source: $25 with X clear
// becomes $75 with X set.
template <int M> void op_nbcd(uint32_t op)
{
    if constexpr (M == EA_DREG) {
        dreg_write<1>(op & 7, sbcd(DREG(op & 7), 0));
    } else {
        uint32_t a = ea_address<M, 1>(op & 7);
        interp_write8(a, sbcd(interp_read8(a), 0));
    }
}

// Turns the run-time mode into a template argument and calls f for Dn or alterable memory. For
// other modes f is not even instantiated, and the result is nullptr.
template <typename F> c68_handler data_alterable(int m, F f)
{
    return with_mode(m, [&](auto M) -> c68_handler {
        constexpr int mm = TV(M);
        if constexpr (mm == EA_DREG || is_mem_mode(mm)) return f(M);
        else return nullptr;
    });
}

template <int OP> c68_handler pick_two_operand(const c68_decoded& d)
{
    return with_size(d.size, [&](auto S) -> c68_handler {
        constexpr int s = TV(S);
        // EOR has no <ea>,Dn form, so EOR Dn,Dm is handled as Dn,<ea> with a data register as
        // destination.
        if (d.dst_mode == EA_DREG && (OP != OP_EOR))
            return with_mode(d.src_mode, [&](auto M) -> c68_handler { return op_to_reg<OP, TV(M), s>; });
        return data_alterable(d.dst_mode, [&](auto M) -> c68_handler { return op_to_ea<OP, TV(M), s>; });
    });
}
template <int OP> c68_handler pick_imm(const c68_decoded& d)
{
    return with_size(d.size, [&](auto S) -> c68_handler {
        return data_alterable(d.dst_mode, [&](auto M) -> c68_handler {
            return op_imm<OP, TV(M), TV(S)>;
        });
    });
}
template <int OP> c68_handler pick_quick(const c68_decoded& d)
{
    return with_size(d.size, [&](auto S) -> c68_handler {
        return with_mode(d.dst_mode, [&](auto M) -> c68_handler {
            constexpr int m = TV(M);
            // Modes 0 to 8, which unlike data_alterable includes An; op_quick treats that case
            // separately.
            if constexpr (m <= EA_ABSL) return op_quick<OP, m, TV(S)>;
            else return nullptr;
        });
    });
}
template <int OP> c68_handler pick_address(const c68_decoded& d)
{
    return with_size(d.size, [&](auto S) -> c68_handler {
        return with_mode(d.src_mode, [&](auto M) -> c68_handler {
            return op_address<OP, TV(M), TV(S)>;
        });
    });
}
template <int U> c68_handler pick_single(const c68_decoded& d)
{
    return with_size(d.size, [&](auto S) -> c68_handler {
        return data_alterable(d.dst_mode, [&](auto M) -> c68_handler {
            return op_single<U, TV(M), TV(S)>;
        });
    });
}
}  // namespace

// Chooses the handler instantiation for a decoded instruction, or nullptr for a kind that does not
// belong to this group.
c68_handler pick_alu(uint16_t op, const c68_decoded& d)
{
    (void)op;
    // Tells the -(Ay),-(Ax) form from the register form; only ADDX, SUBX, ABCD and SBCD look at
    // it.
    bool mem = d.src_mode == EA_PREDEC;
    switch (d.kind) {
    case K_ADD: return pick_two_operand<OP_ADD>(d);
    case K_SUB: return pick_two_operand<OP_SUB>(d);
    case K_CMP: return pick_two_operand<OP_CMP>(d);
    case K_AND: return pick_two_operand<OP_AND>(d);
    case K_OR: return pick_two_operand<OP_OR>(d);
    case K_EOR: return pick_two_operand<OP_EOR>(d);
    case K_ADDI: return pick_imm<OP_ADD>(d);
    case K_SUBI: return pick_imm<OP_SUB>(d);
    case K_CMPI: return pick_imm<OP_CMP>(d);
    case K_ANDI: return pick_imm<OP_AND>(d);
    case K_ORI: return pick_imm<OP_OR>(d);
    case K_EORI: return pick_imm<OP_EOR>(d);
    case K_ADDQ: return pick_quick<OP_ADD>(d);
    case K_SUBQ: return pick_quick<OP_SUB>(d);
    case K_ADDA: return pick_address<OP_ADD>(d);
    case K_SUBA: return pick_address<OP_SUB>(d);
    case K_CMPA: return pick_address<OP_CMP>(d);
    case K_NEG: return pick_single<UN_NEG>(d);
    case K_NEGX: return pick_single<UN_NEGX>(d);
    case K_NOT: return pick_single<UN_NOT>(d);
    case K_ADDX:
        return with_size(d.size, [&](auto S) -> c68_handler {
            return mem ? op_addx<false, true, TV(S)> : op_addx<false, false, TV(S)>;
        });
    case K_SUBX:
        return with_size(d.size, [&](auto S) -> c68_handler {
            return mem ? op_addx<true, true, TV(S)> : op_addx<true, false, TV(S)>;
        });
    case K_CMPM:
        return with_size(d.size, [](auto S) -> c68_handler { return op_cmpm<TV(S)>; });
    case K_MULU: return with_mode(d.src_mode, [&](auto M) -> c68_handler { return op_mulu<TV(M)>; });
    case K_MULS: return with_mode(d.src_mode, [&](auto M) -> c68_handler { return op_muls<TV(M)>; });
    case K_DIVU: return with_mode(d.src_mode, [&](auto M) -> c68_handler { return op_divu<TV(M)>; });
    case K_DIVS: return with_mode(d.src_mode, [&](auto M) -> c68_handler { return op_divs<TV(M)>; });
    case K_CHK: return with_mode(d.src_mode, [&](auto M) -> c68_handler { return op_chk<TV(M)>; });
    case K_ABCD: return mem ? op_bcd<false, true> : op_bcd<false, false>;
    case K_SBCD: return mem ? op_bcd<true, true> : op_bcd<true, false>;
    case K_NBCD: return data_alterable(d.dst_mode, [&](auto M) -> c68_handler { return op_nbcd<TV(M)>; });
    default: return nullptr;
    }
}
