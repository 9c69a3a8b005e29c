// ADPCM-A (six channels of 4-bit ADPCM at master / 432) and ADPCM-B (one
// channel of Yamaha delta ADPCM at a delta-N rate), both read from sample
// memory through the interface.
#include "ym2610/ym2610_internal.h"

constexpr uint32_t ADPCM_A_RECORDS_PER_SAMPLE = 3;    // 432 master clocks
constexpr uint32_t ADDRESS_UNIT_SHIFT = 8;            // start and end count 256-byte units
constexpr uint32_t ADPCM_A_END_MASK = 0xFFFFF;        // address bits the end comparison sees
constexpr int32_t ADPCM_B_STEP_MIN = 127;
constexpr int32_t ADPCM_B_STEP_MAX = 24576;
constexpr uint8_t ADPCM_B_END_FLAG = 0x80;

// Step-index change per magnitude (low three bits of the nibble).
static const int8_t ADPCM_A_INDEX_SHIFT[8] = {-1, -1, -1, -1, 2, 5, 7, 9};
// ADPCM-B step scale per magnitude, in 64ths.
static const int32_t ADPCM_B_STEP_SCALE[8] = {57, 57, 57, 57, 77, 102, 128, 153};

void adpcm_reset(ym2610_chip* chip)
{
    ym2610_state* s = &chip->state;
    for (int c = 0; c < 6; c++) s->adpcm_a[c] = ym2610_adpcm_a_channel{};
    s->adpcm_a_total_level = 0;
    s->adpcm_a_divider = 0;
    s->adpcm_b = ym2610_adpcm_b{};
    s->adpcm_b.step = ADPCM_B_STEP_MIN;
}

// ADPCM-A volume: the attenuations of the total level (6 bits) and the
// channel level (5 bits) add up; each eight steps halve the output, and the
// steps between go down linearly (15/16 to 8/16 of the level above). At full
// volume a channel puts out the 12-bit accumulator x 15 / 8, truncated, x 4.
static int32_t adpcm_a_volume(int32_t value, uint8_t total_level, uint8_t control)
{
    uint32_t att = (63u - (total_level & 63)) + (31u - (control & 31));
    return ((value * (int32_t)(15 - (att & 7))) >> (3 + (att >> 3))) * 4;
}

// The six channels' outputs summed by side; kept until a sample or a write changes them.
static void adpcm_a_mix(ym2610_state* s)
{
    int32_t l = 0, r = 0;
    for (int c = 0; c < 6; c++) {
        const ym2610_adpcm_a_channel* ch = &s->adpcm_a[c];
        if (!ch->playing) continue;
        if (ch->control & 0x80) l += ch->output;
        if (ch->control & 0x40) r += ch->output;
    }
    s->adpcm_a_out[0] = l;
    s->adpcm_a_out[1] = r;
}

static void adpcm_a_register(ym2610_state* s, uint8_t reg, uint8_t data)
{
    if (reg == 0x00) {
        // Bit 7 clear: key on the channels in bits 0-5; set: stop them.
        for (int c = 0; c < 6; c++) {
            if (!(data & (1 << c))) continue;
            ym2610_adpcm_a_channel* ch = &s->adpcm_a[c];
            if (data & 0x80) {
                ch->playing = 0;
                continue;
            }
            ch->playing = 1;
            ch->last_byte = 0;
            ch->address = ch->start;
            ch->accumulator = 0;
            ch->step_index = 0;
            ch->low_nibble = 0;
            ch->output = 0;
        }
        return;
    }
    if (reg == 0x01) {
        s->adpcm_a_total_level = data & 63;
        for (int c = 0; c < 6; c++) {
            ym2610_adpcm_a_channel* ch = &s->adpcm_a[c];
            ch->output = adpcm_a_volume(ch->accumulator, s->adpcm_a_total_level, ch->control);
        }
        return;
    }
    int c = reg & 7;
    if (c > 5) return;
    ym2610_adpcm_a_channel* ch = &s->adpcm_a[c];
    const uint8_t* r = s->regs[1];
    switch (reg & 0xF8) {
    case 0x08:
        ch->control = data;
        ch->output = adpcm_a_volume(ch->accumulator, s->adpcm_a_total_level, ch->control);
        break;
    case 0x10:
    case 0x18:
        ch->start = (uint32_t)(r[0x18 + c] << 8 | r[0x10 + c]) << ADDRESS_UNIT_SHIFT;
        break;
    case 0x20:
    case 0x28:
        ch->end = (uint32_t)(r[0x28 + c] << 8 | r[0x20 + c]) << ADDRESS_UNIT_SHIFT | 0xFF;
        break;
    }
}

void adpcm_a_write(ym2610_chip* chip, uint8_t reg, uint8_t data)
{
    adpcm_a_register(&chip->state, reg, data);
    adpcm_a_mix(&chip->state);
}

