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

// services.cpp: processor services for the driver and the devices
void cpu_reset();                          // 68000 reset from the vectors at 0; counters kept
void cpu_shorten_slice(int64_t cycle);     // lower target_cycle (never raises it)
void interp_update_irq();                  // pass irq_pending to the interpreter if it runs
void exec_set_verify(int on);              // --verify: replay every native block

// stats.cpp: statistics and the uncovered-entry list
void exec_print_stats();                   // [verify], [profile] and [exec] lines at exit
int dump_misses(const char* path);         // merge the uncovered entries into path; 0, or -1 after an "error: " line
