// The YM2610's internal state as plain records, held by ym2610_chip.
#pragma once
#include <cstdint>

// Envelope phases of an FM operator.
enum ym2610_env_phase : uint8_t { YM2610_ATTACK, YM2610_DECAY, YM2610_SUSTAIN, YM2610_RELEASE };

// One FM operator, in register order within its channel: M1 (+0), M2 (+4), C1 (+8), C2 (+12).
struct ym2610_fm_operator {
    uint32_t phase;          // 20-bit phase counter; the top 10 bits address the sine
    uint32_t phase_step;     // increment per sample from F-number, block, vibrato, detune and multiple
    int32_t env_level;       // 10-bit attenuation, 0 loudest, 0x3FF silent
    int32_t env_out;         // env_level after SSG-EG inversion plus total level, 0..0x3FF
    uint16_t att4;           // env_out plus tremolo, 0..0x3FF, times 4: the log-sine scale
    uint16_t fnum;           // F-number and block this operator plays (channel 3 special mode
    uint8_t block;           //   gives operators M1..C1 their own)
    uint8_t keycode;         // 5-bit key code from block and F-number
    uint8_t env_phase;       // ym2610_env_phase
    uint8_t eg_rate;         // effective rate of the phase, 0..63
    uint8_t key_on;
    uint8_t ssg_inverted;    // SSG-EG output currently inverted
    uint8_t ssg_holding;     // SSG-EG hold reached: the level stays
    uint8_t detune;          // register 0x30: bits 4-6
    uint8_t multiple;        // register 0x30: bits 0-3
    uint8_t total_level;     // register 0x40: 7 bits
    uint8_t key_scale;       // register 0x50: bits 6-7
    uint8_t attack_rate;     // register 0x50: 5 bits
    uint8_t am_on;           // register 0x60: bit 7
    uint8_t am_att;          // the tremolo's attenuation now, if am_on
    uint8_t decay_rate;      // register 0x60: 5 bits
    uint8_t sustain_rate;    // register 0x70: 5 bits
    uint8_t sustain_level;   // register 0x80: bits 4-7
    uint8_t release_rate;    // register 0x80: bits 0-3
    uint8_t ssg_eg;          // register 0x90: 4 bits
};

struct ym2610_fm_channel {
    ym2610_fm_operator op[4];
    int32_t feedback_out[2]; // M1's last two outputs, for feedback
    uint16_t fnum;           // 11 bits
    uint8_t block;           // 3 bits
    uint8_t feedback;        // register 0xB0: bits 3-5
    uint8_t feedback_shift;  // 10 - feedback
    int32_t feedback_mask;   // all ones with feedback, else 0
    uint8_t algorithm;       // register 0xB0: bits 0-2
    uint8_t pan;             // register 0xB4: bit 7 left, bit 6 right
    uint8_t ams;             // register 0xB4: bits 4-5
    uint8_t pms;             // register 0xB4: bits 0-2
    uint8_t ssg_eg_ops;      // nonzero when an operator has SSG-EG on
    uint32_t phase_synced;   // while the channel is silent: the samples its phases stand at
};

struct ym2610_fm {
    ym2610_fm_channel ch[6];
    uint8_t channel_mask;    // channels that exist on this chip
    uint8_t channel_count;   // and their numbers, in order
    uint8_t channels[6];
    uint8_t mode;            // register 0x27
    uint8_t fnum_latch;      // high F-number/block written to 0xA4-0xA6, taken at 0xA0-0xA2
    uint8_t ch3_latch;       // the same for 0xAC-0xAE
    uint16_t ch3_fnum[3];    // channel 3 special mode F-numbers: 0xA8, 0xA9, 0xAA
    uint8_t ch3_block[3];
    uint8_t lfo_control;     // register 0x22
    uint8_t lfo_step;        // 0..127
    uint8_t lfo_divider;     // samples since the last LFO step
    uint8_t pm_index;        // lfo_step / 4: the vibrato position the phase steps hold
    uint8_t am_raw;          // the tremolo's depth now, 0..126, before the channel's AMS
    uint8_t eg_divider;      // the envelope runs every third sample
    uint32_t eg_counter;     // envelope clock count
    uint32_t samples;        // samples made, wrapping
    uint8_t silent_channels; // bit c: every operator of channel c released to full attenuation
};

struct ym2610_ssg {
    uint8_t regs[16];
    uint16_t tone_period[3]; // registers 0-5, 12 bits (0 clocks as 1)
    uint16_t tone_count[3];
    uint8_t tone_bits;       // bit c: tone c's square wave is high
    uint16_t noise_period;   // clocks per shift: register 6 doubled (0 counts as 1)
    uint16_t noise_count;
    uint32_t lfsr;           // 17-bit noise shift register
    uint32_t env_period;     // registers 11-12
    uint32_t env_count;      // free-running: a shape write does not restart it
    int8_t env_step;         // 31 down to 0
    uint8_t env_attack;      // 0 or 31: xor applied to the step
    uint8_t env_hold;
    uint8_t env_alternate;
    uint8_t env_holding;
    uint32_t held;           // output of the last clock, held until the next
    uint8_t odd_record;      // a record holds 4.5 clocks: this one starts between two
    uint8_t written;         // a register changed since the last clock
    uint8_t heard;           // the changes a clock can make that reach the output
    uint8_t follows;         // bit c: channel c plays at the envelope's level
    uint16_t volume[3];      // the output of each channel at its fixed level
    uint32_t quiet_clocks;   // clocks that may still pass before a heard change
    uint32_t pending_clocks; // clocks passed that the counters above do not show yet
};

struct ym2610_adpcm_a_channel {
    uint32_t start;          // byte addresses
    uint32_t end;
    uint32_t address;
    int32_t accumulator;     // 12-bit signed
    int32_t step_index;      // 0..48
    int32_t output;          // last decoded value after the volume
    uint8_t playing;
    uint8_t low_nibble;      // next nibble is the low one of data
    uint8_t last_byte;       // data came from the end address: the sample stops after it
    uint8_t data;
    uint8_t control;         // register 0x08+: bit 7 left, bit 6 right, bits 0-4 level
};

struct ym2610_adpcm_b {
    uint32_t start;
    uint32_t end;
    uint32_t address;
    uint32_t position;       // 16-bit fraction toward the next nibble
    int32_t accumulator;     // 16-bit signed
    int32_t previous;        // the accumulator before the last nibble
    int32_t step;            // 127..24576
    uint16_t delta_n;
    uint8_t control1;        // register 0x10: bit 7 start, bit 4 repeat, bit 0 reset
    uint8_t control2;        // register 0x11: bit 7 left, bit 6 right
    uint8_t level;           // register 0x1B
    uint8_t playing;
    uint8_t low_nibble;
    uint8_t data;
};

struct ym2610_state {
    uint8_t address[2];      // latched register number of part 0 and part 1
    uint8_t regs[2][256];    // every byte written
    uint32_t quality;
    ym2610_fm fm;
    ym2610_ssg ssg;
    ym2610_adpcm_a_channel adpcm_a[6];
    uint8_t adpcm_a_total_level; // part 1 register 0x01: 6 bits
    uint8_t adpcm_a_divider;     // ADPCM-A advances every third record
    int32_t adpcm_a_out[2];      // the channels' outputs summed, left and right
    ym2610_adpcm_b adpcm_b;
    uint8_t end_flags;       // bits 0-5 ADPCM-A channels, bit 7 ADPCM-B
    uint8_t flag_mask;       // end flags that may be set (register 0x1C)
    uint8_t timer_status;    // bits 0-1: the chip's own timers, which never run
    uint8_t irq_state;
};
