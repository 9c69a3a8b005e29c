// The documented differences between this project and the outside vectors,
// each a project value (see cpu68k/README.md) or a fact of native code.
#include "cpu68k/tools/vector_differences.h"

#include <cstring>

#include "cpu68k/tools/vector_file.h"

namespace {

constexpr uint32_t CCR_N = 8, CCR_Z = 4, CCR_V = 2, CCR_C = 1;

bool is(const char* file, const char* name) { return strcmp(file, name) == 0; }

// Instructions the real chip refuses in user mode; no instruction here checks privilege.
bool privileged_in_user_mode(const vector_case& c)
{
    static const char* const names[] = {"ANDItoSR", "EORItoSR", "ORItoSR", "MOVEfromUSP", "MOVEtoUSP",
                                        "MOVEtoSR", "RESET",    "RTE",     "STOP"};
    if (c.initial[VREG_SR] & VECTOR_SR_S) return false;
    for (const char* n : names)
        if (is(c.file, n)) return true;
    return false;
}

bool valid_bcd(uint32_t b) { return (b & 0x0F) <= 9 && (b & 0xF0) <= 0x90; }

bool valid_bcd_operands(const vector_case& c)
{
    int ry = c.opcode & 7, rx = (c.opcode >> 9) & 7;
    if (!(c.opcode & 8)) return valid_bcd(c.initial[ry] & 0xFF) && valid_bcd(c.initial[rx] & 0xFF);
    // -(Ay),-(Ax): A7 steps by 2 for a byte; A7 is the active stack pointer.
    auto areg = [&](int r) {
        return r < 7 ? c.initial[VREG_A0 + r] : (c.initial[VREG_SR] & VECTOR_SR_S) ? c.initial[VREG_SSP] : c.initial[VREG_USP];
    };
    uint32_t sa = areg(ry) - (ry == 7 ? 2 : 1);
    uint32_t da = areg(rx) - (rx == 7 ? 2 : 1) - (rx == ry ? (ry == 7 ? 2 : 1) : 0);
    return valid_bcd(c.initial_byte(sa & 0xFFFFFF)) && valid_bcd(c.initial_byte(da & 0xFFFFFF));
}

bool abcd_valid(const vector_case& c) { return is(c.file, "ABCD") && valid_bcd_operands(c); }
bool abcd_invalid(const vector_case& c) { return is(c.file, "ABCD") && !valid_bcd_operands(c); }
bool chk(const vector_case& c) { return is(c.file, "CHK"); }

// The instruction raised an exception: the new PC is no fall-through.
bool chk_trapped(const vector_case& c)
{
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
bool add_sub_long_registers(const vector_case& c)
{
    return (c.opcode & 0xF1F8) == 0xD080 || (c.opcode & 0xF1F8) == 0x9080;
}
bool addq_word_address(const vector_case& c) { return (c.opcode & 0xF1F8) == 0x5048; }
bool bclr_registers(const vector_case& c) { return (c.opcode & 0xF1F8) == 0x0180; }
bool multiply(const vector_case& c) { return is(c.file, "MULU") || is(c.file, "MULS"); }

}  // namespace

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
     "10 (the chip 8) whatever the bit number"},
    {"MULU, MULS", DIFF_CYCLES, SCOPE_NATIVE, multiply, 0, nullptr,
     "native code charges 38 + EA without the data-dependent 2 per multiplier bit (or bit change)"},
};
const int documented_difference_count = int(sizeof documented_differences / sizeof documented_differences[0]);

bool difference_in_scope(const documented_difference& row, bool native)
{
    return row.scope == SCOPE_PROJECT || native;
}

uint32_t documented_state_difference(const vector_case& c, bool native)
{
    uint32_t bits = 0;
    for (const documented_difference& row : documented_differences)
        if ((row.aspects & DIFF_STATE) && difference_in_scope(row, native) && row.applies(c)) bits |= row.sr_bits;
    return bits;
}

bool documented_cycle_difference(const vector_case& c, bool native)
{
    for (const documented_difference& row : documented_differences)
        if ((row.aspects & DIFF_CYCLES) && difference_in_scope(row, native) && row.applies(c)) return true;
    return false;
}
