// The documented differences between the kit and the outside vectors: where a
// mismatch is one of these, the harness counts it as documented, not failed.
#pragma once
#include <cstdint>

constexpr uint32_t DOCUMENTED_WHOLE_STATE = 0xFFFFFFFF;

// vector_differences.cpp
// SR bits a state comparison may ignore for this test, DOCUMENTED_WHOLE_STATE to
// ignore the whole state, 0 for none.
// Registers are the vectors' 19 (D0-D7, A0-A6, USP, SSP, SR, PC) before and
// after; initial_byte reads the test's memory as it was before the instruction.
uint32_t documented_state_difference(const char* file, uint16_t opcode, const uint32_t* initial,
                                     const uint32_t* expected, uint8_t (*initial_byte)(uint32_t address));
// Whether a cycle mismatch on this test is a project value.
bool documented_cycle_difference(const char* file, uint16_t opcode, const uint32_t* initial, const uint32_t* expected);
