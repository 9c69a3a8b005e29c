// The documented differences between this project and the outside vectors,
// each a project value (see cpu68k/README.md) or a fact of native code.
#include "cpu68k/tools/vector_differences.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "cpu68k/tools/vector_file.h"

namespace {

constexpr uint32_t CCR_N = 8, CCR_Z = 4, CCR_V = 2, CCR_C = 1;

// Compares the whole stem, size suffix included, so "ADD.l" does not match "ADD.w".
bool is(const char* file, const char* name) { return strcmp(file, name) == 0; }


// Expects a byte and tests both digits: 0x99 passes, 0x9A fails on the low digit and 0xA0 on the
// high one.
bool valid_bcd(uint32_t b) { return (b & 0x0F) <= 9 && (b & 0xF0) <= 0x90; }

// Finds the two bytes ABCD adds, from the state before the instruction. Opcode bit 3 tells the
// register form from the predecrement form.
bool valid_bcd_operands(const vector_case& c)
{
    int ry = c.opcode & 7, rx = (c.opcode >> 9) & 7;
    if (!(c.opcode & 8)) return valid_bcd(c.initial[ry] & 0xFF) && valid_bcd(c.initial[rx] & 0xFF);
    // -(Ay),-(Ax): A7 steps by 2 for a byte; A7 is the active stack pointer.
    auto areg = [&](int r) {
        // A7 has no slot of its own in the 19 registers, so the S bit of the initial SR picks SSP
        // or USP.
        return r < 7 ? c.initial[VREG_A0 + r] : (c.initial[VREG_SR] & VECTOR_SR_S) ? c.initial[VREG_SSP] : c.initial[VREG_USP];
    };
    uint32_t sa = areg(ry) - (ry == 7 ? 2 : 1);
    // The source is decremented first, so with the same register twice the destination lies two
    // steps down. With A3 = 0x1000 for both, sa is 0xFFF and da 0xFFE; with A7 they are 0xFFE and
    // 0xFFC.
    uint32_t da = areg(rx) - (rx == 7 ? 2 : 1) - (rx == ry ? (ry == 7 ? 2 : 1) : 0);
    // The bus has 24 address bits, so a predecrement from 0 reads 0xFFFFFF.
    return valid_bcd(c.initial_byte(sa & 0xFFFFFF)) && valid_bcd(c.initial_byte(da & 0xFFFFFF));
}

// This and abcd_invalid split the ABCD tests between two rows: valid operands excuse V alone,
// others the whole state.
bool abcd_valid(const vector_case& c) { return is(c.file, "ABCD") && valid_bcd_operands(c); }
bool abcd_invalid(const vector_case& c) { return is(c.file, "ABCD") && !valid_bcd_operands(c); }
bool chk(const vector_case& c) { return is(c.file, "CHK"); }

// The instruction raised an exception: the new PC is no fall-through.
bool chk_trapped(const vector_case& c)
{
    // Both PCs run the same two words ahead, so without a trap their difference is the
    // instruction's length. CHK takes at most 6 bytes, which the window of 8 covers.
    uint32_t pc = c.initial[VREG_PC], next = c.expected[VREG_PC];
    return chk(c) && (next < pc || next > pc + 8);
}

bool division(const vector_case& c) { return is(c.file, "DIVU") || is(c.file, "DIVS"); }

// The destination register kept its value: a division overflow or a zero divisor.
bool division_left_register(const vector_case& c)
{
    int dn = (c.opcode >> 9) & 7;
    return division(c) && c.initial[dn] == c.expected[dn];
}

bool line_a_or_f(const vector_case& c) { return is(c.file, "ILLEGAL_LINEA") || is(c.file, "ILLEGAL_LINEF"); }
// The mask 0xF1F8 drops the two register fields, bits 9-11 and 0-2, and keeps operation, size and
// mode. ADD.L D1,D2 is 0xD481, which masks to 0xD080; 0x9080 is the same form of SUB.L.
bool add_sub_long_registers(const vector_case& c)
{
    return (c.opcode & 0xF1F8) == 0xD080 || (c.opcode & 0xF1F8) == 0x9080;
}
// Bits 9-11 hold the quick value here, so the mask accepts all eight. Bit 8 must be clear, which
// keeps SUBQ out: ADDQ.W #1,A1 is 0x5249 and masks to 0x5048.
bool addq_word_address(const vector_case& c) { return (c.opcode & 0xF1F8) == 0x5048; }
bool bclr_registers(const vector_case& c) { return (c.opcode & 0xF1F8) == 0x0180; }
bool multiply(const vector_case& c) { return is(c.file, "MULU") || is(c.file, "MULS"); }

bool one_of(const char* file, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (is(file, n)) return true;
    return false;
}

// Instructions the real chip refuses in user mode; no instruction here checks privilege.
bool privileged_in_user_mode(const vector_case& c)
{
    // Uses SR from before the instruction, since several of these instructions change the S bit
    // themselves.
    return !(c.initial[VREG_SR] & VECTOR_SR_S) &&
           one_of(c.file, {"ANDItoSR", "EORItoSR", "ORItoSR", "MOVEfromUSP", "MOVEtoUSP", "MOVEtoSR", "RESET", "RTE",
                           "STOP"});
}

// Chosen by file alone, so forms with a register destination match too. They have no pair of
// memory writes to swap, and the reorder function then returns false.
bool long_read_modify_write(const vector_case& c)
{
    return one_of(c.file, {"ADD.l", "SUB.l", "AND.l", "OR.l", "EOR.l", "NEG.l", "NEGX.l", "NOT.l", "ADDX.l", "SUBX.l",
                           "CLR.l"});
}
bool extended_long(const vector_case& c) { return one_of(c.file, {"ADDX.l", "SUBX.l"}); }
// Takes in tests that raise no exception as well; frame_pc_first returns false when it finds no
// frame.
bool exception_entry(const vector_case& c)
{
    return one_of(c.file, {"TRAP", "TRAPV", "CHK", "DIVU", "DIVS", "ILLEGAL_LINEA", "ILLEGAL_LINEF"});
}
bool write_only_destination(const vector_case& c) { return one_of(c.file, {"CLR.b", "CLR.w", "CLR.l", "Scc", "MOVEfromSR"}); }
bool movem_to_registers(const vector_case& c)
{
    // Opcode bit 10 is the direction of MOVEM: set means memory to registers.
    return one_of(c.file, {"MOVEM.w", "MOVEM.l"}) && (c.opcode & 0x0400);
}

// ---- the vectors' accesses put in the project's order ----

bool word_after(uint32_t a, uint32_t b) { return ((a + 2) & 0xFFFFFF) == b; }
// Byte accesses fail this test, so the reorder functions built on it leave them in place.
bool word_access(const bus_step& s, bool write) { return s.size == 2 && s.write == write; }

// Two word accesses of one direction, at A + 2 and then at A: A first.
bool high_word_first(std::vector<bus_step>& steps, bool write)
{
    bool any = false;
    for (size_t i = 0; i + 1 < steps.size(); i++) {
        if (word_access(steps[i], write) && word_access(steps[i + 1], write) &&
            word_after(steps[i + 1].address, steps[i].address)) {
            std::swap(steps[i], steps[i + 1]);
            any = true;
            // Steps over the pair just swapped, so an access belongs to one long at most.
            i++;
        }
    }
    return any;
}
bool long_writes_high_first(const vector_case&, std::vector<bus_step>& steps) { return high_word_first(steps, true); }
bool long_reads_high_first(const vector_case&, std::vector<bus_step>& steps) { return high_word_first(steps, false); }

// The chip's frame, PC low at SP-2, SR at SP-6, PC high at SP-4, in the
// project's order: PC high, PC low, SR.
bool frame_pc_first(const vector_case&, std::vector<bus_step>& steps)
{
    // With SP = 0x1000 the chip writes 0xFFE, 0xFFA, 0xFFC; this becomes 0xFFC, 0xFFE, 0xFFA. The
    // three steps are copied first because the assignments overwrite their slots. The first frame
    // found ends the search.
    for (size_t i = 0; i + 2 < steps.size(); i++) {
        bus_step pc_low = steps[i], sr = steps[i + 1], pc_high = steps[i + 2];
        if (word_access(pc_low, true) && word_access(sr, true) && word_access(pc_high, true) &&
            word_after(sr.address, pc_high.address) && word_after(pc_high.address, pc_low.address)) {
            steps[i] = pc_high;
            steps[i + 1] = pc_low;
            steps[i + 2] = sr;
            return true;
        }
    }
    return false;
}

// Drops every read of a place that is written later on.
bool no_read_before_write(const vector_case&, std::vector<bus_step>& steps)
{
    std::vector<bus_step> kept;
    for (size_t i = 0; i < steps.size(); i++) {
        bool written_later = false;
        // The loop does not run for a write, so writes are kept. A read goes only if a later write
        // has the same size and address: reading and then writing the word at 0x1000 leaves the
        // write.
        for (size_t j = i + 1; j < steps.size() && !steps[i].write; j++)
            written_later = written_later || (steps[j].write && steps[j].size == steps[i].size &&
                                              steps[j].address == steps[i].address);
        if (!written_later) kept.push_back(steps[i]);
    }
    // Must be worked out before the move, which empties kept.
    bool any = kept.size() != steps.size();
    steps = std::move(kept);
    return any;
}

// Drops the word read that follows the last register's.
bool no_read_past_the_list(const vector_case&, std::vector<bus_step>& steps)
{
    size_t n = steps.size();
    if (n == 0 || !word_access(steps[n - 1], false)) return false;
    // With two or more steps, the last word must directly follow a word read just before it, as at
    // 0x1004 and 0x1006. A lone word read has nothing before it to check and is dropped.
    if (n > 1 && !(word_access(steps[n - 2], false) && word_after(steps[n - 2].address, steps[n - 1].address)))
        return false;
    steps.pop_back();
    return true;
}

}  // namespace

