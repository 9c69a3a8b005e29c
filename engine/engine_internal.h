// Shared inside the engine folder only.
#pragma once
#include <cstdint>

#include "engine/engine.h"

// Cycle costs of the engine's own processor work.
constexpr int64_t interrupt_entry_cycles = 44;   // autovectored interrupt acknowledge and frame
constexpr int64_t exception_entry_cycles = 34;   // group 1/2 exception frame and vector fetch
constexpr int64_t interp_budget_max = 100000;    // cycles per kit call in interpreter-only mode

// services.cpp
void push_exception_frame(uint32_t return_pc, uint16_t old_sr);  // 6-byte frame below A7
uint32_t read_vector_long(uint32_t address);                     // two words, high first

// verify.cpp
void verify_block(native_routine routine);  // run one block natively, replay it, compare
uint32_t replay_read(uint32_t address, int size);                 // matched data read
void replay_write(uint32_t address, int size, uint32_t value);    // matched, never carried out
