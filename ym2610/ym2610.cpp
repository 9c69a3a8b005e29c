// The interface defaults and the chip's ports, status, reset and generation.
#include "ym2610/ym2610_internal.h"
#include <cstring>

// Master clocks a data write keeps the chip busy (never modelled by the host).
constexpr uint32_t BUSY_CLOCKS = 32;

ym2610_interface::~ym2610_interface() = default;

void ym2610_interface::on_mode_write(uint8_t data)
{
    if (chip) chip->mode_write(data);
}

void ym2610_interface::on_irq_recheck()
{
    if (chip) chip->irq_recheck();
}

void ym2610_interface::on_timer_set(uint32_t, int32_t) {}
void ym2610_interface::on_busy_start(uint32_t) {}
bool ym2610_interface::busy_query() { return false; }
void ym2610_interface::on_irq_change(bool) {}

uint8_t ym2610_interface::sample_memory_read(ym2610_access_class, uint32_t)
{
    return 0;
}

void ym2610_interface::sample_memory_write(ym2610_access_class, uint32_t, uint8_t) {}

// Power-on state of every unit; the channel mask and quality survive.
static void reset_state(ym2610_chip* chip)
{
    ym2610_state* s = &chip->state;
    uint8_t mask = s->fm.channel_mask;
    uint32_t quality = s->quality;
    memset(s, 0, sizeof *s);
    s->fm.channel_mask = mask;
    s->quality = quality;
    s->flag_mask = 0xBF;
    fm_reset(&s->fm);
    ssg_reset(&s->ssg);
    adpcm_reset(chip);
}

// The interface may still be under construction (a host class holding the
// chip as a member), so building calls none of its slots.
ym2610_chip::ym2610_chip(ym2610_interface& intf_, uint8_t fm_channel_mask) : intf(intf_)
{
    ym2610_tables_init();
    memset(&state, 0, sizeof state);
    state.fm.channel_mask = fm_channel_mask;
    state.quality = YM2610_QUALITY_NATIVE;
    intf.chip = this;
    reset_state(this);
}

void ym2610_chip::set_quality(uint32_t quality)
{
    state.quality = quality;
}

// Every quality value produces the FM sample rate: the chip has no other
// natural rate, and the host pairs one record with 144 master clocks.
void ym2610_chip::update_rate() {}

uint32_t ym2610_chip::sample_rate() const
{
    return YM2610_SAMPLE_RATE;
}

void ym2610_chip::reset()
{
    bool irq = state.irq_state;
    reset_state(this);
    state.irq_state = irq;
    intf.on_timer_set(0, -1);
    intf.on_timer_set(1, -1);
    irq_recheck();
}

// Timers: load bits start or stop them, reset bits clear their flags; bits 6-7
// select the channel-3 special mode.
void ym2610_chip::mode_write(uint8_t data)
{
    uint8_t old = state.fm.mode;
    fm_set_mode(&state.fm, data);
    if (data & 0x10) state.timer_status &= ~1;
    if (data & 0x20) state.timer_status &= ~2;
    if ((data ^ old) & 1) {
        uint32_t a = (uint32_t)state.regs[0][0x24] << 2 | (state.regs[0][0x25] & 3);
        intf.on_timer_set(0, (data & 1) ? (int32_t)(1024 - a) * (int32_t)YM2610_TIMER_A_CLOCKS : -1);
    }
    if ((data ^ old) & 2) {
        intf.on_timer_set(1, (data & 2) ? (int32_t)(256 - state.regs[0][0x26]) * (int32_t)YM2610_TIMER_B_CLOCKS : -1);
    }
    // Clearing a flag may drop the interrupt; the host decides when to look.
    intf.on_irq_recheck();
}

void ym2610_chip::irq_recheck()
{
    uint8_t enabled = (state.fm.mode >> 2) & 3;
    uint8_t irq = (state.timer_status & enabled) ? 1 : 0;
    if (irq != state.irq_state) {
        state.irq_state = irq;
        intf.on_irq_change(irq != 0);
    }
}

static void write_part0(ym2610_chip* chip, uint8_t reg, uint8_t data)
{
    if (reg < 0x10) {
        ssg_write(&chip->state.ssg, reg, data);
    } else if (reg < 0x1C) {
        adpcm_b_write(chip, reg, data);
    } else if (reg == 0x1C) {
        // Set bits clear their end flags and keep them clear until written 0 again.
        chip->state.flag_mask = ~data & 0xBF;
        chip->state.end_flags &= chip->state.flag_mask;
    } else if (reg == 0x27) {
        chip->intf.on_mode_write(data);
    } else if (reg >= 0x20) {
        fm_write(&chip->state.fm, 0, reg, data);
    }
}

static void write_part1(ym2610_chip* chip, uint8_t reg, uint8_t data)
{
    if (reg < 0x30) {
        adpcm_a_write(chip, reg, data);
    } else {
        fm_write(&chip->state.fm, 1, reg, data);
    }
}

void ym2610_chip::write(uint32_t port, uint8_t data)
{
    int part = (port >> 1) & 1;
    if ((port & 1) == 0) {
        state.address[part] = data;
        return;
    }
    uint8_t reg = state.address[part];
    state.regs[part][reg] = data;
    if (part == 0) {
        write_part0(this, reg, data);
    } else {
        write_part1(this, reg, data);
    }
    intf.on_busy_start(BUSY_CLOCKS);
}

uint8_t ym2610_chip::read(uint32_t port)
{
    switch (port & 3) {
    case 0:
        return (intf.busy_query() ? 0x80 : 0) | state.timer_status;
    case 1:
        return state.address[0] < 0x10 ? state.ssg.regs[state.address[0]] : 0;
    case 2:
        return state.end_flags;
    default:
        return 0;
    }
}

void ym2610_chip::generate(ym2610_output* out, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++) {
        int32_t left = 0, right = 0;
        fm_generate(&state.fm, &left, &right);
        adpcm_generate(this, &left, &right);
        out[i].left = left < -32768 ? -32768 : left > 32767 ? 32767 : left;
        out[i].right = right < -32768 ? -32768 : right > 32767 ? 32767 : right;
        out[i].ssg = ssg_generate(&state.ssg);
    }
}
