// Data movement: MOVE, MOVEA, MOVEQ, LEA, PEA, MOVEM, MOVEP, EXG, SWAP, EXT,
// LINK, UNLK, CLR, TST, Scc and TAS.
#include "cpu68k/core.h"

namespace {

// Runs the instructions that move data between registers and memory, and picks the handler for
// each decoded opcode. pick_move turns the size and addressing modes found by the decoder into
// template arguments, so a handler takes only register numbers, immediates and conditions from the
// opcode word at run time. Handlers work on the shared CPU state C: registers, flags and the cycle
// count in C.used. Extension words come from the instruction stream through fetch16 and the ea_
// helpers, so the order of those calls must match the order of the words in the instruction.
constexpr bool is_mem_mode(int m) { return m >= EA_IND && m <= EA_ABSL; }

template <int SM, int DM, int S> void op_move(uint32_t op)
{
    uint32_t v = ea_read<SM, S>(op & 7);
    set_logic<S>(v);
    // The destination is resolved only after the source has been read, so a source mode that
    // changes the same address register has already taken effect.
    int dr = (op >> 9) & 7;
    if constexpr (S == 4 && DM == EA_PREDEC) {
        // A long through a pre-decremented destination goes out low word first.
        AREG(dr) -= 4;
        uint32_t a = AREG(dr);
        interp_write16(a + 2, v & 0xFFFF);
        interp_write16(a, v >> 16);
    } else {
        ea_write<DM, S>(dr, v);
    }
}
template <int SM, int S> void op_movea(uint32_t op)
{
    // The whole address register is written even for a word, and no flags change: a source word of
    // 0x8000 loads 0xFFFF8000.
    AREG((op >> 9) & 7) = sign_extend<S>(ea_read<SM, S>(op & 7));
}
void op_moveq(uint32_t op)
{
    // The low opcode byte is signed, so 0xFF loads 0xFFFFFFFF and sets N.
    uint32_t v = uint32_t(int32_t(int8_t(op)));
    DREG((op >> 9) & 7) = v;
    set_logic<4>(v);
}
template <int M> void op_lea(uint32_t op) { AREG((op >> 9) & 7) = ea_address<M, 4>(op & 7); }
template <int M> void op_pea(uint32_t op)
{
    // The address is formed before A7 moves, so an operand based on A7 uses the stack pointer from
    // before the push.
    uint32_t a = ea_address<M, 4>(op & 7);
    AREG(7) -= 4;
    interp_write32(AREG(7), a);
}

template <int M, int S> void op_movem_r2m(uint32_t op)
{
    // The register list directly follows the opcode, so it must be fetched before ea_address takes
    // any extension words of its own.
    uint32_t list = fetch16();
    int reg = op & 7, count = 0;
    if constexpr (M == EA_PREDEC) {
        // Highest register first, at descending addresses; An is written once at
        // the end, so a listed An stores its value from before the instruction.
        uint32_t a = AREG(reg);
        for (int i = 15; i >= 0; i--) {
            // The list is mirrored in this mode: bit 0 stands for A7 (r[15]) and bit 15 for D0
            // (r[0]). A list of 0xF000 therefore stores D3, D2, D1 and D0, in that order.
            if (!(list >> (15 - i) & 1)) continue;
            a -= S;
            count++;
            if constexpr (S == 4) {
                interp_write16(a + 2, C.r[i] & 0xFFFF);
                interp_write16(a, C.r[i] >> 16);
            } else {
                interp_write16(a, C.r[i] & 0xFFFF);
            }
        }
        AREG(reg) = a;
    } else {
        // Here bit i of the list is register i, addresses ascend, and the address register is not
        // written back.
        uint32_t a = ea_address<M, S>(reg);
        for (int i = 0; i < 16; i++) {
            if (!(list >> i & 1)) continue;
            mem_write<S>(a, C.r[i]);
            a += S;
            count++;
        }
    }
    // Each register costs 4 cycles per word moved, so four longs add 32. An empty list adds
    // nothing.
    C.used += count * (S == 4 ? 8 : 4);
}
template <int M, int S> void op_movem_m2r(uint32_t op)
{
    uint32_t list = fetch16();
    int reg = op & 7, count = 0;
    uint32_t a;
    // The start address is read straight from the register because the total increment is written
    // back once, after the loop.
    if constexpr (M == EA_POSTINC) a = AREG(reg);
    else a = ea_address<M, S>(reg);
    for (int i = 0; i < 16; i++) {
        if (!(list >> i & 1)) continue;
        // Word loads are sign-extended into the full 32 bits, for data registers too, unlike an
        // ordinary word move to Dn.
        C.r[i] = sign_extend<S>(ea_read_at<M, S>(a));
        a += S;
        count++;
    }
    // Written after the loads, so if An is also in the list, the value loaded for it is replaced
    // by the final address.
    if constexpr (M == EA_POSTINC) AREG(reg) = a;
    C.used += count * (S == 4 ? 8 : 4);
}

template <int S> void op_movep_m2r(uint32_t op)
{
    uint32_t a = AREG(op & 7) + uint32_t(int32_t(int16_t(fetch16())));
    uint32_t v = 0;
    // The bytes sit at every second address, most significant first: a long is gathered from a,
    // a+2, a+4 and a+6. No flags change.
    for (int i = 0; i < S; i++) v = v << 8 | interp_read8(a + 2 * uint32_t(i));
    dreg_write<S>((op >> 9) & 7, v);
}
template <int S> void op_movep_r2m(uint32_t op)
{
    uint32_t a = AREG(op & 7) + uint32_t(int32_t(int16_t(fetch16())));
    uint32_t v = DREG((op >> 9) & 7);
    // The shift falls by 8 for each byte, so a long goes out with shifts of 24, 16, 8 and 0.
    for (int i = 0; i < S; i++) interp_write8(a + 2 * uint32_t(i), (v >> (8 * (S - 1 - i))) & 0xFF);
}

void op_exg(uint32_t op)
{
    int rx = (op >> 9) & 7, ry = op & 7;
    // C.r holds D0-D7 at 0-7 and A0-A7 at 8-15, so adding 8 selects an address register. The cases
    // are data with data, address with address, and by default data rx with address ry: 0xC38A
    // gives field 0x11, rx 1 and ry 10, which swaps D1 and A2.
    switch ((op >> 3) & 0x1F) {
    case 0x08: break;
    case 0x09: rx += 8; ry += 8; break;
    default: ry += 8; break;
    }
    uint32_t t = C.r[rx];
    C.r[rx] = C.r[ry];
    C.r[ry] = t;
}
void op_swap(uint32_t op)
{
    uint32_t v = DREG(op & 7);
    v = v >> 16 | v << 16;
    DREG(op & 7) = v;
    set_logic<4>(v);
}
void op_ext_w(uint32_t op)
{
    uint32_t v = sign_extend<1>(DREG(op & 7));
    // Only the low word is replaced and the flags follow that word: a low byte of 0x80 gives
    // 0xFF80 with the upper word kept.
    dreg_write<2>(op & 7, v);
    set_logic<2>(v);
}
void op_ext_l(uint32_t op)
{
    uint32_t v = sign_extend<2>(DREG(op & 7));
    DREG(op & 7) = v;
    set_logic<4>(v);
}
void op_link(uint32_t op)
{
    int reg = op & 7;
    uint32_t disp = uint32_t(int32_t(int16_t(fetch16())));
    // Saved before A7 moves, so linking A7 itself pushes its old value.
    uint32_t v = AREG(reg);
    AREG(7) -= 4;
    interp_write32(AREG(7), v);
    AREG(reg) = AREG(7);
    // The displacement is added after the frame pointer is taken, and a negative one reserves
    // space. With A7 = 0x8000 and -8, the old register goes to 0x7FFC, An becomes 0x7FFC and A7
    // ends at 0x7FF4.
    AREG(7) += disp;
}
void op_unlk(uint32_t op)
{
    int reg = op & 7;
    AREG(7) = AREG(reg);
    uint32_t v = interp_read32(AREG(7));
    AREG(7) += 4;
    // Written last, so with A7 as the operand the popped value wins over the increment.
    AREG(reg) = v;
}

template <int M, int S> void op_clr(uint32_t op)
{
    // The flags are constants because the result is known to be zero; X is left alone.
    C.f->n = 0;
    C.f->z = 1;
    C.f->v = 0;
    C.f->c = 0;
    ea_write<M, S>(op & 7, 0);
}
template <int M, int S> void op_tst(uint32_t op) { set_logic<S>(ea_read<M, S>(op & 7)); }
template <int M> void op_scc(uint32_t op)
{
    bool holds = condition_rt((op >> 8) & 15);
    if constexpr (M == EA_DREG) {
        // A true condition costs 2 more cycles, but only for a data register.
        if (holds) C.used += 2;
    }
    ea_write<M, 1>(op & 7, holds ? 0xFF : 0);
}
template <int M> void op_tas(uint32_t op)
{
    if constexpr (M == EA_DREG) {
        uint32_t v = DREG(op & 7) & 0xFF;
        // The flags describe the byte before bit 7 is set; taken afterwards, N would always be 1
        // and Z always 0.
        set_logic<1>(v);
        dreg_write<1>(op & 7, v | 0x80);
    } else {
        // One address serves both the read and the write, so a pre-decrement or post-increment is
        // applied only once.
        uint32_t a = ea_address<M, 1>(op & 7);
        uint32_t v = interp_read8(a);
        set_logic<1>(v);
        interp_write8(a, v | 0x80);
    }
}

// Instances exist only for the modes an instruction allows.
template <typename F> c68_handler dst_alterable(int m, F f)
{
    return with_mode(m, [&](auto M) -> c68_handler {
        constexpr int mm = TV(M);
        if constexpr (mm == EA_DREG || is_mem_mode(mm)) return f(M);
        else return nullptr;
    });
}
template <typename F> c68_handler control_mode(int m, F f)
{
    return with_mode(m, [&](auto M) -> c68_handler {
        constexpr int mm = TV(M);
        if constexpr (mm >= EA_IND && mm <= EA_PCINDEX) return f(M);
        else return nullptr;
    });
}

}  // namespace

