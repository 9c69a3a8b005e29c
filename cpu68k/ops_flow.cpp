// Branches, calls, returns, traps, STOP and the status-register instructions.
#include "cpu68k/core.h"

namespace {

// The stack grows downwards and A7 points at the last value pushed, so it is lowered before the
// write; pop32 reads first and raises it afterwards.
inline void push32(uint32_t v)
{
    AREG(7) -= 4;
    interp_write32(AREG(7), v);
}
inline uint32_t pop32()
{
    uint32_t v = interp_read32(AREG(7));
    AREG(7) += 4;
    return v;
}

// The displacement is the opcode's low byte and counts from REG_PC, which is already past the
// opcode. The base cost is the taken 10, hence the correction when the branch falls through.
template <int CC> void op_bcc_short(uint32_t op)
{
    if (condition<CC>()) REG_PC += uint32_t(int32_t(int8_t(op)));
    else C.used -= 2;  // not taken: 8
}
template <int CC> void op_bcc_word(uint32_t)
{
    // Saved before fetch16 moves REG_PC, because the displacement counts from its own address. The
    // word is fetched even when the branch is not taken, so that execution resumes behind it.
    uint32_t base = REG_PC;
    uint32_t disp = uint32_t(int32_t(int16_t(fetch16())));
    if (condition<CC>()) REG_PC = base + disp;
    else C.used += 2;  // not taken: 12
}
void op_bsr(uint32_t op)
{
    uint32_t base = REG_PC;
    uint32_t disp = uint32_t(int32_t(int8_t(op)));
    // A zero byte in the opcode selects the word form.
    if (!disp) disp = uint32_t(int32_t(int16_t(fetch16())));
    // Pushed after any displacement word has been fetched: a word BSR at $1000 has base $1002 but
    // returns to $1004.
    push32(REG_PC);
    REG_PC = base + disp;
}
// A true condition leaves the loop without touching the counter. Otherwise the low word of Dn is
// decremented and the branch is taken until it passes from 0 to $FFFF, so a counter of 3 runs the
// loop body four times.
template <int CC> void op_dbcc(uint32_t op)
{
    uint32_t base = REG_PC;
    uint32_t disp = uint32_t(int32_t(int16_t(fetch16())));
    if (condition<CC>()) {
        C.used += 2;  // condition true: 12
        return;
    }
    uint32_t count = (DREG(op & 7) - 1) & 0xFFFF;
    dreg_write<2>(op & 7, count);
    if (count == 0xFFFF) C.used += 4;  // expired: 14
    else REG_PC = base + disp;
}
template <int M> void op_jmp(uint32_t op) { REG_PC = ea_address<M, 4>(op & 7); }
template <int M> void op_jsr(uint32_t op)
{
    // Worked out before the push, since the address may depend on A7 and its extension words must
    // be behind REG_PC when the return address is saved.
    uint32_t target = ea_address<M, 4>(op & 7);
    push32(REG_PC);
    REG_PC = target;
}
void op_rts(uint32_t) { REG_PC = pop32(); }
void op_rte(uint32_t)
{
    uint32_t sr = interp_read16(AREG(7));
    AREG(7) += 2;
    REG_PC = pop32();
    // Last, because a change of the S bit switches to the other stack pointer; both values have to
    // come off the current stack first.
    set_sr(sr);
}
// Pops the same layout as RTE, a status word and then the PC, but restores the condition codes
// alone.
void op_rtr(uint32_t)
{
    uint32_t ccr = interp_read16(AREG(7));
    AREG(7) += 2;
    REG_PC = pop32();
    set_ccr(ccr);
}
// TRAP #0 to #15 use vectors 32 to 47, so TRAP #3 raises vector 35. Execution can resume after the
// instruction, hence REG_PC.
void op_trap(uint32_t op) { raise_exception(32 + int(op & 15), REG_PC); }
void op_trapv(uint32_t)
{
    // A taking TRAPV costs the exception alone, as on the chip.
    if (C.f->v) {
        C.used -= 4;
        raise_exception(7, REG_PC);
    }
}
// The immediate is fetched before the CPU stops, so REG_PC already points at the following
// instruction.
void op_stop(uint32_t)
{
    uint32_t sr = fetch16();
    set_sr(sr);
    stop_cpu();
}
// RESET is mapped here too and has no effect of its own.
void op_nop(uint32_t) {}
// This and the two line handlers pass C.ppc instead of REG_PC: the 68000 saves the address of the
// offending opcode itself.
void op_illegal(uint32_t) { raise_exception(4, C.ppc); }
void op_line_a(uint32_t) { raise_exception(10, C.ppc); }
void op_line_f(uint32_t) { raise_exception(11, C.ppc); }

// The CCR forms combine the immediate with the full status word but store through set_ccr; the SR
// forms below use set_sr and can change the system byte as well.
void op_ori_ccr(uint32_t) { set_ccr(compose_sr() | fetch16()); }
void op_andi_ccr(uint32_t) { set_ccr(compose_sr() & fetch16()); }
void op_eori_ccr(uint32_t) { set_ccr(compose_sr() ^ fetch16()); }
void op_ori_sr(uint32_t) { set_sr(compose_sr() | fetch16()); }
void op_andi_sr(uint32_t) { set_sr(compose_sr() & fetch16()); }
void op_eori_sr(uint32_t) { set_sr(compose_sr() ^ fetch16()); }

template <int M> void op_move_to_sr(uint32_t op) { set_sr(ea_read<M, 2>(op & 7)); }
template <int M> void op_move_to_ccr(uint32_t op) { set_ccr(ea_read<M, 2>(op & 7)); }
// No read of the destination first: the word is only written.
template <int M> void op_move_from_sr(uint32_t op) { ea_write<M, 2>(op & 7, compose_sr()); }
// In supervisor state A7 is the supervisor stack pointer and the user one is parked in OTHER_SP;
// in user state A7 is the user stack pointer.
void op_move_to_usp(uint32_t op)
{
    if (C.f->s) OTHER_SP = AREG(op & 7);
    else AREG(7) = AREG(op & 7);
}
void op_move_from_usp(uint32_t op) { AREG(op & 7) = C.f->s ? OTHER_SP : AREG(7); }

}  // namespace

