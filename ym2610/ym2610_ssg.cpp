// SSG: three square-wave tones, a 17-bit noise generator, the 32-step
// envelope generator and the mixer. The output is stepped at master / 16, nine
// steps per record, and averaged into the record; the counters clock, and the
// output changes, on every second step (master / 32).
#include "ym2610/ym2610_internal.h"
#include <cstring>

constexpr uint32_t LFSR_RESET = 1;
constexpr uint32_t STEPS_PER_RECORD = 9;

// What a clock changed, for deciding whether the output must be worked out again.
constexpr uint32_t CHANGED_NOISE = 8;     // bits 0-2: the tones
constexpr uint32_t CHANGED_ENVELOPE = 16;

void ssg_reset(ym2610_ssg* ssg)
{
    memset(ssg, 0, sizeof *ssg);
    ssg->lfsr = LFSR_RESET;
    ssg->noise_period = 2;
    ssg->env_hold = 1;
    ssg->env_holding = 1; // silent until a shape is written
}

static void envelope_restart(ym2610_ssg* ssg, uint8_t shape)
{
    ssg->env_attack = (shape & 4) ? 31 : 0;
    if (!(shape & 8)) {
        // Shapes 0-7 play one ramp and end at level 0.
        ssg->env_hold = 1;
        ssg->env_alternate = ssg->env_attack;
    } else {
        ssg->env_hold = shape & 1;
        ssg->env_alternate = (shape & 2) ? 31 : 0;
    }
    ssg->env_step = 31;
    ssg->env_holding = 0;
}

void ssg_write(ym2610_ssg* ssg, uint8_t reg, uint8_t data)
{
    reg &= 15;
    ssg->regs[reg] = data;
    ssg->written = 1;
    const uint8_t* r = ssg->regs;
    if (reg < 6) {
        int c = reg >> 1;
        ssg->tone_period[c] = (uint16_t)((r[c * 2 + 1] & 15) << 8 | r[c * 2]);
    } else if (reg == 6) {
        ssg->noise_period = (uint16_t)((data & 31) ? (data & 31) * 2 : 2);
    } else if (reg == 11 || reg == 12) {
        ssg->env_period = (uint32_t)r[12] << 8 | r[11];
    } else if (reg == 13) {
        envelope_restart(ssg, data & 15);
    } else if (reg >= 7) {
        // Changes that can be heard: a tone or the noise of a channel that
        // lets it through at a volume, and the envelope of a channel that
        // follows it.
        uint32_t loud = 0, follows = 0;
        for (int c = 0; c < 3; c++) {
            if (r[8 + c] & 0x1F) loud |= 1u << c;
            if (r[8 + c] & 0x10) follows = CHANGED_ENVELOPE;
        }
        uint32_t enabled = ~(uint32_t)r[7];
        ssg->heard = (uint8_t)((enabled & loud & 7) | ((enabled >> 3) & loud ? CHANGED_NOISE : 0) | follows);
    }
}

static void envelope_step(ym2610_ssg* ssg)
{
    if (--ssg->env_step >= 0) return;
    ssg->env_attack ^= ssg->env_alternate;
    if (ssg->env_hold) {
        ssg->env_holding = 1;
        ssg->env_step = 0;
    } else {
        ssg->env_step = 31;
    }
}

// One counter clock: tones toggle after their period, the noise shifts after
// its, the envelope steps once per its period. Returns what changed.
static inline uint32_t ssg_clock(ym2610_ssg* ssg)
{
    uint32_t changed = 0;
    for (int c = 0; c < 3; c++) {
        if (++ssg->tone_count[c] >= ssg->tone_period[c]) {
            ssg->tone_count[c] = 0;
            changed |= 1u << c;
        }
    }
    ssg->tone_bits ^= (uint8_t)changed;
    if (++ssg->noise_count >= ssg->noise_period) {
        ssg->noise_count = 0;
        uint32_t bit = (ssg->lfsr ^ (ssg->lfsr >> 3)) & 1;
        changed |= ((ssg->lfsr ^ (ssg->lfsr >> 1)) & 1) * CHANGED_NOISE;
        ssg->lfsr = (ssg->lfsr >> 1) | (bit << 16);
    }
    if (++ssg->env_count >= ssg->env_period) {
        ssg->env_count = 0;
        if (!ssg->env_holding) {
            envelope_step(ssg);
            changed |= CHANGED_ENVELOPE;
        }
    }
    return changed;
}

