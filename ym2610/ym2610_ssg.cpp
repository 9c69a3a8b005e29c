// SSG: three square-wave tones, a 17-bit noise generator, the 32-step
// envelope generator and the mixer. The output is stepped at master / 16, nine
// steps per record, and averaged into the record; the counters advance on
// every second step (master / 32) and the noise on every fourth.
#include "ym2610/ym2610_internal.h"
#include <cstring>

constexpr uint32_t LFSR_RESET = 1;
constexpr uint32_t STEPS_PER_RECORD = 9;

void ssg_reset(ym2610_ssg* ssg)
{
    memset(ssg, 0, sizeof *ssg);
    ssg->lfsr = LFSR_RESET;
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
    if (reg == 13) envelope_restart(ssg, data & 15);
}

static void envelope_step(ym2610_ssg* ssg)
{
    if (ssg->env_holding) return;
    if (--ssg->env_step >= 0) return;
    ssg->env_attack ^= ssg->env_alternate;
    if (ssg->env_hold) {
        ssg->env_holding = 1;
        ssg->env_step = 0;
    } else {
        ssg->env_step = 31;
    }
}

// One counter clock: tones toggle after their period, the noise shifts every
// second clock's period, the envelope steps once per its period.
static inline void ssg_clock(ym2610_ssg* ssg)
{
    const uint8_t* r = ssg->regs;
    for (int c = 0; c < 3; c++) {
        uint32_t period = (uint32_t)(r[c * 2 + 1] & 15) << 8 | r[c * 2];
        if (++ssg->tone_count[c] >= period) {
            ssg->tone_count[c] = 0;
            ssg->tone_out[c] ^= 1;
        }
    }
    // The noise counts clocks up to twice its period (0 counts as 1).
    uint32_t noise_period = r[6] & 31u;
    if (++ssg->noise_count >= (noise_period ? noise_period : 1u) * 2) {
        ssg->noise_count = 0;
        uint32_t bit = (ssg->lfsr ^ (ssg->lfsr >> 3)) & 1;
        ssg->lfsr = (ssg->lfsr >> 1) | (bit << 16);
    }
    uint32_t env_period = (uint32_t)r[12] << 8 | r[11];
    if (++ssg->env_count >= env_period) {
        ssg->env_count = 0;
        envelope_step(ssg);
    }
}

// The three channels' output for the state after a clock: a channel sounds
// while its tone and its noise are each high or masked off.
static inline uint32_t ssg_output(const ym2610_ssg* ssg)
{
    uint8_t mixer = ssg->regs[7];
    uint32_t noise = ssg->lfsr & 1;
    // Fixed levels 1-15 sit on the odd envelope levels; level 0 is silence.
    uint32_t env_level = (uint32_t)(ssg->env_step ^ ssg->env_attack) & 31;
    uint32_t sum = 0;
    for (int c = 0; c < 3; c++) {
        uint32_t on = (ssg->tone_out[c] | (mixer >> c)) & (noise | (mixer >> (c + 3))) & 1;
        if (!on) continue;
        uint8_t v = ssg->regs[8 + c];
        uint32_t level = (v & 0x10) ? env_level : (v & 15) ? (v & 15) * 2u + 1 : 0;
        sum += ym2610_ssg_volume[level];
    }
    return sum;
}

// The output is sampled nine times per record (master / 16) and averaged; the
// counters clock and the output changes on every second sample, so register
// writes take effect at the first clock of the record, which is the record's
// first sample or, every other record, its second.
int32_t ssg_generate(ym2610_ssg* ssg)
{
    uint32_t sum = 0;
    if (ssg->odd_record) sum = ssg->held;
    for (uint32_t i = ssg->odd_record; i < STEPS_PER_RECORD; i += 2) {
        ssg_clock(ssg);
        ssg->held = ssg_output(ssg);
        sum += i + 1 < STEPS_PER_RECORD ? ssg->held * 2 : ssg->held;
    }
    ssg->odd_record ^= 1;
    return (int32_t)(sum / STEPS_PER_RECORD);
}