// Returns the handler for a decoded instruction, or nullptr when the kind is not handled here or
// its mode has no instance. The nested lambdas turn the run-time size and modes into compile-time
// constants.
c68_handler pick_move(uint16_t op, const c68_decoded& d)
{
    switch (d.kind) {
    case K_MOVE:
        return with_size(d.size, [&](auto S) -> c68_handler {
            return with_mode(d.src_mode, [&](auto SM) -> c68_handler {
                return dst_alterable(d.dst_mode, [&](auto DM) -> c68_handler {
                    return op_move<TV(SM), TV(DM), TV(S)>;
                });
            });
        });
    case K_MOVEA:
        return with_size(d.size, [&](auto S) -> c68_handler {
            return with_mode(d.src_mode, [&](auto SM) -> c68_handler {
                return op_movea<TV(SM), TV(S)>;
            });
        });
    case K_MOVEQ: return op_moveq;
    case K_LEA: return control_mode(d.src_mode, [&](auto M) -> c68_handler { return op_lea<TV(M)>; });
    case K_PEA: return control_mode(d.src_mode, [&](auto M) -> c68_handler { return op_pea<TV(M)>; });
    case K_MOVEM_R2M:
        return with_mode(d.dst_mode, [&](auto M) -> c68_handler {
            constexpr int m = TV(M);
            if constexpr (m == EA_IND || (m >= EA_PREDEC && m <= EA_ABSL)) {
                if (d.size == 2) return op_movem_r2m<m, 2>;
                return op_movem_r2m<m, 4>;
            } else {
                return nullptr;
            }
        });
    case K_MOVEM_M2R:
        return with_mode(d.src_mode, [&](auto M) -> c68_handler {
            constexpr int m = TV(M);
            // Loads accept PC-relative sources, which stores do not, and leave out pre-decrement.
            // A size other than 2 is taken as long.
            if constexpr (m >= EA_IND && m <= EA_PCINDEX && m != EA_PREDEC) {
                if (d.size == 2) return op_movem_m2r<m, 2>;
                return op_movem_m2r<m, 4>;
            } else {
                return nullptr;
            }
        });
    case K_MOVEP_M2R: return d.size == 2 ? op_movep_m2r<2> : op_movep_m2r<4>;
    case K_MOVEP_R2M: return d.size == 2 ? op_movep_r2m<2> : op_movep_r2m<4>;
    case K_EXG: return op_exg;
    case K_SWAP: return op_swap;
    case K_EXT: return d.size == 2 ? op_ext_w : op_ext_l;
    case K_LINK: return op_link;
    case K_UNLK: return op_unlk;
    case K_CLR:
        return with_size(d.size, [&](auto S) -> c68_handler {
            return dst_alterable(d.dst_mode, [&](auto M) -> c68_handler {
                return op_clr<TV(M), TV(S)>;
            });
        });
    case K_TST:
        return with_size(d.size, [&](auto S) -> c68_handler {
            return with_mode(d.src_mode, [&](auto M) -> c68_handler {
                return op_tst<TV(M), TV(S)>;
            });
        });
    case K_SCC: return dst_alterable(d.dst_mode, [&](auto M) -> c68_handler { return op_scc<TV(M)>; });
    case K_TAS: return dst_alterable(d.dst_mode, [&](auto M) -> c68_handler { return op_tas<TV(M)>; });
    default: (void)op; return nullptr;
    }
}
