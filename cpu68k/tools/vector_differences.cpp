// The documented differences between the kit and the outside vectors, each a
// project value or a known fault of the vectors (see cpu68k/README.md).
#include "cpu68k/tools/vector_differences.h"

#include <cstring>

namespace {

constexpr int REG_SR = 17, REG_PC = 18;
constexpr uint32_t SR_S = 0x2000;
constexpr uint32_t CCR_N = 8, CCR_Z = 4, CCR_V = 2, CCR_C = 1;

bool is(const char* file, const char* name) { return strcmp(file, name) == 0; }

// Instructions the real chip refuses in user mode; no instruction here checks privilege.
bool privileged_file(const char* file)
{
    static const char* const names[] = {"ANDItoSR", "EORItoSR", "ORItoSR", "MOVEfromUSP", "MOVEtoUSP",
                                        "MOVEtoSR", "RESET",    "RTE",     "STOP"};
    for (const char* n : names)
        if (is(file, n)) return true;
    return false;
}

bool valid_bcd(uint32_t b) { return (b & 0x0F) <= 9 && (b & 0xF0) <= 0x90; }

bool valid_bcd_operands(uint16_t opcode, const uint32_t* initial, uint8_t (*initial_byte)(uint32_t))
{
    int ry = opcode & 7, rx = (opcode >> 9) & 7;
    if (!(opcode & 8)) return valid_bcd(initial[ry] & 0xFF) && valid_bcd(initial[rx] & 0xFF);
    // -(Ay),-(Ax): A7 steps by 2 for a byte; A7 is the active stack pointer.
    auto areg = [&](int r) { return r < 7 ? initial[8 + r] : (initial[REG_SR] & SR_S) ? initial[16] : initial[15]; };
    uint32_t sa = areg(ry) - (ry == 7 ? 2 : 1);
    uint32_t da = areg(rx) - (rx == 7 ? 2 : 1) - (rx == ry ? (ry == 7 ? 2 : 1) : 0);
    return valid_bcd(initial_byte(sa & 0xFFFFFF)) && valid_bcd(initial_byte(da & 0xFFFFFF));
}

// The destination register kept its value: a division overflow or a zero divisor.
bool division_left_register(uint16_t opcode, const uint32_t* initial, const uint32_t* expected)
{
    int dn = (opcode >> 9) & 7;
    return initial[dn] == expected[dn];
}

// The instruction raised an exception: the new PC is no fall-through.
bool trapped(uint16_t, const uint32_t* initial, const uint32_t* expected)
{
    uint32_t pc = initial[REG_PC], next = expected[REG_PC];
    return next < pc || next > pc + 8;
}

}  // namespace

uint32_t documented_state_difference(const char* file, uint16_t opcode, const uint32_t* initial,
                                     const uint32_t* expected, uint8_t (*initial_byte)(uint32_t address))
{
    if (privileged_file(file) && !(initial[REG_SR] & SR_S)) return DOCUMENTED_WHOLE_STATE;

    if (is(file, "ABCD")) {
        // V is the project's rule; so are the result and carry of digits above 9.
        return valid_bcd_operands(opcode, initial, initial_byte) ? CCR_V : DOCUMENTED_WHOLE_STATE;
    }
    if (is(file, "CHK")) return CCR_N;  // CHK's flags are the project's
    if ((is(file, "DIVU") || is(file, "DIVS")) && division_left_register(opcode, initial, expected))
        return CCR_N | CCR_Z | CCR_C;  // overflow or a zero divisor: only V is the project's
    return 0;
}

bool documented_cycle_difference(const char* file, uint16_t opcode, const uint32_t* initial, const uint32_t* expected)
{
    if (privileged_file(file) && !(initial[REG_SR] & SR_S)) return true;
    if (is(file, "DIVU") || is(file, "DIVS")) return true;              // fixed division cost
    if (is(file, "CHK") && trapped(opcode, initial, expected)) return true;  // exception costs 34 on top
    if (is(file, "ILLEGAL_LINEA") || is(file, "ILLEGAL_LINEF")) return true;  // 4 before the exception
    if ((opcode & 0xF1F8) == 0xD080 || (opcode & 0xF1F8) == 0x9080) return true;  // ADD.L/SUB.L Dn,Dm: 6
    if ((opcode & 0xF1F8) == 0x5048) return true;                       // ADDQ.W #q,An: 4
    if ((opcode & 0xF1F8) == 0x0180) return true;                       // BCLR Dn,Dm: 10
    return false;
}
