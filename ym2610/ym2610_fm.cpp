// FM: four channels of four operators. Phase counters with detune and
// multiple, the envelope generator on the chip's rate tables, the LFO's
// tremolo and vibrato, the eight algorithms, SSG-EG and the channel-3 special
// mode.
#include "ym2610/ym2610_internal.h"
#include <cstring>

constexpr int32_t ENV_SILENT = 0x3FF;
constexpr int32_t SSG_EG_END = 0x200;      // SSG-EG turns round at -48 dB
constexpr uint32_t EG_SAMPLES_PER_TICK = 3;
static const uint8_t AMS_SHIFT[4] = {8, 3, 1, 0}; // 0, 1.4, 5.9, 11.8 dB

// Vibrato: the F-number offset at each of the eight steps of a quarter of the
// LFO's wave is the sum of two right shifts of the F-number (31 shifts it to
// nothing), by PMS. Added to the F-number doubled, the peaks reach 3.4, 6.7,
// 10, 14, 20, 40 and 80 cents.
static const uint8_t PM_SHIFTS[8][8][2] = {
    {{31, 31}, {31, 31}, {31, 31}, {31, 31}, {31, 31}, {31, 31}, {31, 31}, {31, 31}},
    {{31, 31}, {31, 31}, {31, 31}, {31, 31}, {8, 31}, {8, 31}, {8, 31}, {8, 31}},
    {{31, 31}, {31, 31}, {31, 31}, {8, 31}, {8, 31}, {8, 31}, {7, 31}, {7, 31}},
    {{31, 31}, {31, 31}, {8, 31}, {8, 31}, {7, 31}, {7, 31}, {7, 8}, {7, 8}},
    {{31, 31}, {31, 31}, {8, 31}, {7, 31}, {7, 31}, {7, 31}, {7, 8}, {6, 31}},
    {{31, 31}, {31, 31}, {7, 31}, {7, 8}, {6, 31}, {6, 31}, {6, 8}, {6, 7}},
    {{31, 31}, {31, 31}, {6, 31}, {6, 7}, {5, 31}, {5, 31}, {5, 7}, {5, 6}},
    {{31, 31}, {31, 31}, {5, 31}, {5, 6}, {4, 31}, {4, 31}, {4, 6}, {4, 5}},
};

// Operator index (register order M1, M2, C1, C2) for key-on bits 4-7 (S1-S4).
static const uint8_t KEY_SLOT[4] = {0, 2, 1, 3};
// In the channel-3 special mode M1, M2 and C1 take 0xA9, 0xA8 and 0xAA.
static const uint8_t CH3_SOURCE[3] = {1, 0, 2};

// Block and the top F-number bits give the key code; bits 9-7 round the note
// up when the F-number sits above the middle of its octave half.
static uint8_t keycode_of(uint32_t fnum, uint32_t block)
{
    uint32_t f11 = (fnum >> 10) & 1;
    uint32_t f10 = (fnum >> 9) & 1, f9 = (fnum >> 8) & 1, f8 = (fnum >> 7) & 1;
    uint32_t n3 = (f11 & (f10 | f9 | f8)) | ((f11 ^ 1) & f10 & f9 & f8);
    return (uint8_t)(block << 2 | f11 << 1 | n3);
}

static uint32_t effective_rate(uint32_t rate2, const ym2610_fm_operator* op)
{
    if (rate2 == 0) return 0;
    uint32_t r = rate2 + (op->keycode >> (3 - op->key_scale));
    return r > 63 ? 63 : r;
}

// The envelope's rate in its phase, kept for the envelope clock.
static void update_eg_rate(ym2610_fm_operator* op)
{
    uint32_t rate2;
    switch (op->env_phase) {
    case YM2610_ATTACK: rate2 = op->attack_rate * 2u; break;
    case YM2610_DECAY: rate2 = op->decay_rate * 2u; break;
    case YM2610_SUSTAIN: rate2 = op->sustain_rate * 2u; break;
    default: rate2 = op->release_rate * 4u + 2; break;
    }
    op->eg_rate = (uint8_t)effective_rate(rate2, op);
}

