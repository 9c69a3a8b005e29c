// Test-local stand-ins for the engine and driver symbols the video code uses.
#pragma once
#include <cstdint>
#include <vector>

extern int64_t frame_start_cycle;
extern std::vector<int64_t> shorten_calls;  // every cpu_shorten_slice argument, in order
extern int update_irq_calls;                // interp_update_irq calls

void reset_fakes();
