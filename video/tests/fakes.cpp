/*
 * Swaps the engine's two hooks for recorders kept in globals, so a test can read back what was
 * requested while the target cycle still drops.
 */
#include "video/tests/fakes.h"

#include "machine/machine.h"

std::vector<int64_t> shorten_calls;
int update_irq_calls;

namespace {

// Lowers the target as the engine's cpu_shorten_slice does.
void record_shorten(int64_t cycle)
{
    shorten_calls.push_back(cycle);
    if (cycle < cpu_state.target_cycle)
        cpu_state.target_cycle = cycle;
}

void record_irq_changed()
{
    update_irq_calls++;
}

}  // namespace

void reset_fakes()
{
    cpu_state = cpu_state_record{};
    frame_start_cycle = 0;
    // The globals outlive a test, so earlier recordings must go.
    shorten_calls.clear();
    update_irq_calls = 0;
    machine_hooks.shorten_slice = record_shorten;
    machine_hooks.irq_changed = record_irq_changed;
}
