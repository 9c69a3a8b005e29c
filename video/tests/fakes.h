// Recording hooks in place of the engine's, for the video tests.
#pragma once
#include <cstdint>
#include <vector>

extern std::vector<int64_t> shorten_calls;  // every shorten_slice argument, in order
extern int update_irq_calls;                // irq_changed calls

void reset_fakes();  // clears the machine state and installs the recording hooks