static void set_env_phase(ym2610_fm_operator* op, uint8_t phase)
{
    op->env_phase = phase;
    update_eg_rate(op);
}

// The phase step for the LFO's vibrato position pm_index (0-31: four
// quarters of eight steps, the last two negative). The offset goes onto the
// F-number doubled, wraps within its 12 bits and leaves the block alone; the
// detune follows the key code of the bent note.
static uint32_t phase_step_of(const ym2610_fm_operator* op, uint32_t pms, uint32_t pm_index)
{
    uint32_t quarter = (pm_index & 8) ? 7 - (pm_index & 7) : pm_index & 7;
    const uint8_t* shifts = PM_SHIFTS[pms][quarter];
    uint32_t offset = (op->fnum >> shifts[0]) + (op->fnum >> shifts[1]);
    uint32_t keycode = op->keycode;
    uint32_t fnum2 = (uint32_t)op->fnum << 1;
    if (offset) {
        fnum2 = ((pm_index & 16) ? fnum2 - offset : fnum2 + offset) & 0xFFF;
        keycode = keycode_of(fnum2 >> 1, op->block);
    }
    uint32_t base = (fnum2 << op->block) >> 2;
    uint32_t det = ym2610_detune[op->detune & 3][keycode];
    base = ((op->detune & 4) ? base - det : base + det) & 0x1FFFF;
    uint32_t mul = op->multiple ? op->multiple * 2u : 1u;
    return (base * mul) >> 1;
}

static void sync_phases(ym2610_fm* fm, ym2610_fm_channel* ch);

static void refresh_steps(ym2610_fm* fm, ym2610_fm_channel* ch)
{
    sync_phases(fm, ch);
    for (int i = 0; i < 4; i++) ch->op[i].phase_step = phase_step_of(&ch->op[i], ch->pms, fm->pm_index);
}

static void refresh_channel(ym2610_fm* fm, int c)
{
    ym2610_fm_channel* ch = &fm->ch[c];
    bool special = c == 2 && (fm->mode & 0xC0);
    for (int i = 0; i < 4; i++) {
        ym2610_fm_operator* op = &ch->op[i];
        if (special && i < 3) {
            op->fnum = fm->ch3_fnum[CH3_SOURCE[i]];
            op->block = fm->ch3_block[CH3_SOURCE[i]];
        } else {
            op->fnum = ch->fnum;
            op->block = ch->block;
        }
        op->keycode = keycode_of(op->fnum, op->block);
        update_eg_rate(op);
    }
    refresh_steps(fm, ch);
}

static void update_att(ym2610_fm_operator* op)
{
    uint32_t att = (uint32_t)op->env_out + op->am_att;
    op->att4 = (uint16_t)((att > (uint32_t)ENV_SILENT ? (uint32_t)ENV_SILENT : att) << 2);
}

static void update_env_out(ym2610_fm_operator* op)
{
    int32_t level = op->env_level;
    if (op->ssg_inverted) level = (SSG_EG_END - level) & 0x3FF;
    level += op->total_level << 3;
    op->env_out = level > ENV_SILENT ? ENV_SILENT : level;
    update_att(op);
}

// Tremolo: the LFO's depth scaled by the channel's AMS, on the operators that take it.
static void refresh_am(ym2610_fm* fm, ym2610_fm_channel* ch)
{
    uint8_t am = (uint8_t)(fm->am_raw >> AMS_SHIFT[ch->ams]);
    for (int i = 0; i < 4; i++) {
        ch->op[i].am_att = ch->op[i].am_on ? am : 0;
        update_att(&ch->op[i]);
    }
}

static void start_attack(ym2610_fm_operator* op)
{
    set_env_phase(op, YM2610_ATTACK);
    if (op->eg_rate >= 62) {
        op->env_level = 0;
        set_env_phase(op, YM2610_DECAY);
    }
}

// Released all the way down, an operator stays at full attenuation until its
// next key-on: its envelope clock and SSG-EG change nothing and it puts out 0.
static bool op_finished(const ym2610_fm_operator* op)
{
    return op->env_phase == YM2610_RELEASE && op->env_level == ENV_SILENT;
}