// The three channels' output: a channel sounds while its tone and its noise
// are each high or masked off.
static uint32_t ssg_output(const ym2610_ssg* ssg)
{
    uint8_t mixer = ssg->regs[7];
    uint32_t noise = (ssg->lfsr & 1) ? 7 : 0;
    uint32_t on = (ssg->tone_bits | mixer) & (noise | mixer >> 3);
    // Fixed levels 1-15 sit on the odd envelope levels; level 0 is silence.
    uint32_t env_level = (uint32_t)(ssg->env_step ^ ssg->env_attack) & 31;
    uint32_t sum = 0;
    for (int c = 0; c < 3; c++) {
        if (!(on & (1 << c))) continue;
        uint8_t v = ssg->regs[8 + c];
        uint32_t level = (v & 0x10) ? env_level : (v & 15) ? (v & 15) * 2u + 1 : 0;
        sum += ym2610_ssg_volume[level];
    }
    return sum;
}

// Whether the record's clocks change nothing that can be heard: no heard tone
// toggles (an unheard one at period 0 or 1 toggles every clock), no heard
// noise shifts and the envelope does not step.
static bool ssg_quiet(const ym2610_ssg* ssg, uint32_t heard, uint32_t clocks)
{
    for (int c = 0; c < 3; c++) {
        uint32_t period = ssg->tone_period[c];
        if (ssg->tone_count[c] + clocks < period) continue;
        if (!(heard & (1u << c)) && period <= 1) continue;
        return false;
    }
    if (ssg->noise_count + clocks >= ssg->noise_period && (heard & CHANGED_NOISE)) return false;
    return ssg->env_count + clocks < ssg->env_period || ssg->env_holding;
}

// The counters of a quiet record, advanced without working out the output.
static void ssg_skip(ym2610_ssg* ssg, uint32_t clocks)
{
    for (int c = 0; c < 3; c++) {
        if (ssg->tone_count[c] + clocks < ssg->tone_period[c]) {
            ssg->tone_count[c] = (uint16_t)(ssg->tone_count[c] + clocks);
        } else {
            ssg->tone_bits ^= (uint8_t)((clocks & 1) << c);
            ssg->tone_count[c] = 0;
        }
    }
    // The noise shifts when the clocks left in its period run out, then
    // every period.
    uint32_t left = clocks;
    uint32_t until = ssg->noise_count < ssg->noise_period ? ssg->noise_period - ssg->noise_count : 1u;
    while (left >= until) {
        left -= until;
        until = ssg->noise_period;
        ssg->noise_count = 0;
        uint32_t bit = (ssg->lfsr ^ (ssg->lfsr >> 3)) & 1;
        ssg->lfsr = (ssg->lfsr >> 1) | (bit << 16);
    }
    ssg->noise_count = (uint16_t)(ssg->noise_count + left);
    // A holding envelope only counts.
    if (ssg->env_period <= 1) {
        ssg->env_count = 0;
    } else if (ssg->env_count + clocks < ssg->env_period) {
        ssg->env_count += clocks;
    } else {
        for (uint32_t i = 0; i < clocks; i++) {
            if (++ssg->env_count >= ssg->env_period) ssg->env_count = 0;
        }
    }
}

// Register writes take effect at the record's first clock, which is its first
// output step or, every other record, its second (the step before still holds
// the last clock's output).
int32_t ssg_generate(ym2610_ssg* ssg)
{
    uint32_t heard = ssg->heard;
    uint32_t clocks = ssg->odd_record ? 4 : 5;
    if (!ssg->written && ssg_quiet(ssg, heard, clocks)) {
        ssg_skip(ssg, clocks);
        ssg->odd_record ^= 1;
        return (int32_t)ssg->held;
    }
    ssg->written = 0;

    uint32_t sum = ssg->odd_record ? ssg->held : 0;
    uint32_t i = ssg->odd_record;
    ssg_clock(ssg);
    ssg->held = ssg_output(ssg);
    for (;;) {
        sum += ssg->held * 2;
        i += 2;
        if (i >= STEPS_PER_RECORD) break;
        if (ssg_clock(ssg) & heard) ssg->held = ssg_output(ssg);
    }
    // An even record ends on the first of its last clock's two steps.
    if (i == STEPS_PER_RECORD + 1) sum -= ssg->held;
    ssg->odd_record ^= 1;
    return (int32_t)(sum / STEPS_PER_RECORD);
}
