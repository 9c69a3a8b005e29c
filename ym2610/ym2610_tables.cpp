// The chip's arithmetic tables. The log-sine and exponent tables are the
// chip's ROMs, computed here from their defining formulas; the detune, rate
// and step tables are the chip's published values.
#include "ym2610/ym2610_internal.h"
#include <cmath>

uint16_t ym2610_logsin[256];
uint16_t ym2610_wave[1024];
uint16_t ym2610_exp[256];
int16_t ym2610_linear[2 * YM2610_LINEAR_NEGATIVE];
uint32_t ym2610_noise_jump[YM2610_NOISE_JUMPS][17];

// Detune in phase-step units by key code, for DT 1-3 (DT 0 adds nothing).
const uint8_t ym2610_detune[4][32] = {
    {0},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
    {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
    {2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
};

// Envelope steps over eight consecutive active ticks. Rates 0-47 step by 0 or
// 1 with a duty set by the rate's low two bits (the tick spacing halves every
// four rates); from 48 up every tick steps and the size doubles every four.
const uint8_t ym2610_eg_increment[64][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1},
#define LOW4 {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1}, {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}
    LOW4, LOW4, LOW4, LOW4, LOW4, LOW4, LOW4, LOW4, LOW4, LOW4, LOW4,
#undef LOW4
    {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 2}, {1, 2, 1, 2, 1, 2, 1, 2}, {1, 2, 2, 2, 1, 2, 2, 2},
    {2, 2, 2, 2, 2, 2, 2, 2}, {2, 2, 2, 4, 2, 2, 2, 4}, {2, 4, 2, 4, 2, 4, 2, 4}, {2, 4, 4, 4, 2, 4, 4, 4},
    {4, 4, 4, 4, 4, 4, 4, 4}, {4, 4, 4, 8, 4, 4, 4, 8}, {4, 8, 4, 8, 4, 8, 4, 8}, {4, 8, 8, 8, 4, 8, 8, 8},
    {8, 8, 8, 8, 8, 8, 8, 8}, {8, 8, 8, 8, 8, 8, 8, 8}, {8, 8, 8, 8, 8, 8, 8, 8}, {8, 8, 8, 8, 8, 8, 8, 8},
};

// Samples per LFO step (128 steps per cycle) for register 0x22 bits 0-2.
// The published rates (3.98, 5.56, 6.02, 6.37, 6.88, 9.63, 48.1 and 72.2 Hz)
// are one sample per step slower than the chip runs: it steps after 108
// samples, not 109, and its fastest rate is 86.8 Hz.
const uint8_t ym2610_lfo_period[8] = {108, 77, 71, 67, 62, 44, 8, 5};

// ADPCM-A step sizes, indexed 0-48.
const int16_t ym2610_adpcm_a_steps[49] = {
    16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97,
    107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449,
    494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552,
};

// SSG output per envelope level (fixed volume v plays level 2v + 1, and 0 is
// silence), as read off reference renders of the chip: the curve flattens
// out towards the bottom rather than keep to 1.5 dB steps. Three channels at
// full reach 32,763.
const uint16_t ym2610_ssg_volume[32] = {
    0, 21, 52, 94, 118, 148, 174, 204, 246, 294, 339, 390, 467, 557, 643, 741,
    889, 1063, 1235, 1430, 1717, 2054, 2384, 2756, 3333, 4004, 4682, 5436, 6642, 7984, 9421, 10921,
};

void ym2610_tables_init()
{
    static bool done = false;
    if (done) return;
    done = true;
    for (int i = 0; i < 256; i++) {
        // The quarter wave is sampled at the middle of each step.
        double s = sin((i + 0.5) * M_PI / 512.0);
        ym2610_logsin[i] = (uint16_t)lround(-log2(s) * 256.0);
        // 2^(-i/256) with 11 bits, the leading one included, times 4.
        ym2610_exp[i] = (uint16_t)((lround((pow(2.0, (255 - i) / 256.0) - 1.0) * 1024.0) | 0x400) << 2);
    }
    for (int p = 0; p < 1024; p++) {
        uint32_t quarter = (p & 0x100) ? (~p & 0xFF) : (p & 0xFF);
        ym2610_wave[p] = (uint16_t)(ym2610_logsin[quarter] + ((p & 0x200) ? YM2610_LINEAR_NEGATIVE : 0));
    }
    for (uint32_t a = 0; a < YM2610_LINEAR_NEGATIVE; a++) {
        int32_t v = ym2610_exp[a & 0xFF] >> (a >> 8);  // at most 24 places
        ym2610_linear[a] = (int16_t)v;
        ym2610_linear[YM2610_LINEAR_NEGATIVE + a] = (int16_t)-v;
    }
    // Each jump is the one before applied twice.
    for (int b = 0; b < 17; b++) ym2610_noise_jump[0][b] = ym2610_noise_shift(1u << b);
    for (int j = 1; j < YM2610_NOISE_JUMPS; j++) {
        for (int b = 0; b < 17; b++) {
            uint32_t half = ym2610_noise_jump[j - 1][b], r = 0;
            for (int k = 0; k < 17; k++) {
                if (half & (1u << k)) r ^= ym2610_noise_jump[j - 1][k];
            }
            ym2610_noise_jump[j][b] = r;
        }
    }
}