// A silent channel is not visited per sample: its phases stand still until
// their steps change or a key-on wakes it, and then take all the samples since
// in one go. M1's feedback takes in its zero output meanwhile.
static inline bool channel_finished(const ym2610_fm_channel* ch)
{
    return op_finished(&ch->op[0]) && op_finished(&ch->op[1]) && op_finished(&ch->op[2]) &&
           op_finished(&ch->op[3]);
}

static void update_silent(ym2610_fm* fm, ym2610_fm_channel* ch, uint32_t samples)
{
    uint32_t bit = 1u << (ch - fm->ch);
    fm->silent_channels = (uint8_t)(channel_finished(ch) ? fm->silent_channels | bit : fm->silent_channels & ~bit);
    ch->phase_synced = samples;
}

static void sync_phases(ym2610_fm* fm, ym2610_fm_channel* ch)
{
    if (!(fm->silent_channels & (1u << (ch - fm->ch)))) return;
    uint32_t lag = fm->samples - ch->phase_synced;
    if (!lag) return;
    ch->phase_synced = fm->samples;
    for (int i = 0; i < 4; i++) ch->op[i].phase = (ch->op[i].phase + lag * ch->op[i].phase_step) & 0xFFFFF;
    ch->feedback_out[1] = lag == 1 ? ch->feedback_out[0] : 0;
    ch->feedback_out[0] = 0;
}

static void key_on(ym2610_fm_operator* op)
{
    if (op->key_on) return;
    op->key_on = 1;
    op->phase = 0;
    op->ssg_inverted = (op->ssg_eg & 8) ? (op->ssg_eg >> 2) & 1 : 0;
    op->ssg_holding = 0;
    start_attack(op);
    update_env_out(op);
}

static void key_off(ym2610_fm_operator* op)
{
    if (!op->key_on) return;
    op->key_on = 0;
    // Release starts from the level heard, not the counter behind an inversion.
    if (op->ssg_inverted) op->env_level = (SSG_EG_END - op->env_level) & 0x3FF;
    op->ssg_inverted = 0;
    op->ssg_holding = 0;
    set_env_phase(op, YM2610_RELEASE);
    update_env_out(op);
}

// SSG-EG, checked every sample: at -48 dB a repeating shape flips its output
// if alternating, or else starts its wave again, and restarts its attack; a
// holding shape takes its final inversion (if alternating) and, past its
// attack, stops, loud if inverted and silent if not. During an attack that
// starts below -48 dB only the flips and wave restarts happen.
static void ssg_eg_check(ym2610_fm_operator* op)
{
    if (op->env_level < SSG_EG_END || op->env_phase == YM2610_RELEASE || op->ssg_holding) return;
    uint8_t s = op->ssg_eg;
    if (s & 1) {
        if (s & 2) op->ssg_inverted = !(s & 4);
        if (op->env_phase != YM2610_ATTACK) {
            if (!op->ssg_inverted) op->env_level = ENV_SILENT;
            op->ssg_holding = 1;
        }
    } else {
        if (s & 2) {
            op->ssg_inverted ^= 1;
        } else {
            op->phase = 0;
        }
        if (op->env_phase != YM2610_ATTACK) start_attack(op);
    }
    update_env_out(op);
}

static void envelope_tick(ym2610_fm_operator* op, uint32_t counter)
{
    if (op->ssg_holding) return;
    uint32_t rate = op->eg_rate;
    uint32_t shift = rate < 44 ? 11 - (rate >> 2) : 0;
    if (rate == 0 || (counter & ((1u << shift) - 1))) return;
    int32_t inc = ym2610_eg_increment[rate][(counter >> shift) & 7];
    int32_t level = op->env_level;
    if (op->env_phase == YM2610_ATTACK) {
        if (rate >= 62) level = 0;
        else level += (~level * inc) >> 4;
        if (level <= 0) {
            level = 0;
            set_env_phase(op, YM2610_DECAY);
        }
    } else {
        if (!(op->ssg_eg & 8)) {
            level += inc;
        } else {
            // SSG-EG steps four times as far, up to the turning point, where
            // a released note falls silent.
            if (level < SSG_EG_END) level += inc * 4;
            if (level >= SSG_EG_END && op->env_phase == YM2610_RELEASE) level = ENV_SILENT;
        }
        if (level > ENV_SILENT) level = ENV_SILENT;
        int32_t sustain = op->sustain_level == 15 ? 0x3E0 : op->sustain_level << 5;
        if (op->env_phase == YM2610_DECAY && level >= sustain) set_env_phase(op, YM2610_SUSTAIN);
    }
    op->env_level = level;
    update_env_out(op);
}

