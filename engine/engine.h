// The execution engine: runs the 68000 from cycle_count to a target cycle.
// Native routines are found by PC in three dispatch tables; code without one
// runs in the cpu68k interpreter kit, with the state handed over and back.
// Native code calls back here for SR writes, exceptions and a bad entry; the
// devices reach cpu_shorten_slice and interp_update_irq through the machine's
// hooks, which exec_init fills in.
// At exit the engine prints its statistics and writes the uncovered entries.
#pragma once
#include <cstddef>
#include <cstdint>

// native_routine, entry_point and the services native code calls
// (cpu_set_sr, cpu_exception, bad_entry_fatal) are declared in machine/native.h.
#include "machine/native.h"

// dispatch.cpp: dispatch tables and slice execution
void exec_init(const entry_point* entry_table, uint64_t count, int interp_only);  // once, at start-up; fills in the machine hooks
void cpu_execute(int64_t target);          // run to target (or a lowered target_cycle)
native_routine routine_for(uint32_t pc);   // table lookup by pc & 0xFFFFFE; null if none
int bank_allows(uint32_t pc);              // 0 for a window PC while a bank other than 0 is mapped
void note_miss(uint32_t pc);               // list pc as an uncovered entry, once per run
constexpr uint64_t miss_list_capacity = 65536;
extern int interp_only;                    // nonzero: the interpreter runs every slice
extern uint64_t native_blocks, native_instructions, interpreted_instructions;
extern uint32_t miss_list[miss_list_capacity];  // uncovered entries in the order first noted
extern uint64_t miss_count;

// services.cpp: processor services for the driver and the devices
void cpu_reset();                                     // 68000 reset from the vectors at 0; counters kept
void cpu_shorten_slice(int64_t cycle);                // lower target_cycle (never raises it)
void interp_update_irq();                             // pass irq_pending to the interpreter if it runs
void exec_set_verify(int on);                         // --verify: replay every native block
extern int verify_enabled;

// bridge.cpp: interpreter hand-over and the kit's memory functions (declared in cpu68k/cpu68k.h)
void cpu_state_to_interp();          // cpu_state -> interpreter, with the pending level
void cpu_state_from_interp();        // interpreter -> cpu_state
int pending_level(uint8_t pending);  // highest level in irq_pending bits: 3, 2, 1 or 0
int interp_is_stopped();
void interp_clear_stopped();
void interp_set_stopped();
extern int interp_holds_state;       // 1 while the interpreter holds the live state

// verify.cpp: --verify replay of each native block in the interpreter
extern int replay_active;                        // 1 while a replay runs: memory functions match
extern uint64_t blocks_verified, mismatch_count;

// stats.cpp: statistics, profile and the uncovered-entry list
void profile_add(uint32_t entry, uint64_t n);   // n instructions interpreted from entry
void exec_print_stats();                        // [verify], [profile] and [exec] lines at exit
int dump_misses(const char* path);              // merge the uncovered entries into path; 0, or -1 after an "error: " line
int compare_u32(const void* a, const void* b);  // qsort order for uint32_t
