// Test-local stand-ins for every function of the other folders that the driver
// calls. Each records its call, so tests can check order, arguments and timing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct fake_call {
    std::string name;
    int64_t arg;        // the main argument (target, line, level, ...), 0 if none
    int64_t cycle;      // cpu_state.cycle_count at the call
    int64_t frame_start;  // frame_start_cycle at the call
};

extern std::vector<fake_call> fake_calls;
extern bool fake_recording;           // off: calls are not recorded (long runs)
extern int64_t fake_timer_deadline;   // what lspc_timer_deadline returns
extern int64_t fake_timer_period;     // added to the deadline by lspc_timer_fire (0: stuck timer)
extern int64_t fake_overshoot;        // cpu_execute runs this far past its target
extern int fake_quit_at_frame;        // host_frame returns 0 on this call (-1: never)
extern void (*fake_execute_hook)();   // called inside cpu_execute, before time passes
extern int fake_shutdown_result;      // what host_shutdown returns (-1: an output failed)
struct entry_point;
extern const entry_point* fake_exec_entries;  // the table exec_init was last given
// The output fakes (png_write, wav_open, dump_misses) fail as on a full disk for a file
// whose name starts with "full": a path that passes the start-up checks and still fails.

void fake_reset();                                     // clear the log, restore the defaults
std::vector<std::string> fake_names();                 // names of the recorded calls in order
int fake_count(const std::string& name);
