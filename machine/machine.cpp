// The machine's shared state: the processor record, the interrupt lines, the
// frame start and the hooks, each defined once for every layer above.
#include "machine/machine.h"

cpu_state_record cpu_state;
uint8_t irq_pending;
int64_t frame_start_cycle = 0;

namespace {
void no_shorten(int64_t) {}
void no_call() {}
}  // namespace

machine_hook_table machine_hooks = {no_shorten, no_call, no_call};
