// Shifts and rotates (register and memory forms) and the bit instructions.
#include "cpu68k/core.h"

namespace {

// Runs shifts, rotates and single-bit operations, and picks the handler for each from its decoded
// form. The three shift handlers differ only in where the count and operand come from; shift
// computes the result and the flags for them. The bit handlers share bit_apply for the forms that
// change a bit. pick_shift maps the instruction kind to an operation constant, and the pickers
// below it fix size, mode and count source as template arguments.
enum { SH_ASL, SH_ASR, SH_LSL, SH_LSR, SH_ROXL, SH_ROXR, SH_ROL, SH_ROR };

// One shift or rotate of v by n (0-63) positions at size S, with the edge rules
// of counts at and past the width; sets every flag the class defines.
template <int T, int S> inline uint32_t shift(uint32_t v, uint32_t n)
{
    constexpr uint32_t bits = size_bits<S>;
    constexpr uint32_t mask = size_mask<S>;
    v &= mask;
    uint32_t r = v;
    C.f->v = 0;
    if constexpr (T == SH_ASL) {
        if (n == 0) {
            // A zero count clears C but leaves X as it was; N and Z are still set from the value
            // below.
            C.f->c = 0;
        } else if (n < bits) {
            r = (v << n) & mask;
            C.f->x = C.f->c = (v >> (bits - n)) & 1;
            // V is set if the sign bit changes at any point during the shift, which holds when the
            // top n + 1 bits are not all equal. For byte 0x40 shifted by 1, top is 0xC0 and t is
            // 0x40, so V is set and the result is 0x80.
            uint32_t top = (mask << (bits - n - 1)) & mask;
            uint32_t t = v & top;
            C.f->v = t != 0 && t != top;
        } else {
            r = 0;
            // At exactly the width, the last bit out is bit 0; past it only zeros leave. The sign
            // changes at some point unless the value was 0.
            C.f->x = C.f->c = n == bits ? (v & 1) : 0;
            C.f->v = v != 0;
        }
    } else if constexpr (T == SH_ASR) {
        if (n == 0) {
            C.f->c = 0;
        } else if (n < bits) {
            r = uint32_t(int32_t(sign_extend<S>(v)) >> n) & mask;
            C.f->x = C.f->c = (v >> (n - 1)) & 1;
        } else {
            // From the width on, every result bit and the last bit out are copies of the sign.
            C.f->x = C.f->c = msb<S>(v);
            r = C.f->c ? mask : 0;
        }
    } else if constexpr (T == SH_LSL) {
        if (n == 0) {
            C.f->c = 0;
        } else if (n <= bits) {
            // Widened to 64 bits because n can be 32 for a long, and shifting a 32-bit value by 32
            // is undefined in C++.
            r = uint32_t((uint64_t(v) << n) & mask);
            C.f->x = C.f->c = (v >> (bits - n)) & 1;
        } else {
            r = 0;
            C.f->x = C.f->c = 0;
        }
    } else if constexpr (T == SH_LSR) {
        if (n == 0) {
            C.f->c = 0;
        } else if (n <= bits) {
            r = uint32_t(uint64_t(v) >> n);
            C.f->x = C.f->c = (v >> (n - 1)) & 1;
        } else {
            r = 0;
            C.f->x = C.f->c = 0;
        }
    } else if constexpr (T == SH_ROL || T == SH_ROR) {
        if (n == 0) {
            C.f->c = 0;
        } else {
            uint32_t m = n % bits;
            // A multiple of the width leaves the value as it was, and the guard also avoids a
            // shift by the full width. C is still taken from the result: ROR.W of 0x0001 by 17 has
            // m = 1 and gives 0x8000 with C set. X is untouched.
            if (m) {
                if constexpr (T == SH_ROL) r = ((v << m) | (v >> (bits - m))) & mask;
                else r = ((v >> m) | (v << (bits - m))) & mask;
            }
            C.f->c = T == SH_ROL ? (r & 1) : msb<S>(r);
        }
    } else {  // ROXL, ROXR: through X over bits + 1 positions
        uint32_t m = n % (bits + 1);
        if (m) {
            // X sits just above the value as the extra bit of the ring, which makes 33 bits for a
            // long. ROXL.B by 1 of 0x80 with X clear turns 0x080 into 0x100: the result is 0 and X
            // is 1.
            uint64_t wide = uint64_t(C.f->x) << bits | v;
            uint64_t all = (uint64_t(1) << (bits + 1)) - 1;
            if constexpr (T == SH_ROXL) wide = ((wide << m) | (wide >> (bits + 1 - m))) & all;
            else wide = ((wide >> m) | (wide << (bits + 1 - m))) & all;
            r = uint32_t(wide) & mask;
            C.f->x = uint32_t(wide >> bits) & 1;
        }
        // C copies X even when nothing rotated, so a zero count gives C = X, not 0.
        C.f->c = C.f->x;
    }
    set_nz<S>(r);
    return r;
}

template <int T, int S> void op_shift_imm(uint32_t op)
{
    uint32_t n = (op >> 9) & 7;
    // The 3-bit field encodes counts 1-8, with 0 standing for 8.
    if (!n) n = 8;
    dreg_write<S>(op & 7, shift<T, S>(DREG(op & 7), n));
}
template <int T, int S> void op_shift_reg(uint32_t op)
{
    uint32_t n = DREG((op >> 9) & 7) & 63;
    // The cost follows the count modulo 64, not the positions left after reduction to the width: a
    // rotate by 17 costs 34 more, and a register value of 64 costs nothing extra.
    C.used += int(2 * n);
    dreg_write<S>(op & 7, shift<T, S>(DREG(op & 7), n));
}
template <int T, int M> void op_shift_mem(uint32_t op)
{
    uint32_t a = ea_address<M, 2>(op & 7);
    // Memory forms work on one word and move it by one position; the address is computed once for
    // both accesses.
    interp_write16(a, shift<T, 2>(interp_read16(a), 1));
}

enum { BIT_TST, BIT_CHG, BIT_CLR, BIT_SET };

template <int B> inline uint32_t bit_apply(uint32_t v, uint32_t mask)
{
    // Z reports the bit as it was before the change.
    C.f->z = (v & mask) == 0;
    if constexpr (B == BIT_CHG) return v ^ mask;
    else if constexpr (B == BIT_CLR) return v & ~mask;
    else return v | mask;
}
// DYN: the bit number comes from a data register, else from an extension word.
// HIGH_COST: a data-register operand costs 2 more for bit numbers 16-31.
template <int B, int M, bool DYN, bool HIGH_COST> void op_bit(uint32_t op)
{
    // A bit number in an extension word precedes any words of the operand's address, so it has to
    // be fetched first.
    uint32_t num = DYN ? DREG((op >> 9) & 7) : fetch16();
    if constexpr (M == EA_DREG) {
        // Bit numbers wrap at 32 for a data register and at 8 for a memory byte, so number 35
        // means bit 3 in both.
        uint32_t mask = 1u << (num & 31);
        if constexpr (HIGH_COST) {
            if (num & 16) C.used += 2;
        }
        if constexpr (B == BIT_TST) C.f->z = (DREG(op & 7) & mask) == 0;
        else DREG(op & 7) = bit_apply<B>(DREG(op & 7), mask);
    } else if constexpr (M == EA_IMM) {
        // The tested byte is the low half of the immediate's extension word.
        C.f->z = ((fetch16() >> (num & 7)) & 1) == 0;
    } else {
        uint32_t mask = 1u << (num & 7);
        uint32_t a = ea_address<M, 1>(op & 7);
        uint32_t v = ea_read_at<M, 1>(a);
        // BTST only reads; the other forms write the byte back to the same address.
        if constexpr (B == BIT_TST) C.f->z = (v & mask) == 0;
        else interp_write8(a, bit_apply<B>(v, mask));
    }
}

template <int T> c68_handler pick_shift_kind(const c68_decoded& d)
{
    // Any destination other than a data register selects the one-bit memory form; otherwise the
    // source mode tells a register count from an immediate one.
    if (d.dst_mode != EA_DREG) {
        return with_mode(d.dst_mode, [&](auto M) -> c68_handler {
            constexpr int m = TV(M);
            if constexpr (m >= EA_IND && m <= EA_ABSL) return op_shift_mem<T, m>;
            else return nullptr;
        });
    }
    return with_size(d.size, [&](auto S) -> c68_handler {
        constexpr int s = TV(S);
        if (d.src_mode == EA_DREG) return op_shift_reg<T, s>;
        return op_shift_imm<T, s>;
    });
}
template <int B> c68_handler pick_bit(const c68_decoded& d)
{
    // A data-register source means the bit number is in that register.
    bool dyn = d.src_mode == EA_DREG;
    bool high = d.extra == EXTRA_BIT_HIGH;
    return with_mode(d.dst_mode, [&](auto M) -> c68_handler {
        constexpr int m = TV(M);
        if constexpr (m == EA_AREG) {
            return nullptr;
        } else {
            if (dyn) return high ? op_bit<B, m, true, true> : op_bit<B, m, true, false>;
            return high ? op_bit<B, m, false, true> : op_bit<B, m, false, false>;
        }
    });
}

}  // namespace

c68_handler pick_shift(uint16_t op, const c68_decoded& d)
{
    (void)op;
    switch (d.kind) {
    case K_ASL: return pick_shift_kind<SH_ASL>(d);
    case K_ASR: return pick_shift_kind<SH_ASR>(d);
    case K_LSL: return pick_shift_kind<SH_LSL>(d);
    case K_LSR: return pick_shift_kind<SH_LSR>(d);
    case K_ROXL: return pick_shift_kind<SH_ROXL>(d);
    case K_ROXR: return pick_shift_kind<SH_ROXR>(d);
    case K_ROL: return pick_shift_kind<SH_ROL>(d);
    case K_ROR: return pick_shift_kind<SH_ROR>(d);
    case K_BTST: return pick_bit<BIT_TST>(d);
    case K_BCHG: return pick_bit<BIT_CHG>(d);
    case K_BCLR: return pick_bit<BIT_CLR>(d);
    case K_BSET: return pick_bit<BIT_SET>(d);
    default: return nullptr;
    }
}