void fm_reset(ym2610_fm* fm)
{
    uint8_t mask = fm->channel_mask;
    memset(fm, 0, sizeof *fm);
    fm->channel_mask = mask;
    fm->am_raw = 126;
    for (int c = 0; c < 6; c++) {
        if (mask & (1 << c)) fm->channels[fm->channel_count++] = (uint8_t)c;
        fm->ch[c].pan = 0xC0;
        for (int i = 0; i < 4; i++) {
            ym2610_fm_operator* op = &fm->ch[c].op[i];
            op->env_level = ENV_SILENT;
            op->env_out = ENV_SILENT;
            update_att(op);
            set_env_phase(op, YM2610_RELEASE);
        }
        refresh_channel(fm, c);
        update_silent(fm, &fm->ch[c], fm->samples);
    }
}

void fm_set_mode(ym2610_fm* fm, uint8_t data)
{
    uint8_t old = fm->mode;
    fm->mode = data;
    if ((old ^ data) & 0xC0) refresh_channel(fm, 2);
}

static void write_operator(ym2610_fm* fm, int c, ym2610_fm_operator* op, uint8_t reg, uint8_t data)
{
    switch (reg & 0xF0) {
    case 0x30:
        op->detune = (data >> 4) & 7;
        op->multiple = data & 15;
        refresh_channel(fm, c);
        break;
    case 0x40:
        op->total_level = data & 0x7F;
        update_env_out(op);
        break;
    case 0x50:
        op->key_scale = data >> 6;
        op->attack_rate = data & 31;
        update_eg_rate(op);
        break;
    case 0x60:
        op->am_on = data >> 7;
        op->decay_rate = data & 31;
        update_eg_rate(op);
        refresh_am(fm, &fm->ch[c]);
        break;
    case 0x70:
        op->sustain_rate = data & 31;
        update_eg_rate(op);
        break;
    case 0x80:
        op->sustain_level = data >> 4;
        op->release_rate = data & 15;
        update_eg_rate(op);
        break;
    case 0x90:
        op->ssg_eg = data & 15;
        fm->ch[c].ssg_eg_ops = (uint8_t)((fm->ch[c].op[0].ssg_eg | fm->ch[c].op[1].ssg_eg | fm->ch[c].op[2].ssg_eg |
                                          fm->ch[c].op[3].ssg_eg) & 8);
        if (!(op->ssg_eg & 8)) {
            op->ssg_inverted = 0;
            op->ssg_holding = 0;
        }
        update_env_out(op);
        break;
    }
}

// A new LFO step: the tremolo's depth is a triangle from 126 (11.8 dB) at
// step 0, where the stopped LFO rests, down to 0 and back; the vibrato moves
// every fourth step.
static void set_lfo_step(ym2610_fm* fm, uint8_t step)
{
    fm->lfo_step = step;
    uint8_t am = (uint8_t)((step < 64 ? step ^ 63 : step & 63) * 2);
    if (am != fm->am_raw) {
        fm->am_raw = am;
        for (int c = 0; c < 6; c++) {
            if (fm->ch[c].ams) refresh_am(fm, &fm->ch[c]);
        }
    }
    if ((step >> 2) != fm->pm_index) {
        fm->pm_index = (uint8_t)(step >> 2);
        for (int c = 0; c < 6; c++) {
            if (fm->ch[c].pms) refresh_steps(fm, &fm->ch[c]);
        }
    }
}

