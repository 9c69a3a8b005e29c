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

// Register writes take effect at the record's first clock, which is its first
// output step or, every other record, its second (the step before still holds
// the last clock's output).
int32_t ssg_generate(ym2610_ssg* ssg)
{
    // Changes that can be heard: a tone or the noise of a channel that lets
    // it through at a volume, and the envelope of a channel that follows it.
    uint8_t mixer = ssg->regs[7];
    uint32_t loud = 0, follows = 0;
    for (int c = 0; c < 3; c++) {
        if (ssg->regs[8 + c] & 0x1F) loud |= 1u << c;
        if (ssg->regs[8 + c] & 0x10) follows = CHANGED_ENVELOPE;
    }
    uint32_t heard = (~mixer & loud & 7) | ((~mixer >> 3) & loud ? CHANGED_NOISE : 0) | follows;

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
