// The kit's private core: the register file, operand access and flag helpers
// shared by the instruction handlers. Not part of the public interface.
#pragma once
#include <cstdint>
#include <type_traits>

#include "cpu68k/cpu68k.h"
#include "cpu68k/decode.h"

struct c68_core {
    uint32_t* r;           // the register words: the kit's own or the program's (c68_use_registers)
    c68_flags* f;          // the flags, S, T, the mask and the stopped state, likewise
    uint32_t irq_level;    // autovectored input level
    uint32_t ppc;          // address of the instruction being executed
    int used;              // cycles used in the current execute call
    int budget;            // execute ends once used reaches this; 0 ends the slice
};
extern c68_core C;

using c68_handler = void (*)(uint32_t op);

// Places among the register words: D0-D7, A0-A7 (A7 the active stack pointer),
// the inactive one (USP while s = 1, SSP while s = 0), and the address of the
// next word to fetch.
#define DREG(i) C.r[(i)]
#define AREG(i) C.r[8 + (i)]
#define OTHER_SP C.r[16]
#define REG_PC C.r[17]

template <int S> constexpr uint32_t size_mask = S == 1 ? 0xFFu : S == 2 ? 0xFFFFu : 0xFFFFFFFFu;
template <int S> constexpr int size_bits = S * 8;
template <int S> inline uint32_t msb(uint32_t v) { return (v >> (S * 8 - 1)) & 1; }
template <int S> inline uint32_t sign_extend(uint32_t v)
{
    if constexpr (S == 1) return uint32_t(int32_t(int8_t(v)));
    else if constexpr (S == 2) return uint32_t(int32_t(int16_t(v)));
    else return v;
}

inline uint32_t fetch16()
{
    uint32_t v = interp_fetch16(REG_PC);
    REG_PC += 2;
    return v;
}
inline uint32_t fetch32()
{
    uint32_t v = interp_fetch32(REG_PC);
    REG_PC += 4;
    return v;
}

template <int S> inline uint32_t mem_read(uint32_t a)
{
    if constexpr (S == 1) return interp_read8(a);
    else if constexpr (S == 2) return interp_read16(a);
    else return interp_read32(a);
}
template <int S> inline void mem_write(uint32_t a, uint32_t v)
{
    if constexpr (S == 1) interp_write8(a, v & 0xFF);
    else if constexpr (S == 2) interp_write16(a, v & 0xFFFF);
    else interp_write32(a, v);
}
template <int S> inline uint32_t pc_read(uint32_t a)
{
    if constexpr (S == 1) return interp_read_pcrel8(a);
    else if constexpr (S == 2) return interp_read_pcrel16(a);
    else return interp_read_pcrel32(a);
}

// (d8,An,Xn) and (d8,PC,Xn): the brief extension word.
inline uint32_t index_address(uint32_t base)
{
    uint32_t ext = fetch16();
    uint32_t idx = C.r[ext >> 12];
    if (!(ext & 0x800)) idx = uint32_t(int32_t(int16_t(idx)));
    return base + uint32_t(int32_t(int8_t(ext))) + idx;
}

// Address of a memory operand; (An)+ and -(An) step the register here.
template <int M, int S> inline uint32_t ea_address(int reg)
{
    constexpr uint32_t step = S;
    if constexpr (M == EA_IND) return AREG(reg);
    else if constexpr (M == EA_POSTINC) {
        uint32_t a = AREG(reg);
        AREG(reg) = a + ((S == 1 && reg == 7) ? 2 : step);
        return a;
    } else if constexpr (M == EA_PREDEC) {
        AREG(reg) -= (S == 1 && reg == 7) ? 2 : step;
        return AREG(reg);
    } else if constexpr (M == EA_DISP) {
        return AREG(reg) + uint32_t(int32_t(int16_t(fetch16())));
    } else if constexpr (M == EA_INDEX) {
        return index_address(AREG(reg));
    } else if constexpr (M == EA_ABSW) {
        return uint32_t(int32_t(int16_t(fetch16())));
    } else if constexpr (M == EA_ABSL) {
        return fetch32();
    } else if constexpr (M == EA_PCDISP) {
        uint32_t base = REG_PC;
        return base + uint32_t(int32_t(int16_t(fetch16())));
    } else if constexpr (M == EA_PCINDEX) {
        return index_address(REG_PC);
    } else {
        static_assert(M >= EA_IND && M <= EA_PCINDEX, "not a memory mode");
        return 0;
    }
}

// Read at an address already formed: PC-relative modes use the PC-relative reads.
template <int M, int S> inline uint32_t ea_read_at(uint32_t a)
{
    if constexpr (M == EA_PCDISP || M == EA_PCINDEX) return pc_read<S>(a);
    else return mem_read<S>(a);
}

// Read a source operand of any mode, zero-extended at its size.
template <int M, int S> inline uint32_t ea_read(int reg)
{
    if constexpr (M == EA_DREG) return DREG(reg) & size_mask<S>;
    else if constexpr (M == EA_AREG) return AREG(reg) & size_mask<S>;
    else if constexpr (M == EA_IMM) {
        if constexpr (S == 4) return fetch32();
        else return fetch16() & size_mask<S>;
    } else return ea_read_at<M, S>(ea_address<M, S>(reg));
}