// One ADPCM-A sample: high nibble of each byte first; the 12-bit
// accumulator wraps rather than saturates. The end byte is still played,
// and the chip matches the end in the low 20 bits of the address only, which
// some games' sample tables rely on.
static void adpcm_a_step(ym2610_chip* chip, int c)
{
    ym2610_state* s = &chip->state;
    ym2610_adpcm_a_channel* ch = &s->adpcm_a[c];
    uint32_t nibble;
    if (!ch->low_nibble) {
        if (ch->last_byte) {
            ch->playing = 0;
            ch->output = 0;
            s->end_flags |= (1 << c) & s->flag_mask;
            return;
        }
        ch->last_byte = ((ch->address ^ ch->end) & ADPCM_A_END_MASK) == 0;
        ch->data = chip->intf.sample_memory_read(YM2610_ACCESS_ADPCM_A, ch->address++ & 0xFFFFFF);
        nibble = ch->data >> 4;
    } else {
        nibble = ch->data & 15;
    }
    ch->low_nibble ^= 1;
    int32_t step = ym2610_adpcm_a_steps[ch->step_index];
    int32_t delta = ((int32_t)(nibble & 7) * 2 + 1) * step >> 3;
    int32_t acc = ch->accumulator + ((nibble & 8) ? -delta : delta);
    acc &= 0xFFF;
    ch->accumulator = (acc & 0x800) ? acc - 0x1000 : acc;
    int32_t index = ch->step_index + ADPCM_A_INDEX_SHIFT[nibble & 7];
    ch->step_index = index < 0 ? 0 : index > 48 ? 48 : index;
    ch->output = adpcm_a_volume(ch->accumulator, s->adpcm_a_total_level, ch->control);
}

void adpcm_b_write(ym2610_chip* chip, uint8_t reg, uint8_t data)
{
    ym2610_state* s = &chip->state;
    ym2610_adpcm_b* b = &s->adpcm_b;
    const uint8_t* r = s->regs[0];
    switch (reg) {
    case 0x10:
        b->control1 = data;
        if (data & 0x01) {
            b->playing = 0;
        } else if (data & 0x80) {
            b->playing = 1;
            b->address = b->start;
            b->position = 0;
            b->accumulator = 0;
            b->previous = 0;
            b->step = ADPCM_B_STEP_MIN;
            b->low_nibble = 0;
        } else {
            b->playing = 0;
        }
        break;
    case 0x11:
        b->control2 = data;
        break;
    case 0x12:
    case 0x13:
        b->start = (uint32_t)(r[0x13] << 8 | r[0x12]) << ADDRESS_UNIT_SHIFT;
        break;
    case 0x14:
    case 0x15:
        b->end = (uint32_t)(r[0x15] << 8 | r[0x14]) << ADDRESS_UNIT_SHIFT | 0xFF;
        break;
    case 0x19:
    case 0x1A:
        b->delta_n = (uint16_t)(r[0x1A] << 8 | r[0x19]);
        break;
    case 0x1B:
        b->level = data;
        break;
    }
}

// The next ADPCM-B nibble. The end byte's low nibble is never heard in
// order: at its turn the sample stops, or with repeat it starts again from
// a cleared decoder, position and all, and that nibble is decoded first.
static void adpcm_b_step(ym2610_chip* chip)
{
    ym2610_state* s = &chip->state;
    ym2610_adpcm_b* b = &s->adpcm_b;
    uint32_t nibble;
    if (!b->low_nibble) {
        b->data = chip->intf.sample_memory_read(YM2610_ACCESS_ADPCM_B, b->address++ & 0xFFFFFF);
        nibble = b->data >> 4;
    } else {
        if (b->address > b->end) {
            if (!(b->control1 & 0x10)) {
                // Silent from this record on.
                b->playing = 0;
                b->accumulator = 0;
                b->previous = 0;
                s->end_flags |= ADPCM_B_END_FLAG & s->flag_mask;
                return;
            }
            b->address = b->start;
            b->position = 0;
            b->accumulator = 0;
            b->step = ADPCM_B_STEP_MIN;
        }
        nibble = b->data & 15;
    }
    b->low_nibble ^= 1;
    b->previous = b->accumulator;
    int32_t delta = ((int32_t)(nibble & 7) * 2 + 1) * b->step >> 3;
    int32_t acc = b->accumulator + ((nibble & 8) ? -delta : delta);
    b->accumulator = acc < -32768 ? -32768 : acc > 32767 ? 32767 : acc;
    int32_t step = (b->step * ADPCM_B_STEP_SCALE[nibble & 7]) >> 6;
    b->step = step < ADPCM_B_STEP_MIN ? ADPCM_B_STEP_MIN : step > ADPCM_B_STEP_MAX ? ADPCM_B_STEP_MAX : step;
}

void adpcm_generate(ym2610_chip* chip, int32_t* left, int32_t* right)
{
    ym2610_state* s = &chip->state;
    if (++s->adpcm_a_divider == ADPCM_A_RECORDS_PER_SAMPLE) {
        s->adpcm_a_divider = 0;
        // With nothing playing the mix stays as the last write left it.
        bool playing = false;
        for (int c = 0; c < 6; c++) {
            if (!s->adpcm_a[c].playing) continue;
            adpcm_a_step(chip, c);
            playing = true;
        }
        if (playing) adpcm_a_mix(s);
    }
    int32_t l = s->adpcm_a_out[0], r = s->adpcm_a_out[1];
    ym2610_adpcm_b* b = &s->adpcm_b;
    if (b->playing) {
        b->position += b->delta_n;
        while (b->position >= 0x10000 && b->playing) {
            b->position -= 0x10000;
            adpcm_b_step(chip);
        }
        // The output moves linearly from the previous decoded value to the
        // current one as the position runs through the step; level 255
        // brings the 16-bit value to the scale of ADPCM-A at full volume.
        int32_t span = b->accumulator - b->previous;
        int32_t value = b->previous + (int32_t)(((int64_t)span * b->position) >> 16);
        int32_t v = (value * b->level) >> 9;
        if (b->control2 & 0x80) l += v;
        if (b->control2 & 0x40) r += v;
    }
    *left += l;
    *right += r;
}