// Row order does not change an answer: state lookups combine the bits of the matching rows, and
// cycle lookups need just one match. Several rows may apply to one test, so a new row widens what
// is accepted wherever its predicate holds. A DIFF_STATE row needs nonzero sr_bits to have an
// effect.
const documented_difference documented_differences[] = {
    {"ANDItoSR, EORItoSR, ORItoSR, MOVEtoSR, MOVEfromUSP, MOVEtoUSP, RESET, RTE, STOP: tests run in user mode",
     DIFF_STATE | DIFF_CYCLES | DIFF_ACCESSES, SCOPE_PROJECT, privileged_in_user_mode, DOCUMENTED_WHOLE_STATE, nullptr,
     "no privilege check: the chip raises a privilege violation"},
    {"ABCD", DIFF_STATE, SCOPE_PROJECT, abcd_valid, CCR_V, nullptr, "the project's ABCD rule for V"},
    {"ABCD where an operand is not valid BCD", DIFF_STATE, SCOPE_PROJECT, abcd_invalid, DOCUMENTED_WHOLE_STATE,
     nullptr, "the project's ABCD rule: result and carry of digits above 9"},
    {"CHK", DIFF_STATE, SCOPE_PROJECT, chk, CCR_N, nullptr, "the project's CHK flags"},
    {"CHK when it traps", DIFF_CYCLES, SCOPE_PROJECT, chk_trapped, 0, nullptr,
     "a trap costs 10 + EA + 34 (the chip 40 + EA or less)"},
    {"DIVU, DIVS on overflow or a zero divisor", DIFF_STATE, SCOPE_PROJECT, division_left_register,
     CCR_N | CCR_Z | CCR_C, nullptr, "overflow changes only V"},
    {"DIVU, DIVS", DIFF_CYCLES, SCOPE_PROJECT, division, 0, nullptr, "fixed division cost"},
    {"ILLEGAL_LINEA, ILLEGAL_LINEF", DIFF_CYCLES, SCOPE_PROJECT, line_a_or_f, 0, nullptr,
     "4 before the 34 of the exception (the chip 34 in all)"},
    {"ADD.l, SUB.l: ADD.L/SUB.L Dn,Dm", DIFF_CYCLES, SCOPE_PROJECT, add_sub_long_registers, 0, nullptr,
     "6 (the chip 8)"},
    {"ADD.w: ADDQ.W #q,An", DIFF_CYCLES, SCOPE_PROJECT, addq_word_address, 0, nullptr, "4 (the chip 8)"},
    {"BCLR: BCLR Dn,Dm", DIFF_CYCLES, SCOPE_PROJECT, bclr_registers, 0, nullptr,
     "10 (the chip 8 for bit numbers 0-15)"},
    {"MULU, MULS", DIFF_CYCLES, SCOPE_NATIVE, multiply, 0, nullptr,
     "native code charges 38 + EA without the data-dependent 2 per multiplier bit (or bit change)"},
    {"ADD.l, SUB.l, AND.l, OR.l, EOR.l, NEG.l, NEGX.l, NOT.l, ADDX.l, SUBX.l, CLR.l: a long in memory",
     DIFF_ACCESSES, SCOPE_PROJECT, long_read_modify_write, 0, long_writes_high_first,
     "the chip writes the low word of a read-modify-write long first; the project writes a long high word first "
     "(except MOVE.L and MOVEM.L to -(An), as the chip does)"},
    {"ADDX.l, SUBX.l: -(Ay),-(Ax)", DIFF_ACCESSES, SCOPE_PROJECT, extended_long, 0, long_reads_high_first,
     "the chip reads these longs low word first; the project reads every long high word first"},
    {"TRAP, TRAPV, CHK, DIVU, DIVS, ILLEGAL_LINEA, ILLEGAL_LINEF: the exception frame", DIFF_ACCESSES,
     SCOPE_PROJECT, exception_entry, 0, frame_pc_first,
     "the project writes PC high (SP-4), PC low (SP-2), then SR (SP-6); the chip PC low, SR, PC high"},
    {"CLR.b, CLR.w, CLR.l, Scc, MOVEfromSR: a memory destination", DIFF_ACCESSES, SCOPE_PROJECT,
     write_only_destination, 0, no_read_before_write,
     "the chip reads the destination before it writes it; the project only writes"},
    {"MOVEM.w, MOVEM.l: memory to registers", DIFF_ACCESSES, SCOPE_PROJECT, movem_to_registers, 0,
     no_read_past_the_list, "the chip reads one word past the last register; the project reads the registers' words only"},
};
// Derived from the array, so adding a row needs no change here.
const int documented_difference_count = int(sizeof documented_differences / sizeof documented_differences[0]);

bool difference_in_scope(const documented_difference& row, bool native)
{
    // Project rows hold for both harnesses; a native row such as MULU, MULS counts only when
    // native is true, so the interpreter gets no allowance from it.
    return row.scope == SCOPE_PROJECT || native;
}

uint32_t documented_state_difference(const vector_case& c, bool native)
{
    // Bits add up over the matching rows: a DIVU test in supervisor mode whose register stayed put
    // gets 8 | 4 | 1 = 13. A whole-state row sets all 32 bits, and OR with other rows cannot
    // change that.
    uint32_t bits = 0;
    for (const documented_difference& row : documented_differences)
        if ((row.aspects & DIFF_STATE) && difference_in_scope(row, native) && row.applies(c)) bits |= row.sr_bits;
    return bits;
}

bool documented_cycle_difference(const vector_case& c, bool native)
{
    // Tells that a mismatch is expected, not how large it may be; the caller asks after finding
    // one.
    for (const documented_difference& row : documented_differences)
        if ((row.aspects & DIFF_CYCLES) && difference_in_scope(row, native) && row.applies(c)) return true;
    return false;
}