template <int S> inline void dreg_write(int reg, uint32_t v)
{
    if constexpr (S == 4) DREG(reg) = v;
    else DREG(reg) = (DREG(reg) & ~size_mask<S>) | (v & size_mask<S>);
}

// Write-only destination (MOVE, CLR, Scc): the address is formed just before the write.
template <int M, int S> inline void ea_write(int reg, uint32_t v)
{
    if constexpr (M == EA_DREG) dreg_write<S>(reg, v);
    else if constexpr (M == EA_AREG) AREG(reg) = v;
    else mem_write<S>(ea_address<M, S>(reg), v);
}

template <int S> inline void set_nz(uint32_t r)
{
    C.f->n = msb<S>(r);
    C.f->z = (r & size_mask<S>) == 0;
}
template <int S> inline void set_logic(uint32_t r)
{
    set_nz<S>(r);
    C.f->v = 0;
    C.f->c = 0;
}

inline uint32_t compose_sr()
{
    return C.f->t << 15 | C.f->s << 13 | C.f->mask << 8 | C.f->x << 4 | C.f->n << 3 | C.f->z << 2 | C.f->v << 1 | C.f->c;
}
inline void set_ccr(uint32_t v)
{
    C.f->x = (v >> 4) & 1;
    C.f->n = (v >> 3) & 1;
    C.f->z = (v >> 2) & 1;
    C.f->v = (v >> 1) & 1;
    C.f->c = v & 1;
}

template <int CC> inline bool condition()
{
    if constexpr (CC == 0) return true;
    else if constexpr (CC == 1) return false;
    else if constexpr (CC == 2) return !C.f->c && !C.f->z;
    else if constexpr (CC == 3) return C.f->c || C.f->z;
    else if constexpr (CC == 4) return !C.f->c;
    else if constexpr (CC == 5) return C.f->c;
    else if constexpr (CC == 6) return !C.f->z;
    else if constexpr (CC == 7) return C.f->z;
    else if constexpr (CC == 8) return !C.f->v;
    else if constexpr (CC == 9) return C.f->v;
    else if constexpr (CC == 10) return !C.f->n;
    else if constexpr (CC == 11) return C.f->n;
    else if constexpr (CC == 12) return C.f->n == C.f->v;
    else if constexpr (CC == 13) return C.f->n != C.f->v;
    else if constexpr (CC == 14) return !C.f->z && C.f->n == C.f->v;
    else return C.f->z || C.f->n != C.f->v;
}
bool condition_rt(int cc);

// Pick a template instance by a run-time mode, size or condition.
#define TV(x) std::decay_t<decltype(x)>::value
template <typename F> inline auto with_mode(int m, F f)
{
    using I0 = std::integral_constant<int, 0>;
    switch (m) {
    case 1: return f(std::integral_constant<int, 1>{});
    case 2: return f(std::integral_constant<int, 2>{});
    case 3: return f(std::integral_constant<int, 3>{});
    case 4: return f(std::integral_constant<int, 4>{});
    case 5: return f(std::integral_constant<int, 5>{});
    case 6: return f(std::integral_constant<int, 6>{});
    case 7: return f(std::integral_constant<int, 7>{});
    case 8: return f(std::integral_constant<int, 8>{});
    case 9: return f(std::integral_constant<int, 9>{});
    case 10: return f(std::integral_constant<int, 10>{});
    case 11: return f(std::integral_constant<int, 11>{});
    default: return f(I0{});
    }
}
template <typename F> inline auto with_size(int s, F f)
{
    switch (s) {
    case 1: return f(std::integral_constant<int, 1>{});
    case 2: return f(std::integral_constant<int, 2>{});
    default: return f(std::integral_constant<int, 4>{});
    }
}
template <typename F> inline auto with_cond(int cc, F f)
{
    switch (cc) {
    case 0: return f(std::integral_constant<int, 0>{});
    case 1: return f(std::integral_constant<int, 1>{});
    case 2: return f(std::integral_constant<int, 2>{});
    case 3: return f(std::integral_constant<int, 3>{});
    case 4: return f(std::integral_constant<int, 4>{});
    case 5: return f(std::integral_constant<int, 5>{});
    case 6: return f(std::integral_constant<int, 6>{});
    case 7: return f(std::integral_constant<int, 7>{});
    case 8: return f(std::integral_constant<int, 8>{});
    case 9: return f(std::integral_constant<int, 9>{});
    case 10: return f(std::integral_constant<int, 10>{});
    case 11: return f(std::integral_constant<int, 11>{});
    case 12: return f(std::integral_constant<int, 12>{});
    case 13: return f(std::integral_constant<int, 13>{});
    case 14: return f(std::integral_constant<int, 14>{});
    default: return f(std::integral_constant<int, 15>{});
    }
}

// cpu68k.cpp
void set_sr(uint32_t sr);                            // full SR write, stack switch included
void raise_exception(int vector, uint32_t return_pc);  // frame, vector fetch, 34 cycles
void stop_cpu();                                     // STOP: wait for an interrupt

// Handler pickers, one per source file; nullptr when the opcode is not theirs.
c68_handler pick_move(uint16_t op, const c68_decoded& d);   // ops_move.cpp
c68_handler pick_alu(uint16_t op, const c68_decoded& d);    // ops_alu.cpp
c68_handler pick_shift(uint16_t op, const c68_decoded& d);  // ops_shift.cpp
c68_handler pick_flow(uint16_t op, const c68_decoded& d);   // ops_flow.cpp
