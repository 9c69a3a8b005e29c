// The documented differences between this project and the outside vectors, in
// one table: each row says where it shows, what it lets a harness accept and
// why. Rows of the project's rules hold for the interpreter and native code
// alike; a few rows hold for native code only. The interpreter's harness
// compares state and cycles; the translator's harness also the bus accesses.
#pragma once
#include <cstdint>
#include <vector>

constexpr uint32_t DOCUMENTED_WHOLE_STATE = 0xFFFFFFFF;

// One test as the rows see it.
struct vector_case {
    const char* file;         // the file's stem, "ADD.l"
    uint16_t opcode;
    const uint32_t* initial;  // the vectors' 19 registers (D0-D7, A0-A6, USP, SSP, SR, PC) before
    const uint32_t* expected; // and after
    uint8_t (*initial_byte)(uint32_t address);  // the test's memory as it was before the instruction
};

// One data access as the translator's harness compares them: size 1 or 2, a
// byte at its own address, a word at its even address.
struct bus_step {
    uint8_t write;
    uint8_t size;
    uint32_t address;
    uint32_t value;
};

enum : uint8_t {
    DIFF_STATE = 1,     // the SR bits in sr_bits, or the whole state (DOCUMENTED_WHOLE_STATE)
    DIFF_CYCLES = 2,    // the total cycle count
    DIFF_ACCESSES = 4,  // the data accesses: rewritten by reorder, or not compared when it is null
};
enum difference_scope : uint8_t {
    SCOPE_PROJECT,  // the project's rule: the interpreter and native code
    SCOPE_NATIVE,   // native code only
};

struct documented_difference {
    const char* files;  // where it shows, as cpu68k/README.md's table names it
    uint8_t aspects;    // DIFF_*
    difference_scope scope;
    bool (*applies)(const vector_case& c);
    uint32_t sr_bits;   // DIFF_STATE: the SR bits it covers, or DOCUMENTED_WHOLE_STATE
    // DIFF_ACCESSES: rewrites the vectors' data accesses into the project's
    // order; false when they do not have the shape the row describes.
    bool (*reorder)(const vector_case& c, std::vector<bus_step>& steps);
    const char* reason;
};

// vector_differences.cpp
extern const documented_difference documented_differences[];
extern const int documented_difference_count;

bool difference_in_scope(const documented_difference& row, bool native);
// SR bits a state comparison may ignore for this test, DOCUMENTED_WHOLE_STATE to
// ignore the whole state, 0 for none. native: include the native-only rows.
uint32_t documented_state_difference(const vector_case& c, bool native);
// Whether a cycle mismatch on this test is documented.
bool documented_cycle_difference(const vector_case& c, bool native);