static void write_common(ym2610_fm* fm, uint8_t reg, uint8_t data)
{
    if (reg == 0x22) {
        // Off, the LFO stands at the start of its wave (full tremolo depth, no
        // vibrato); on, it starts from there.
        fm->lfo_control = data & 15;
        if (!(data & 8)) {
            fm->lfo_divider = 0;
            set_lfo_step(fm, 0);
        }
    } else if (reg == 0x28) {
        if ((data & 3) == 3) return;
        int c = (data & 3) + ((data & 4) ? 3 : 0);
        if (!(fm->channel_mask & (1 << c))) return;
        sync_phases(fm, &fm->ch[c]);
        for (int i = 0; i < 4; i++) {
            ym2610_fm_operator* op = &fm->ch[c].op[KEY_SLOT[i]];
            if (data & (0x10 << i)) key_on(op);
            else key_off(op);
        }
        update_silent(fm, &fm->ch[c], fm->samples);
    }
    // 0x24-0x26 (timers) are only stored; 0x27 arrives through the mode write.
}

void fm_write(ym2610_fm* fm, int part, uint8_t reg, uint8_t data)
{
    if (reg < 0x30) {
        if (part == 0) write_common(fm, reg, data);
        return;
    }
    int slot = reg & 3;
    if (slot == 3 || reg > 0xB6) return;
    if ((reg & 0xF8) == 0xA8) {
        // Channel 3's extra frequencies live in part 0 only.
        if (part != 0) return;
        if (reg & 4) {
            fm->ch3_latch = data & 0x3F;
        } else {
            fm->ch3_fnum[slot] = (uint16_t)((fm->ch3_latch & 7) << 8 | data);
            fm->ch3_block[slot] = (fm->ch3_latch >> 3) & 7;
            refresh_channel(fm, 2);
        }
        return;
    }
    int c = slot + part * 3;
    if (!(fm->channel_mask & (1 << c))) return;
    ym2610_fm_channel* ch = &fm->ch[c];
    if (reg < 0xA0) {
        write_operator(fm, c, &ch->op[(reg >> 2) & 3], reg, data);
        return;
    }
    switch (reg & 0xFC) {
    case 0xA0:
        ch->fnum = (uint16_t)((fm->fnum_latch & 7) << 8 | data);
        ch->block = (fm->fnum_latch >> 3) & 7;
        refresh_channel(fm, c);
        break;
    case 0xA4:
        fm->fnum_latch = data & 0x3F;
        break;
    case 0xB0:
        ch->feedback = (data >> 3) & 7;
        ch->algorithm = data & 7;
        // Feedback n adds M1's last two outputs >> (10 - n); 0 adds nothing.
        ch->feedback_shift = (uint8_t)(10 - ch->feedback);
        ch->feedback_mask = ch->feedback ? -1 : 0;
        break;
    case 0xB4:
        ch->pan = data & 0xC0;
        ch->ams = (data >> 4) & 3;
        ch->pms = data & 7;
        refresh_steps(fm, ch);
        refresh_am(fm, ch);
        break;
    }
}

// One operator: log-sine of the phase plus the attenuation, through the
// exponent table; the result is 14-bit signed.
static inline int32_t op_calc(uint32_t phase, uint32_t att4)
{
    return ym2610_linear[ym2610_wave[phase & 0x3FF] + att4];
}

// An operator modulated by a sum of operator outputs, halved into 10-bit
// phase units.
#define OP(i, mod) op_calc((p##i >> 10) + (uint32_t)((mod) >> 1), ch->op[i].att4)

