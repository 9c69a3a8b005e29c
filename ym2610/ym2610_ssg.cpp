// SSG: three square-wave tones, a 17-bit noise generator, the 32-step
// envelope generator and the mixer. The output is stepped at master / 16, nine
// steps per record, and averaged into the record; the counters clock, and the
// output changes, on every second step (master / 32). Records in which nothing
// heard can change only count their clocks; the counters catch up on them in
// one go when a register is written or a heard change comes due.
#include "ym2610/ym2610_internal.h"
#include <algorithm>
#include <cstring>

constexpr uint32_t LFSR_RESET = 1;
constexpr uint32_t STEPS_PER_RECORD = 9;

// What a clock changed, for deciding whether the output must be worked out again.
constexpr uint32_t CHANGED_NOISE = 8;     // bits 0-2: the tones
constexpr uint32_t CHANGED_ENVELOPE = 16;

// The longest run of quiet clocks before the counters catch up anyway (about
// four seconds), which keeps the catch-up's arithmetic in 32 bits.
constexpr uint32_t QUIET_CLOCKS_MAX = 1u << 20;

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

// Clocks until a counter next starts again: it counts up every clock and
// restarts on reaching its period (0 acts as 1, and so does a period already
// passed when a smaller one was written).
static inline uint32_t clocks_to_restart(uint32_t count, uint32_t period)
{
    return count + 1 >= period ? 1 : period - count;
}

// n clocks of a counter; returns how often it restarted.
template <typename T>
static uint32_t count_clocks(T* count, uint32_t period, uint32_t n)
{
    uint32_t first = clocks_to_restart(*count, period);
    if (n < first) {
        *count = (T)(*count + n);
        return 0;
    }
    uint32_t rest = n - first, every = period ? period : 1;
    *count = (T)(rest % every);
    return 1 + rest / every;
}

static uint32_t noise_shifted(uint32_t lfsr, uint32_t shifts)
{
    for (int j = 0; shifts; j++, shifts >>= 1) {
        if (!(shifts & 1)) continue;
        uint32_t r = 0;
        for (int b = 0; b < 17; b++) r ^= ym2610_noise_jump[j][b] & (0u - ((lfsr >> b) & 1));
        lfsr = r;
    }
    return lfsr;
}

// Envelope steps: down from 31 to 0, then the wrap flips the direction if
// alternating and holds or starts again.
static void envelope_steps(ym2610_ssg* ssg, uint32_t steps)
{
    while (steps && !ssg->env_holding) {
        if (steps <= (uint32_t)ssg->env_step) {
            ssg->env_step = (int8_t)(ssg->env_step - steps);
            return;
        }
        steps -= (uint32_t)ssg->env_step + 1;
        ssg->env_attack ^= ssg->env_alternate;
        if (ssg->env_hold) {
            ssg->env_holding = 1;
            ssg->env_step = 0;
            return;
        }
        ssg->env_step = 31;
        // Whole rounds of 32 steps each end in a wrap.
        if ((steps >> 5) & 1) ssg->env_attack ^= ssg->env_alternate;
        steps &= 31;
    }
}

// The counters brought up to date with the quiet clocks they have not seen.
static void ssg_catch_up(ym2610_ssg* ssg)
{
    uint32_t n = ssg->pending_clocks;
    if (!n) return;
    ssg->pending_clocks = 0;
    for (int c = 0; c < 3; c++) {
        uint32_t toggles = count_clocks(&ssg->tone_count[c], ssg->tone_period[c], n);
        ssg->tone_bits ^= (uint8_t)((toggles & 1) << c);
    }
    uint32_t shifts = count_clocks(&ssg->noise_count, ssg->noise_period, n);
    if (shifts) ssg->lfsr = noise_shifted(ssg->lfsr, shifts);
    uint32_t steps = count_clocks(&ssg->env_count, ssg->env_period, n);
    if (steps) envelope_steps(ssg, steps);
}

// Clocks that can pass before a heard tone toggles, heard noise shifts or a
// followed envelope steps.
static uint32_t quiet_window(const ym2610_ssg* ssg, uint32_t heard)
{
    uint32_t clocks = QUIET_CLOCKS_MAX;
    for (int c = 0; c < 3; c++) {
        if (heard & (1u << c)) {
            clocks = std::min(clocks, clocks_to_restart(ssg->tone_count[c], ssg->tone_period[c]) - 1);
        }
    }
    if (heard & CHANGED_NOISE) clocks = std::min(clocks, clocks_to_restart(ssg->noise_count, ssg->noise_period) - 1);
    if ((heard & CHANGED_ENVELOPE) && !ssg->env_holding) {
        clocks = std::min(clocks, clocks_to_restart(ssg->env_count, ssg->env_period) - 1);
    }
    return clocks;
}

void ssg_write(ym2610_ssg* ssg, uint8_t reg, uint8_t data)
{
    ssg_catch_up(ssg);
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
            uint8_t v = r[8 + c];
            if (v & 0x1F) loud |= 1u << c;
            if (v & 0x10) follows |= 1u << c;
            // Fixed levels 1-15 sit on the odd envelope levels; level 0 is silence.
            ssg->volume[c] = ym2610_ssg_volume[(v & 15) ? (v & 15) * 2u + 1 : 0];
        }
        ssg->follows = (uint8_t)follows;
        uint32_t enabled = ~(uint32_t)r[7];
        ssg->heard = (uint8_t)((enabled & loud & 7) | ((enabled >> 3) & loud ? CHANGED_NOISE : 0) |
                               (follows ? CHANGED_ENVELOPE : 0));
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
        changed |= ((ssg->lfsr ^ (ssg->lfsr >> 1)) & 1) * CHANGED_NOISE;
        ssg->lfsr = ym2610_noise_shift(ssg->lfsr);
    }
    if (++ssg->env_count >= ssg->env_period) {
        ssg->env_count = 0;
        if (!ssg->env_holding) {
            envelope_steps(ssg, 1);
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
    uint32_t envelope = ym2610_ssg_volume[(uint32_t)(ssg->env_step ^ ssg->env_attack) & 31];
    uint32_t sum = 0;
    for (int c = 0; c < 3; c++) {
        uint32_t v = (ssg->follows >> c) & 1 ? envelope : ssg->volume[c];
        sum += (on >> c) & 1 ? v : 0;
    }
    return sum;
}

// Register writes take effect at the record's first clock, which is its first
// output step or, every other record, its second (the step before still holds
// the last clock's output).
[[gnu::noinline]] static int32_t ssg_heard_record(ym2610_ssg* ssg)
{
    ssg_catch_up(ssg);
    ssg->written = 0;
    uint32_t heard = ssg->heard;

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
    ssg->quiet_clocks = quiet_window(ssg, heard);
    return (int32_t)(sum / STEPS_PER_RECORD);
}

// Most records change nothing heard: they only count their clocks.
int32_t ssg_generate(ym2610_ssg* ssg)
{
    uint32_t clocks = ssg->odd_record ? 4 : 5;
    if (ssg->written || clocks > ssg->quiet_clocks) return ssg_heard_record(ssg);
    ssg->quiet_clocks -= clocks;
    ssg->pending_clocks += clocks;
    ssg->odd_record ^= 1;
    return (int32_t)ssg->held;
}
