// Functions shared between the chip's units; not part of the public interface.
#pragma once
#include "ym2610/ym2610.h"

// ym2610_tables.cpp
extern uint16_t ym2610_logsin[256];     // -log2(sin) of a quarter wave, 4.8 fixed point
extern uint16_t ym2610_exp[256];        // 2^(-x) mantissas, 11 bits with the leading one, times 4
// An operator's output for its log-sine plus attenuation (4.8 fixed point,
// below 0x1856), the exponent table's value shifted down by the integer part;
// the second half holds the same values negated.
constexpr uint32_t YM2610_LINEAR_NEGATIVE = 0x1860;
extern int16_t ym2610_linear[2 * YM2610_LINEAR_NEGATIVE];
extern uint16_t ym2610_wave[1024];      // the quarter wave unfolded by phase, the sign as an offset into ym2610_linear
extern const uint8_t ym2610_detune[4][32]; // detune per key code, phase units
extern const uint8_t ym2610_eg_increment[64][8]; // envelope steps per rate over eight ticks
extern const uint8_t ym2610_lfo_period[8]; // samples per LFO step
extern const uint16_t ym2610_ssg_volume[32]; // SSG output per envelope level
extern const int16_t ym2610_adpcm_a_steps[49];
// One shift of the SSG's 17-bit noise register: bit 0 xor bit 3 enters at bit 16.
inline uint32_t ym2610_noise_shift(uint32_t lfsr)
{
    return (lfsr >> 1) | (((lfsr ^ (lfsr >> 3)) & 1) << 16);
}
// The SSG noise register after 2^j shifts, as the image of each of its 17
// bits: shifting is linear, so images of the set bits are xored together.
constexpr int YM2610_NOISE_JUMPS = 32;
extern uint32_t ym2610_noise_jump[YM2610_NOISE_JUMPS][17];
void ym2610_tables_init();              // fills the computed tables once

// ym2610_fm.cpp
void fm_reset(ym2610_fm* fm);
void fm_write(ym2610_fm* fm, int part, uint8_t reg, uint8_t data);
void fm_set_mode(ym2610_fm* fm, uint8_t data);
void fm_generate(ym2610_fm* fm, int32_t* left, int32_t* right); // one sample

// ym2610_ssg.cpp
void ssg_reset(ym2610_ssg* ssg);
void ssg_write(ym2610_ssg* ssg, uint8_t reg, uint8_t data);
int32_t ssg_generate(ym2610_ssg* ssg); // one record, mono

// ym2610_adpcm.cpp
void adpcm_reset(ym2610_chip* chip);
void adpcm_a_write(ym2610_chip* chip, uint8_t reg, uint8_t data);
void adpcm_b_write(ym2610_chip* chip, uint8_t reg, uint8_t data);
void adpcm_generate(ym2610_chip* chip, int32_t* left, int32_t* right); // adds one record
