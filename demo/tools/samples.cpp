// Sample ROMs of the demo: a synthesized drum in ADPCM-A and a synthesized tone in ADPCM-B,
// each encoded by simulating the chip's decoder and picking, nibble by nibble, the code whose
// decoded value lands nearest the wanted sample.
#include "demo/tools/romtool.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Both units read the V ROMs as one space: 913-v1.v1 from 0, 913-v2.v2 after it.
static const size_t v_rom_size = 0x100000;
static const size_t drum_address = 0x000000, drum_bytes = 0x1000;     // ADPCM-A, in 913-v1.v1
static const size_t tone_address = 0x100000, tone_bytes = 0x4000;     // ADPCM-B, in 913-v2.v2
static const double adpcm_a_rate = 8000000.0 / 432;   // 18,518 Hz, fixed by the chip
static const double adpcm_b_rate = 22050.0;           // the sound program sets delta-N for it

// ADPCM-A: 12-bit accumulator that wraps, 49 step sizes.
static const int a_steps[49] = {16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73,
                                80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279,
                                307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963,
                                1060, 1166, 1282, 1411, 1552};
static const int a_step_change[8] = {-1, -1, -1, -1, 2, 5, 7, 9};

size_t adpcm_a_encode(const int16_t *pcm, size_t count, uint8_t *out)
{
    int acc = 0, index = 0;
    for (size_t i = 0; i < count; i++) {
        int want = pcm[i] >> 4;  // the chip works in 12 bits
        int best = 0, best_err = 1 << 30, best_acc = acc;
        for (int n = 0; n < 16; n++) {
            int delta = (2 * (n & 7) + 1) * a_steps[index] / 8;
            int next = acc + (n & 8 ? -delta : delta);
            if (next < -2048 || next > 2047)
                continue;  // the decoder would wrap
            int err = std::abs(want - next);
            if (err < best_err) {
                best_err = err;
                best = n;
                best_acc = next;
            }
        }
        acc = best_acc;
        index += a_step_change[best & 7];
        index = index < 0 ? 0 : index > 48 ? 48 : index;
        if (i & 1)
            out[i / 2] |= (uint8_t)best;  // the high nibble plays first
        else
            out[i / 2] = (uint8_t)(best << 4);
    }
    return (count + 1) / 2;
}

// ADPCM-B (delta-T): 16-bit accumulator that saturates, adaptive step from 127 to 24,576.
static const int b_scale[8] = {57, 57, 57, 57, 77, 102, 128, 153};

size_t adpcm_b_encode(const int16_t *pcm, size_t count, uint8_t *out)
{
    int acc = 0, step = 127;
    for (size_t i = 0; i < count; i++) {
        int best = 0, best_err = 1 << 30, best_acc = acc;
        for (int n = 0; n < 16; n++) {
            int delta = (2 * (n & 7) + 1) * step / 8;
            int next = acc + (n & 8 ? -delta : delta);
            next = next < -32768 ? -32768 : next > 32767 ? 32767 : next;
            int err = std::abs(pcm[i] - next);
            if (err < best_err) {
                best_err = err;
                best = n;
                best_acc = next;
            }
        }
        acc = best_acc;
        step = step * b_scale[best & 7] / 64;
        step = step < 127 ? 127 : step > 24576 ? 24576 : step;
        if (i & 1)
            out[i / 2] |= (uint8_t)best;
        else
            out[i / 2] = (uint8_t)(best << 4);
    }
    return (count + 1) / 2;
}

static uint32_t noise_state = 0x12345678;
static double noise()
{
    noise_state = noise_state * 1664525u + 1013904223u;
    return (double)(noise_state >> 8) / (1 << 23) - 1.0;
}

// A bass drum: a sine falling from about 170 Hz to 50 Hz with a short noisy click.
static void synth_drum(int16_t *pcm, size_t count)
{
    double phase = 0;
    for (size_t i = 0; i < count; i++) {
        double t = i / adpcm_a_rate;
        double freq = 50 + 120 * exp(-t * 30);
        phase += 2 * M_PI * freq / adpcm_a_rate;
        double v = sin(phase) * exp(-t * 7) + 0.3 * noise() * exp(-t * 120);
        pcm[i] = (int16_t)(v * 26000 * (i + 32 < count ? 1.0 : (count - i) / 32.0));
    }
}

// A bell-like tone at 440 Hz with a few inharmonic partials and a slow vibrato.
static void synth_tone(int16_t *pcm, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        double t = i / adpcm_b_rate;
        double vib = 1 + 0.004 * sin(2 * M_PI * 5 * t);
        double v = sin(2 * M_PI * 440 * vib * t) * exp(-t * 2) +
                   0.5 * sin(2 * M_PI * 1108 * t) * exp(-t * 4) +
                   0.25 * sin(2 * M_PI * 1760 * t) * exp(-t * 6);
        double attack = t < 0.01 ? t / 0.01 : 1.0;
        pcm[i] = (int16_t)(v * attack * 16000 * (i + 64 < count ? 1.0 : (count - i) / 64.0));
    }
}

bool make_voice_roms(const char *dir)
{
    uint8_t *v1 = (uint8_t *)calloc(v_rom_size, 1);
    uint8_t *v2 = (uint8_t *)calloc(v_rom_size, 1);
    int16_t *pcm = (int16_t *)calloc(2 * tone_bytes, sizeof(int16_t));
    bool ok = v1 && v2 && pcm;
    if (ok) {
        synth_drum(pcm, 2 * drum_bytes);
        adpcm_a_encode(pcm, 2 * drum_bytes, v1 + drum_address);
        synth_tone(pcm, 2 * tone_bytes);
        adpcm_b_encode(pcm, 2 * tone_bytes, v2 + (tone_address - v_rom_size));
        ok = write_file(dir, "913-v1.v1", v1, v_rom_size) && write_file(dir, "913-v2.v2", v2, v_rom_size);
    }
    free(v1);
    free(v2);
    free(pcm);
    return ok;
}
