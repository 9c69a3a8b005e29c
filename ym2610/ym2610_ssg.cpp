// SSG: three square-wave tones, a 17-bit noise generator, the 32-step
// envelope generator and the mixer, on the SSG clock of master / 32 (4.5
// clocks per record, averaged into the record).
#include "ym2610/ym2610_internal.h"
#include <cstring>

constexpr uint32_t LFSR_RESET = 1;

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
    ssg->env_count = 0;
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
    if (ssg->env_hold) {
        ssg->env_attack ^= ssg->env_alternate;
        ssg->env_holding = 1;
        ssg->env_step = 0;
    } else {
        ssg->env_attack ^= ssg->env_alternate;
        ssg->env_step = 31;
    }
}

// One clock of the SSG: tones toggle after their period, the noise shifts
// every second clock's period, the envelope steps once per its period.
static inline uint32_t ssg_clock(ym2610_ssg* ssg, const uint32_t* amp, uint8_t mixer)
{
    const uint8_t* r = ssg->regs;
    for (int c = 0; c < 3; c++) {
        uint32_t period = (uint32_t)(r[c * 2 + 1] & 15) << 8 | r[c * 2];
        if (period == 0) period = 1;
        if (++ssg->tone_count[c] >= period) {
            ssg->tone_count[c] = 0;
            ssg->tone_out[c] ^= 1;
        }
    }
    ssg->noise_half ^= 1;
    if (ssg->noise_half) {
        uint32_t period = r[6] & 31;
        if (period == 0) period = 1;
        if (++ssg->noise_count >= period) {
            ssg->noise_count = 0;
            uint32_t bit = (ssg->lfsr ^ (ssg->lfsr >> 3)) & 1;
            ssg->lfsr = (ssg->lfsr >> 1) | (bit << 16);
        }
    }
    uint32_t env_period = (uint32_t)r[12] << 8 | r[11];
    if (env_period == 0) env_period = 1;
    if (++ssg->env_count >= env_period) {
        ssg->env_count = 0;
        envelope_step(ssg);
    }
    uint32_t noise = ssg->lfsr & 1;
    uint32_t sum = 0;
    for (int c = 0; c < 3; c++) {
        uint32_t tone_on = ssg->tone_out[c] | ((mixer >> c) & 1);
        uint32_t noise_on = noise | ((mixer >> (c + 3)) & 1);
        if (tone_on & noise_on) sum += amp[c];
    }
    return sum;
}

int32_t ssg_generate(ym2610_ssg* ssg)
{
    // Fixed levels 1-15 sit on the odd envelope steps; level 0 is silence.
    uint32_t env_level = (uint32_t)(ssg->env_step ^ ssg->env_attack) & 31;
    uint32_t amp[3];
    for (int c = 0; c < 3; c++) {
        uint8_t v = ssg->regs[8 + c];
        uint32_t level = (v & 0x10) ? env_level : (v & 15) ? (v & 15) * 2u + 1 : 0;
        amp[c] = ym2610_ssg_volume[level];
    }
    uint8_t mixer = ssg->regs[7];
    // 144 master clocks hold 4.5 SSG clocks: alternate 4 and 5.
    uint32_t clocks = 4 + ssg->tick_phase;
    ssg->tick_phase ^= 1;
    uint32_t sum = 0;
    bool env_mode = (ssg->regs[8] | ssg->regs[9] | ssg->regs[10]) & 0x10;
    for (uint32_t i = 0; i < clocks; i++) {
        if (env_mode) {
            env_level = (uint32_t)(ssg->env_step ^ ssg->env_attack) & 31;
            for (int c = 0; c < 3; c++) {
                if (ssg->regs[8 + c] & 0x10) amp[c] = ym2610_ssg_volume[env_level];
            }
        }
        sum += ssg_clock(ssg, amp, mixer);
    }
    return (int32_t)(sum / clocks);
}
