// A flat 16 MB 68000 memory behind the kit's thirteen memory functions, for the
// vector harness, the benchmark and the unit tests.
#pragma once
#include <cstdint>

constexpr uint32_t FLAT_MEMORY_SIZE = 1u << 24;

extern uint8_t* flat_memory;           // FLAT_MEMORY_SIZE bytes, 68000 byte order
extern uint32_t* flat_write_log;       // when set, every written address is appended here
extern uint32_t flat_write_log_count;

// flat_memory.cpp
void flat_memory_init();                        // allocates the zero-filled memory once
void flat_poke16(uint32_t a, uint32_t v);       // store a big-endian word without logging
uint32_t flat_peek16(uint32_t a);               // read a big-endian word
