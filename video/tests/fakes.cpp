#include "video/tests/fakes.h"

#include "bus/native.h"

cpu_state_record cpu_state;
int64_t frame_start_cycle;
std::vector<int64_t> shorten_calls;
int update_irq_calls;

void cpu_shorten_slice(int64_t cycle)
{
    shorten_calls.push_back(cycle);
    if (cycle < cpu_state.target_cycle)
        cpu_state.target_cycle = cycle;
}

void interp_update_irq()
{
    update_irq_calls++;
}

void reset_fakes()
{
    cpu_state = cpu_state_record{};
    frame_start_cycle = 0;
    shorten_calls.clear();
    update_irq_calls = 0;
}
