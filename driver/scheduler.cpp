// Slice scheduler and watchdog: time is cut at device deadlines so that device
// events happen between slices, never inside one.
#include <algorithm>
#include <cstdint>

#include "bus/bus.h"
#include "driver/driver_internal.h"
#include "engine/engine.h"
#include "sound/sound.h"
#include "video/video.h"

int64_t watchdog_deadline = 0;

namespace {
constexpr uint8_t IRQ_RESET_ONLY = IRQ_LEVEL3;  // level 3 alone pending
}

void machine_reset()
{
    bus_reset();
    lspc_reset();
    palette_set_bank(0);
    video_select_fix(1);   // the fix layer shows the system fix ROM
    sound_select_rom(1);   // the Z80 sees the system sound ROM
    sound_reset();
    cpu_reset();
    // None of the steps above reads irq_pending, so setting it last is the same
    // as the watchdog's order of setting it first.
    irq_pending = IRQ_RESET_ONLY;
    watchdog_deadline = cpu_state.cycle_count + WATCHDOG_PERIOD;
}

void watchdog_kick()
{
    watchdog_deadline = cpu_state.cycle_count + WATCHDOG_PERIOD;
}

void cpu_run_until(int64_t target)
{
    // A timer deadline that firing did not move forward is left out of the slice
    // end, so an overdue timer cannot hold the clock still.
    int64_t stuck_deadline = INT64_MIN;
    bool stuck = false;
    while (cpu_state.cycle_count < target) {
        int64_t end = std::min(target, watchdog_deadline);
        int64_t timer = lspc_timer_deadline();
        if (!(stuck && timer == stuck_deadline))
            end = std::min(end, timer);
        if (cpu_state.cycle_count < end)
            cpu_execute(end);

        timer = lspc_timer_deadline();
        if (timer <= cpu_state.cycle_count) {
            lspc_timer_fire();
            int64_t next = lspc_timer_deadline();
            stuck = next <= timer;
            stuck_deadline = next;
        }
        if (cpu_state.cycle_count >= watchdog_deadline)
            machine_reset();
    }
}
