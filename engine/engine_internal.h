// Shared inside the engine folder and with its tests only.
#pragma once
#include <cstdint>

#include "engine/engine.h"

// Cycle costs of the engine's own processor work.
constexpr int64_t interrupt_entry_cycles = 44;   // autovectored interrupt acknowledge and frame
constexpr int64_t exception_entry_cycles = 34;   // group 1/2 exception frame and vector fetch
constexpr int64_t interp_budget_max = 100000;    // cycles per kit call in interpreter-only mode

// dispatch.cpp
native_routine routine_for(uint32_t pc);   // table lookup by pc & 0xFFFFFE; null if none
int bank_allows(uint32_t pc);              // 0 for a window PC while a bank other than 0 is mapped
void note_miss(uint32_t pc);               // list pc as an uncovered entry, once per run
uint64_t banked_miss_count();              // listed window PCs noted while a bank other than 0 was mapped
constexpr uint64_t miss_list_capacity = 65536;
extern int interp_only;                    // nonzero: the interpreter runs every slice
extern uint64_t native_blocks, native_instructions, interpreted_instructions;
extern uint32_t miss_list[miss_list_capacity];  // uncovered entries in the order first noted
extern uint64_t miss_count;

// services.cpp
extern int verify_enabled;
void push_exception_frame(uint32_t return_pc, uint16_t old_sr);  // 6-byte frame below A7
uint32_t read_vector_long(uint32_t address);                     // two words, high first

// bridge.cpp: interpreter hand-over and the kit's memory functions (declared in cpu68k/cpu68k.h)
void interp_init();                  // readies the kit to run on cpu_state's registers
void cpu_state_to_interp();          // cpu_state -> interpreter, with the pending level
void cpu_state_from_interp();        // interpreter -> cpu_state
int pending_level(uint8_t pending);  // highest level in irq_pending bits: 3, 2, 1 or 0
int interp_is_stopped();
void interp_clear_stopped();
void interp_set_stopped();
extern int interp_holds_state;       // 1 while the interpreter holds the live state

// verify.cpp
extern int replay_active;                        // 1 while a replay runs: memory functions match
extern uint64_t blocks_verified, mismatch_count;
void verify_block(native_routine routine);  // run one block natively, replay it, compare
// Null in the program. A harness that checks native timing sees each replayed
// step's PC and the cycles the interpreter reported for it (the replay itself
// discards them).
extern void (*replay_step_observer)(uint32_t pc, int cycles);
uint32_t replay_read(uint32_t address, int size);                 // matched data read
void replay_write(uint32_t address, int size, uint32_t value);    // matched, never carried out

// stats.cpp
void profile_add(uint32_t entry, uint64_t n);   // n instructions interpreted from entry
int compare_u32(const void* a, const void* b);  // qsort order for uint32_t
