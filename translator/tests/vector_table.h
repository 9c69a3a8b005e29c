// The routines that vector_routines writes for the translator's vector test:
// a sample of every file of the single-instruction 68000 vectors, each test a
// one-instruction routine entered at the instruction's address.
#pragma once
#include <cstddef>
#include <cstdint>

#include "machine/native.h"

struct vector_routine {
    const char* file;        // the vector file's stem, "ADD.l"
    uint32_t test;           // the test's index in its file
    native_routine routine;  // null: the instruction is left to the interpreter
};

// vector_table.cpp (generated)
extern const vector_routine* const vector_routines;  // by file, then by test
extern const size_t vector_routine_count;
extern const int vector_sample_per_file;  // the tests sampled from each file
