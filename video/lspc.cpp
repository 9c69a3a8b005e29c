// LSPC register file at 0x3C0000-0x3DFFFF: the VRAM port, modulo, mode,
// timer reload, interrupt acknowledge, and the status word with the line
// counter; the timer that raises level 2 and the vblank that raises level 1.
#include "video/video.h"

#include "video/video_internal.h"

uint16_t vram[65536];
lspc_state_record lspc_state = {0, 1, 0, 0, 0, 0, 0, 0, timer_stopped};  // the timer is off until loaded

namespace {

// Bit 15 set reaches the 2,048-word upper region, mirrored over 0x8000-0xFFFF.
inline uint32_t vram_index(uint16_t address)
{
    return (address & 0x8000) ? ((address & 0x7FFu) | 0x8000u) : address;
}

// A period of (reload + 1) * 2 cycles; the sum wraps in 32 bits, the product is 64-bit.
inline int64_t timer_period()
{
    return int64_t(uint32_t(lspc_state.timer_reload + 1u)) * 2;
}

void timer_load()
{
    if (lspc_state.timer_reload == timer_off_reload) {
        lspc_state.timer_deadline = timer_stopped;
        return;
    }
    lspc_state.timer_deadline = cpu_state.cycle_count + timer_period();
    machine_hooks.shorten_slice(lspc_state.timer_deadline);
}

// Lines -16 to 239 of the frame read 0x100-0x1FF and the last eight 0xF8-0xFF.
// The frame loop advances frame_start_cycle before the rest of line 247 runs,
// so that rest reads 0x100 already (all but its very first cycle, 0xFF).
uint16_t status_word()
{
    int64_t line = (cpu_state.cycle_count - frame_start_cycle) / CYCLES_PER_LINE;
    int64_t counter = line + 0x100 <= 0x1FF ? line + 0x100 : line - 8;
    return uint16_t((counter << 7) | (lspc_state.anim_counter & 7));
}

}  // namespace

void lspc_reset()
{
    for (uint16_t& word : vram)
        word = 0;
    lspc_state = lspc_state_record{};
    lspc_state.vram_modulo = 1;
    lspc_state.timer_deadline = timer_stopped;
}

uint16_t lspc_read(uint32_t address)
{
    switch (address & 6) {
    case 0:
    case 2:
        return vram[vram_index(lspc_state.vram_address)];
    case 4:
        return lspc_state.vram_modulo;
    default:
        return status_word();
    }
}

void lspc_write(uint32_t address, uint16_t value)
{
    switch (address & 0xE) {
    case 0x0:
        lspc_state.vram_address = value;
        break;
    case 0x2: {
        // The step wraps in 15 bits and keeps the region bit, so in the upper
        // region the address counts on past 0x87FF while the stores mirror.
        uint16_t a = lspc_state.vram_address;
        vram[vram_index(a)] = value;
        lspc_state.vram_address = uint16_t(((a + lspc_state.vram_modulo) & 0x7FFF) | (a & 0x8000));
        break;
    }
    case 0x4:
        lspc_state.vram_modulo = value;
        break;
    case 0x6:
        lspc_state.anim_speed = uint8_t(value >> 8);
        lspc_state.timer_control = uint8_t(value & 0xF0);
        lspc_state.anim_disable = uint8_t((value >> 3) & 1);
        break;
    case 0x8:
        lspc_state.timer_reload = (lspc_state.timer_reload & 0xFFFFu) | uint32_t(value) << 16;
        break;
    case 0xA:
        lspc_state.timer_reload = (lspc_state.timer_reload & 0xFFFF0000u) | value;
        if (lspc_state.timer_control & timer_load_on_write)
            timer_load();
        break;
    case 0xC:
        if (value & 1)
            irq_pending &= uint8_t(~IRQ_LEVEL3);
        if (value & 2)
            irq_pending &= uint8_t(~IRQ_LEVEL2);
        if (value & 4)
            irq_pending &= uint8_t(~IRQ_LEVEL1);
        machine_hooks.irq_changed();
        break;
    default:
        break;
    }
}

int64_t lspc_timer_deadline()
{
    return lspc_state.timer_deadline;
}

void lspc_timer_fire()
{
    int64_t old_deadline = lspc_state.timer_deadline;
    lspc_state.timer_deadline = timer_stopped;
    if (lspc_state.timer_control & timer_irq_enable)
        irq_pending |= IRQ_LEVEL2;
    // The next period counts from the old deadline, so a late fire does not drift.
    // A deadline that far out (a stopped timer fired) stays stopped rather than
    // overflowing.
    int64_t period = timer_period();
    if ((lspc_state.timer_control & timer_repeat) && lspc_state.timer_reload != timer_off_reload &&
        old_deadline <= timer_stopped - period) {
        lspc_state.timer_deadline = old_deadline + period;
        machine_hooks.shorten_slice(lspc_state.timer_deadline);
    }
}

void lspc_vblank()
{
    irq_pending |= IRQ_LEVEL1;
    if (!lspc_state.anim_disable) {
        if (lspc_state.anim_countdown != 0) {
            lspc_state.anim_countdown--;
        } else {
            lspc_state.anim_counter++;
            lspc_state.anim_countdown = lspc_state.anim_speed;
        }
    }
    if (lspc_state.timer_control & timer_load_at_vblank)
        timer_load();
}