// Chooses the handler for a decoded instruction, or nullptr for kinds outside this group. op is
// needed for the branch form and the condition.
c68_handler pick_flow(uint16_t op, const c68_decoded& d)
{
    switch (d.kind) {
    case K_UNDEFINED: case K_ILLEGAL: return op_illegal;
    case K_LINE_A: return op_line_a;
    case K_LINE_F: return op_line_f;
    case K_BRA:
        // Condition 0 is always true, so BRA reuses the Bcc handlers and never reaches their
        // not-taken cost.
        return (op & 0xFF) ? op_bcc_short<0> : op_bcc_word<0>;
    case K_BCC:
        return with_cond((op >> 8) & 15, [&](auto CC) -> c68_handler {
            if (op & 0xFF) return op_bcc_short<TV(CC)>;
            return op_bcc_word<TV(CC)>;
        });
    case K_BSR: return op_bsr;
    case K_DBCC:
        return with_cond((op >> 8) & 15, [](auto CC) -> c68_handler { return op_dbcc<TV(CC)>; });
    case K_JMP:
        return with_mode(d.src_mode, [](auto M) -> c68_handler {
            constexpr int m = TV(M);
            // Registers and immediates have no address to jump to, so op_jmp is not instantiated
            // for them.
            if constexpr (m >= EA_IND && m <= EA_PCINDEX) return op_jmp<m>;
            else return nullptr;
        });
    case K_JSR:
        return with_mode(d.src_mode, [](auto M) -> c68_handler {
            constexpr int m = TV(M);
            if constexpr (m >= EA_IND && m <= EA_PCINDEX) return op_jsr<m>;
            else return nullptr;
        });
    case K_RTS: return op_rts;
    case K_RTE: return op_rte;
    case K_RTR: return op_rtr;
    case K_TRAP: return op_trap;
    case K_TRAPV: return op_trapv;
    case K_STOP: return op_stop;
    case K_RESET: case K_NOP: return op_nop;
    case K_ORI_CCR: return op_ori_ccr;
    case K_ANDI_CCR: return op_andi_ccr;
    case K_EORI_CCR: return op_eori_ccr;
    case K_ORI_SR: return op_ori_sr;
    case K_ANDI_SR: return op_andi_sr;
    case K_EORI_SR: return op_eori_sr;
    case K_MOVE_TO_SR:
        return with_mode(d.src_mode, [](auto M) -> c68_handler { return op_move_to_sr<TV(M)>; });
    case K_MOVE_TO_CCR:
        return with_mode(d.src_mode, [](auto M) -> c68_handler { return op_move_to_ccr<TV(M)>; });
    case K_MOVE_FROM_SR:
        return with_mode(d.dst_mode, [](auto M) -> c68_handler {
            constexpr int m = TV(M);
            // The destination must be writable: An, PC-relative and immediate modes yield no
            // handler.
            if constexpr (m == EA_AREG || m > EA_ABSL) return nullptr;
            else return op_move_from_sr<m>;
        });
    case K_MOVE_TO_USP: return op_move_to_usp;
    case K_MOVE_FROM_USP: return op_move_from_usp;
    default: return nullptr;
    }
}