// One sample of a channel: the phases advance first, then the operators run
// in the order the algorithms chain them, M1, C1, M2, C2, each seeing this
// sample's output of the ones before. The mixer takes each carrier's output
// halved.
static inline int32_t channel_sample(ym2610_fm_channel* ch)
{
    ym2610_fm_operator* op = ch->op;
    uint32_t p0 = (op[0].phase + op[0].phase_step) & 0xFFFFF;
    uint32_t p1 = (op[1].phase + op[1].phase_step) & 0xFFFFF;
    uint32_t p2 = (op[2].phase + op[2].phase_step) & 0xFFFFF;
    uint32_t p3 = (op[3].phase + op[3].phase_step) & 0xFFFFF;
    op[0].phase = p0;
    op[1].phase = p1;
    op[2].phase = p2;
    op[3].phase = p3;
    int32_t fb = (ch->feedback_out[0] + ch->feedback_out[1]) >> ch->feedback_shift;
    int32_t m1 = op_calc((p0 >> 10) + (uint32_t)(fb & ch->feedback_mask), op[0].att4);
    ch->feedback_out[1] = ch->feedback_out[0];
    ch->feedback_out[0] = m1;
    int32_t c1, m2, c2;
    switch (ch->algorithm) {
    case 0: // M1 > C1 > M2 > C2
        c1 = OP(2, m1);
        m2 = OP(1, c1);
        return OP(3, m2) >> 1;
    case 1: // (M1 + C1) > M2 > C2
        c1 = OP(2, 0);
        m2 = OP(1, m1 + c1);
        return OP(3, m2) >> 1;
    case 2: // (M1 + (C1 > M2)) > C2
        c1 = OP(2, 0);
        m2 = OP(1, c1);
        return OP(3, m1 + m2) >> 1;
    case 3: // ((M1 > C1) + M2) > C2
        c1 = OP(2, m1);
        m2 = OP(1, 0);
        return OP(3, c1 + m2) >> 1;
    case 4: // M1 > C1, M2 > C2
        c1 = OP(2, m1);
        m2 = OP(1, 0);
        c2 = OP(3, m2);
        return (c1 >> 1) + (c2 >> 1);
    case 5: // M1 > C1, M2, C2
        c1 = OP(2, m1);
        m2 = OP(1, m1);
        c2 = OP(3, m1);
        return (c1 >> 1) + (m2 >> 1) + (c2 >> 1);
    case 6: // M1 > C1, M2, C2
        c1 = OP(2, m1);
        m2 = OP(1, 0);
        c2 = OP(3, 0);
        return (c1 >> 1) + (m2 >> 1) + (c2 >> 1);
    default: // M1, C1, M2, C2
        c1 = OP(2, 0);
        m2 = OP(1, 0);
        c2 = OP(3, 0);
        return (m1 >> 1) + (c1 >> 1) + (m2 >> 1) + (c2 >> 1);
    }
}
#undef OP

// The channels that sound, into left and right.
static void fm_play_channels(ym2610_fm* fm, bool eg_tick, int32_t* left, int32_t* right)
{
    int32_t l = 0, r = 0;
    for (int n = 0; n < fm->channel_count; n++) {
        ym2610_fm_channel* ch = &fm->ch[fm->channels[n]];
        if (fm->silent_channels & (1u << fm->channels[n])) continue;
        if (ch->ssg_eg_ops) {
            for (int i = 0; i < 4; i++) {
                if (ch->op[i].ssg_eg & 8) ssg_eg_check(&ch->op[i]);
            }
        }
        if (eg_tick) {
            for (int i = 0; i < 4; i++) envelope_tick(&ch->op[i], fm->eg_counter);
            // Silent now, it still plays this sample (its zeros).
            if (channel_finished(ch)) update_silent(fm, ch, fm->samples + 1);
        }
        int32_t out = channel_sample(ch);
        if (ch->pan & 0x80) l += out;
        if (ch->pan & 0x40) r += out;
    }
    *left += l;
    *right += r;
}

void fm_generate(ym2610_fm* fm, int32_t* left, int32_t* right)
{
    if (fm->lfo_control & 8) {
        if (++fm->lfo_divider >= ym2610_lfo_period[fm->lfo_control & 7]) {
            fm->lfo_divider = 0;
            set_lfo_step(fm, (uint8_t)((fm->lfo_step + 1) & 127));
        }
    }
    bool eg_tick = ++fm->eg_divider == EG_SAMPLES_PER_TICK;
    if (eg_tick) {
        fm->eg_divider = 0;
        fm->eg_counter++;
    }
    if (fm->channel_mask & ~fm->silent_channels) fm_play_channels(fm, eg_tick, left, right);
    fm->samples++;
}
