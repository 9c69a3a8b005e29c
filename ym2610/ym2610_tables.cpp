// The chip's arithmetic tables. The log-sine and exponent tables are the
// chip's ROMs, computed here from their defining formulas; the detune, rate
// and step tables are the chip's published values.
#include "ym2610/ym2610_internal.h"
#include <cmath>

uint16_t ym2610_logsin[256];
uint16_t ym2610_exp[256];
int32_t ym2610_pm_scale[8];
uint16_t ym2610_ssg_volume[32];
uint16_t ym2610_level_scale[8];

// Loudest SSG channel output; three channels together stay under 16 bits' half.
constexpr double SSG_FULL_SCALE = 5461.0;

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

// Samples per LFO step (128 steps per cycle) for register 0x22 bits 0-2:
// about 3.98, 5.56, 6.02, 6.37, 6.88, 9.63, 48.1 and 72.2 Hz.
const uint8_t ym2610_lfo_period[8] = {108, 77, 71, 67, 62, 44, 8, 5};

// ADPCM-A step sizes, indexed 0-48.
const int16_t ym2610_adpcm_a_steps[49] = {
    16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97,
    107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449,
    494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552,
};

// Vibrato depth at the LFO's peak, in cents, for PMS 0-7.
static const double PM_CENTS[8] = {0, 3.4, 6.7, 10, 14, 20, 40, 80};

void ym2610_tables_init()
{
    static bool done = false;
    if (done) return;
    done = true;
    for (int i = 0; i < 256; i++) {
        // The quarter wave is sampled at the middle of each step.
        double s = sin((i + 0.5) * M_PI / 512.0);
        ym2610_logsin[i] = (uint16_t)lround(-log2(s) * 256.0);
        // 2^(-i/256) with 11 bits, the leading one included.
        ym2610_exp[i] = (uint16_t)(lround((pow(2.0, (255 - i) / 256.0) - 1.0) * 1024.0) | 0x400);
    }
    for (int i = 0; i < 8; i++) {
        // The LFO's phase-modulation value peaks at 7.
        ym2610_pm_scale[i] = (int32_t)lround((pow(2.0, PM_CENTS[i] / 1200.0) - 1.0) / 7.0 * 65536.0);
        ym2610_level_scale[i] = (uint16_t)lround(256.0 * pow(2.0, -i / 8.0));
    }
    ym2610_ssg_volume[0] = 0;
    for (int i = 1; i < 32; i++) {
        ym2610_ssg_volume[i] = (uint16_t)lround(SSG_FULL_SCALE * pow(10.0, -(31 - i) * 1.5 / 20.0));
    }
}
