// The documented differences between the kit and the outside vectors: where a
// mismatch is one of these, the harness counts it as documented, not failed.
#pragma once
#include <cstdint>

// vector_differences.cpp
// SR bits to ignore for a test whose flags the project fixes differently (0: none).
uint32_t documented_sr_difference(const char* file, uint16_t opcode, const uint32_t* initial, const uint32_t* expected);
// Whether a cycle mismatch on this test is a project value.
bool documented_cycle_difference(const char* file, uint16_t opcode, const uint32_t* initial);
