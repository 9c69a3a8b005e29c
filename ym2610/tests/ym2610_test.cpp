// The chip against its defining numbers: FM pitch, SSG period, the ADPCM-A
// step sequence, the ADPCM-B rate, envelope timing and the status flags.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <vector>
#include "ym2610/ym2610.h"

namespace {

constexpr double RATE = 8000000.0 / 144.0;

// Sample memory from a byte vector; counts reads per class.
class rom_interface : public ym2610_interface {
public:
    std::vector<uint8_t> rom;
    int reads[3] = {};
    uint8_t sample_memory_read(ym2610_access_class access, uint32_t address) override
    {
        reads[access]++;
        return address < rom.size() ? rom[address] : 0;
    }
};

struct chip_fixture {
    rom_interface intf;
    ym2610_chip chip{intf, YM2610_FM_MASK_NEOGEO};

    void reg(int part, uint8_t r, uint8_t v)
    {
        chip.write(part * 2, r);
        chip.write(part * 2 + 1, v);
    }
    std::vector<ym2610_output> run(int n)
    {
        std::vector<ym2610_output> out(n);
        chip.generate(out.data(), n);
        return out;
    }
    // FM channel 1 (part 0, slot 1) as a pure sine: algorithm 7, only C2 audible.
    void sine_voice(uint8_t multiple, uint8_t attack_rate)
    {
        for (int op = 0; op < 4; op++) {
            uint8_t o = (uint8_t)(op * 4 + 1);
            reg(0, 0x30 + o, multiple);
            reg(0, 0x40 + o, op == 3 ? 0x00 : 0x7F);
            reg(0, 0x50 + o, attack_rate);
            reg(0, 0x60 + o, 0);
            reg(0, 0x70 + o, 0);
            reg(0, 0x80 + o, 0x0F);
        }
        reg(0, 0xB1, 0x07);
        reg(0, 0xB5, 0xC0);
    }
    void note(uint8_t block, uint16_t fnum)
    {
        reg(0, 0xA5, (uint8_t)(block << 3 | fnum >> 8));
        reg(0, 0xA1, (uint8_t)fnum);
    }
};

// Frequency from rising zero crossings of a signal.
double measured_frequency(const std::vector<int32_t>& s, double rate)
{
    int first = -1, last = -1, count = 0;
    for (size_t i = 1; i < s.size(); i++) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (first < 0) first = (int)i;
            last = (int)i;
            count++;
        }
    }
    if (count < 2) return 0;
    return (count - 1) / ((last - first) / rate);
}

}  // namespace

// The record made right after a key-on already sounds: the phase advances
// before the operator is computed, so record k plays phase (k + 1) x step.
TEST(ym2610_fm, key_on_is_heard_in_the_next_record)
{
    chip_fixture f;
    f.sine_voice(1, 31);
    f.note(4, 1038);
    f.reg(0, 0x28, 0xF1);
    auto out = f.run(200);
    const double step = (1038 << 4) >> 1;  // phase units of 2^-20 per record
    for (int k = 0; k < 200; k++) {
        double phase = std::floor((k + 1) * step / 1024.0) + 0.5;
        double expected = 4084 * std::sin(2 * M_PI * phase / 1024.0);
        EXPECT_NEAR(out[k].left, expected, 12) << "record " << k;
    }
}

// The note frequency is F-number x 2^(block-1) x multiple x sample rate / 2^20.
TEST(ym2610_fm, note_frequency_follows_block_and_fnumber)
{
    struct { uint8_t block; uint16_t fnum; uint8_t multiple; } cases[] = {
        {4, 1038, 1}, {2, 700, 1}, {6, 1500, 1}, {3, 0x26A, 2}, {5, 900, 0},
    };
    for (auto c : cases) {
        chip_fixture f;
        f.sine_voice(c.multiple, 31);
        f.note(c.block, c.fnum);
        f.reg(0, 0x28, 0xF1);
        auto out = f.run(40000);
        std::vector<int32_t> left;
        for (auto& o : out) left.push_back(o.left);
        double mul = c.multiple ? c.multiple : 0.5;
        double expected = c.fnum * std::ldexp(1.0, c.block - 1) * mul * RATE / 1048576.0;
        EXPECT_NEAR(measured_frequency(left, RATE), expected, expected * 0.002)
            << "block " << int(c.block) << " fnum " << c.fnum;
        int peak = 0;
        for (auto v : left) peak = std::max(peak, std::abs(v));
        EXPECT_GT(peak, 4050);  // 0 dB operator: 13-bit magnitude, halved by the mixer
        EXPECT_LE(peak, 4095);
    }
}

// Attack at effective rate r: level += (~level x inc) >> 4 on the ticks the
// rate selects; four rates up halves the time.
TEST(ym2610_fm, attack_reaches_full_level_in_the_rate_time)
{
    auto attack_samples = [](uint8_t ar) {
        chip_fixture f;
        f.sine_voice(1, ar);
        f.note(0, 0x100);  // key code 0: no key scaling
        f.reg(0, 0x28, 0xF1);
        const ym2610_fm_operator& op = f.chip.state.fm.ch[1].op[3];
        int n = 0;
        while (op.env_phase == YM2610_ATTACK && n < 2000000) {
            f.run(1);
            n++;
        }
        return n;
    };
    // Model of the rule for rate 2 x AR: ticks every 3 samples; active when
    // (counter mod 2^shift) == 0; steps from the chip's increment pattern.
    auto model = [](int rate) {
        static const int low[4][8] = {{0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1},
                                      {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}};
        int shift = rate < 44 ? 11 - rate / 4 : 0;
        int level = 0x3FF;
        for (uint32_t counter = 1;; counter++) {
            if (counter & ((1u << shift) - 1)) continue;
            int inc = rate < 48 ? low[rate & 3][(counter >> shift) & 7] : 0;
            level += (~level * inc) >> 4;
            if (level <= 0) return (int)counter * 3;
        }
    };
    for (uint8_t ar : {8, 12, 16, 20}) {
        int measured = attack_samples(ar);
        EXPECT_NEAR(measured, model(ar * 2), 3) << "AR " << int(ar);
    }
    double ratio = (double)attack_samples(8) / attack_samples(10);
    EXPECT_NEAR(ratio, 2.0, 0.1);
    EXPECT_LE(attack_samples(31), 3);  // rates 62-63 start at full level
}

TEST(ym2610_fm, key_off_releases_to_silence)
{
    chip_fixture f;
    f.sine_voice(1, 31);
    f.reg(0, 0x81 + 12, 0x0F);  // C2: release rate 15
    f.note(4, 1038);
    f.reg(0, 0x28, 0xF1);
    f.run(2000);
    f.reg(0, 0x28, 0x01);
    auto out = f.run(4000);
    int early = 0, late = 0;
    for (int i = 0; i < 100; i++) early = std::max(early, std::abs(out[i].left));
    for (int i = 3000; i < 4000; i++) late = std::max(late, std::abs(out[i].left));
    EXPECT_GT(early, 1000);
    EXPECT_EQ(late, 0);
}

// The channel-3 special mode gives M1, M2 and C1 the F-numbers of 0xA9, 0xA8, 0xAA.
TEST(ym2610_fm, channel3_special_mode_frequencies)
{
    chip_fixture f;
    f.reg(0, 0xA6, 0x20);
    f.reg(0, 0xA2, 0x40);
    f.reg(0, 0xAC, 0x21);
    f.reg(0, 0xA8, 0x11);
    f.reg(0, 0xAD, 0x22);
    f.reg(0, 0xA9, 0x22);
    f.reg(0, 0xAE, 0x23);
    f.reg(0, 0xAA, 0x33);
    const ym2610_fm_channel& ch = f.chip.state.fm.ch[2];
    EXPECT_EQ(ch.op[0].fnum, 0x040);
    f.reg(0, 0x27, 0x40);
    EXPECT_EQ(ch.op[0].fnum, 0x222);
    EXPECT_EQ(ch.op[1].fnum, 0x111);
    EXPECT_EQ(ch.op[2].fnum, 0x333);
    EXPECT_EQ(ch.op[3].fnum, 0x040);
    f.reg(0, 0x27, 0x00);
    EXPECT_EQ(ch.op[1].fnum, 0x040);
}

// Tone period TP: the square wave repeats every 64 x TP master clocks.
TEST(ym2610_ssg, tone_period)
{
    for (uint16_t tp : {0x100, 0x0A3, 0x7FF}) {
        chip_fixture f;
        f.reg(0, 0x00, (uint8_t)tp);
        f.reg(0, 0x01, (uint8_t)(tp >> 8));
        f.reg(0, 0x07, 0x3E);  // tone A only
        f.reg(0, 0x08, 0x0F);
        auto out = f.run(60000);
        std::vector<int32_t> s;
        int32_t mid = 0;
        for (auto& o : out) mid = std::max(mid, o.ssg);
        for (auto& o : out) s.push_back(o.ssg * 2 - mid);
        double expected = 8000000.0 / (64.0 * tp);
        EXPECT_NEAR(measured_frequency(s, RATE), expected, expected * 0.002) << "TP " << tp;
        EXPECT_GT(mid, 4000);
        EXPECT_EQ(out[0].left, 0);
    }
}

// Fixed volume v plays envelope level 2v + 1 of the SSG's output curve: about
// 3 dB a step at the top, flatter at the bottom; 0 is silence.
TEST(ym2610_ssg, fixed_volume_levels)
{
    const int32_t expected[16] = {0, 94, 148, 204, 294, 390, 557, 741, 1063, 1430, 2054, 2756, 4004, 5436, 7984, 10921};
    for (int v = 0; v < 16; v++) {
        chip_fixture f;
        f.reg(0, 0x07, 0x3F);  // tone and noise off: the output is the level itself
        f.reg(0, 0x08, (uint8_t)v);
        EXPECT_EQ(f.run(4)[3].ssg, expected[v]) << "volume " << v;
    }
    // The three channels at full stay within 16 bits.
    chip_fixture f;
    f.reg(0, 0x07, 0x3F);
    for (uint8_t r : {0x08, 0x09, 0x0A}) f.reg(0, r, 0x0F);
    EXPECT_EQ(f.run(4)[3].ssg, 3 * 10921);
}

// Nibbles 7 (largest positive) from step index 0: the accumulator climbs by
// (2n+1) x step / 8 and wraps at 12 bits; the step index rises by 9 each time.
TEST(ym2610_adpcm_a, known_nibbles_decode_to_the_step_sequence)
{
    chip_fixture f;
    f.intf.rom.assign(512, 0x77);
    f.intf.rom[3] = 0x80;  // then -0 at index 48 (step 1552): -194; then 0 at 47: +176
    f.reg(1, 0x01, 0x3F);  // total level 0 dB
    f.reg(1, 0x08, 0x9F);  // left only, level 0 dB
    f.reg(1, 0x10, 0x00);
    f.reg(1, 0x18, 0x00);
    f.reg(1, 0x20, 0x00);
    f.reg(1, 0x28, 0x00);
    f.reg(1, 0x00, 0x01);
    auto out = f.run(3 * 9);
    // one sample per three records; full volume is (accumulator x 15 / 8) x 4
    const int32_t expected[] = {30, 99, 264, 655, 1581, 3767 - 4096, -329 - 194, -523 + 176};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(out[i * 3 + 2].left, ((expected[i] * 15) >> 3) * 4) << "sample " << i;
        EXPECT_EQ(out[i * 3 + 2].right, 0);
    }
}

TEST(ym2610_adpcm_a, end_flag_levels_and_reset)
{
    chip_fixture f;
    f.intf.rom.assign(1024, 0x07);
    f.reg(1, 0x01, 0x3F);
    f.reg(1, 0x0A, 0xDF);
    f.reg(1, 0x12, 0x02);  // channel 2: bytes 0x200-0x2FF
    f.reg(1, 0x1A, 0x00);
    f.reg(1, 0x22, 0x02);
    f.reg(1, 0x2A, 0x00);
    f.reg(1, 0x00, 0x04);
    f.run(3 * 511);
    EXPECT_EQ(f.chip.read(2), 0);
    f.run(3 * 2);
    EXPECT_EQ(f.chip.read(2), 0x04);
    EXPECT_EQ(f.intf.reads[YM2610_ACCESS_ADPCM_A], 256);
    // Writing the flag's bit clears it and keeps it masked; 0 re-enables.
    f.reg(0, 0x1C, 0x04);
    EXPECT_EQ(f.chip.read(2), 0);
    f.reg(0, 0x1C, 0x00);
    f.reg(1, 0x00, 0x04);
    f.run(3 * 520);
    EXPECT_EQ(f.chip.read(2), 0x04);

    // Total and channel attenuation add up: eight steps halve the output, the
    // steps between go down linearly, and a level write is heard at once.
    struct { uint8_t total, channel; int32_t out; } levels[] = {
        {0x3F, 0x1F, (30 * 15 >> 3) * 4},  // 0 dB
        {0x3F, 0x17, (30 * 15 >> 4) * 4},  // 8 steps
        {0x37, 0x1F, (30 * 15 >> 4) * 4},  // 8 steps of the total level
        {0x3F, 0x14, (30 * 12 >> 4) * 4},  // 11 steps: 12/16 of 8 steps down
        {0x3C, 0x1B, (30 * 8 >> 3) * 4},   // 3 + 4 steps
    };
    for (auto l : levels) {
        chip_fixture g;
        g.intf.rom.assign(256, 0x70);
        g.reg(1, 0x01, 0x3F);
        g.reg(1, 0x08, 0x9F);
        g.reg(1, 0x00, 0x01);
        EXPECT_EQ(g.run(3)[2].left, (30 * 15 >> 3) * 4);
        g.reg(1, 0x01, l.total);
        g.reg(1, 0x08, (uint8_t)(0x80 | l.channel));
        EXPECT_EQ(g.run(1)[0].left, l.out) << "total " << int(l.total) << " channel " << int(l.channel);
    }
}

// The end address is matched in its low 20 bits only, and the byte at it is
// played: the flag rises at the turn of the nibble after the end byte's low
// one, having read every byte from the start up to the first address that
// matches, even where the end register's upper bits differ from the start's.
TEST(ym2610_adpcm_a, end_is_inclusive_and_matched_in_the_low_20_bits)
{
    struct { uint16_t start, end; uint32_t bytes; } cases[] = {
        {0x0002, 0x0002, 0x100},    // one 256-byte unit, end byte included
        {0x0FFF, 0x1FFF, 0x100},    // 0x0FFFFF already matches 0x1FFFFF
        {0x1000, 0x00FF, 0x10000},  // an end below the start: it plays on to 0x10FFFF
        {0xFFF0, 0x0000, 0x1100},   // 0xFFF000 on past the 24-bit top to 0x0000FF
    };
    for (auto c : cases) {
        chip_fixture f;
        f.reg(1, 0x01, 0x3F);
        f.reg(1, 0x08, 0xDF);
        f.reg(1, 0x10, (uint8_t)c.start);
        f.reg(1, 0x18, (uint8_t)(c.start >> 8));
        f.reg(1, 0x20, (uint8_t)c.end);
        f.reg(1, 0x28, (uint8_t)(c.end >> 8));
        f.reg(1, 0x00, 0x01);
        char where[32];
        snprintf(where, sizeof where, "start %04X end %04X", c.start, c.end);
        // A nibble every third record, from the third.
        f.run((int)(6 * c.bytes + 2));
        EXPECT_EQ(f.chip.read(2), 0) << where;
        EXPECT_EQ(f.intf.reads[YM2610_ACCESS_ADPCM_A], (int)c.bytes) << where;
        f.run(1);
        EXPECT_EQ(f.chip.read(2), 0x01) << where;
        EXPECT_EQ(f.intf.reads[YM2610_ACCESS_ADPCM_A], (int)c.bytes) << where;
    }
}

// Delta-N = 0x4000: a nibble every four records, and the output moves a
// quarter of the way from the previous value to the new one each record.
TEST(ym2610_adpcm_b, output_moves_between_values_at_the_delta_n_rate)
{
    chip_fixture f;
    f.intf.rom.assign(256, 0x70);
    f.reg(0, 0x11, 0xC0);
    f.reg(0, 0x14, 0x00);  // end 0x0000FF
    f.reg(0, 0x19, 0x00);
    f.reg(0, 0x1A, 0x40);
    f.reg(0, 0x1B, 0xFF);
    f.reg(0, 0x10, 0x80);
    auto out = f.run(12);
    // Nibble 7 at step 127: 0 -> 238 from the fourth record; then nibble 0
    // at step 303: 238 -> 275, reached as the third nibble is taken (the
    // second byte's read); level 255 halves the scale.
    const int32_t value[12] = {0, 0, 0, 0, 59, 119, 178, 238, 247, 256, 265, 275};
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(out[i].left, value[i] * 255 >> 9) << "record " << i;
        EXPECT_EQ(out[i].right, out[i].left);
    }
    EXPECT_EQ(f.intf.reads[YM2610_ACCESS_ADPCM_B], 2);
}

// 256 bytes at a nibble every four records. The end byte's low nibble is not
// heard in its place: at its turn (record 2,047) the sample stops and raises
// its flag, or with repeat starts again, decoder and position cleared, with
// that nibble first.
TEST(ym2610_adpcm_b, end_and_repeat)
{
    for (bool repeat : {false, true}) {
        chip_fixture f;
        f.intf.rom.assign(256, 0x00);
        f.intf.rom[255] = 0x07;  // the last nibble, 7: +238 from a cleared decoder
        f.reg(0, 0x11, 0xC0);
        f.reg(0, 0x14, 0x00);
        f.reg(0, 0x19, 0x00);
        f.reg(0, 0x1A, 0x40);
        f.reg(0, 0x1B, 0xFF);
        f.reg(0, 0x10, repeat ? 0x90 : 0x80);
        f.run(2047);
        EXPECT_EQ(f.chip.read(2), 0);
        EXPECT_EQ(f.intf.reads[YM2610_ACCESS_ADPCM_B], 256);
        auto out = f.run(5);
        EXPECT_EQ(f.chip.read(2), repeat ? 0 : 0x80);
        const int32_t value[5] = {0, 59, 119, 178, 238};
        for (int i = 0; i < 5; i++) EXPECT_EQ(out[i].left, repeat ? value[i] * 255 >> 9 : 0) << "record " << i;
        EXPECT_EQ(f.intf.reads[YM2610_ACCESS_ADPCM_B], repeat ? 257 : 256);  // the start byte again
    }
}

// Register 0x27 reaches the chip through the interface's mode-write slot,
// and timer writes arm nothing that runs.
TEST(ym2610_chip, mode_write_passes_through_the_interface_and_timers_stay_idle)
{
    struct recording_interface : rom_interface {
        int modes = 0, timers = 0;
        void on_mode_write(uint8_t data) override
        {
            modes++;
            ym2610_interface::on_mode_write(data);
        }
        void on_timer_set(uint32_t, int32_t) override { timers++; }
    };
    recording_interface intf;
    ym2610_chip chip(intf, YM2610_FM_MASK_NEOGEO);
    EXPECT_EQ(intf.chip, &chip);
    chip.write(0, 0x24);
    chip.write(1, 0xFF);
    chip.write(0, 0x27);
    chip.write(1, 0x55);
    EXPECT_EQ(intf.modes, 1);
    EXPECT_GE(intf.timers, 1);
    EXPECT_EQ(chip.state.fm.mode, 0x55);
    std::vector<ym2610_output> out(100000);
    chip.generate(out.data(), (uint32_t)out.size());
    EXPECT_EQ(chip.read(0), 0);
    EXPECT_EQ(chip.sample_rate(), 55555u);
}

// SSG-EG: the eight shapes by where they start after key on and where they
// end (held level, or -1 for the repeating shapes, which come back to full).
TEST(ym2610_fm, ssg_eg_shapes)
{
    struct { uint8_t shape; int32_t start; int32_t held; } cases[] = {
        {0x8, 0, -1}, {0x9, 0, 0x3FF}, {0xA, 0, -1}, {0xB, 0, 0},
        {0xC, 0x200, -1}, {0xD, 0x200, 0}, {0xE, 0x200, -1}, {0xF, 0x200, 0x3FF},
    };
    for (auto c : cases) {
        chip_fixture f;
        f.sine_voice(1, 31);
        f.reg(0, 0x61 + 12, 0x14);  // C2 decay rate 20
        f.reg(0, 0x81 + 12, 0xFF);  // sustain level 15
        f.reg(0, 0x91 + 12, c.shape);
        f.note(4, 1038);
        f.reg(0, 0x28, 0xF1);
        const ym2610_fm_operator& op = f.chip.state.fm.ch[1].op[3];
        EXPECT_EQ(op.env_out, c.start) << "shape " << int(c.shape);
        int loud_returns = 0;
        int32_t prev = op.env_out;
        for (int i = 0; i < 60000; i++) {
            f.run(1);
            if (op.env_out == 0 && prev != 0) loud_returns++;
            prev = op.env_out;
        }
        if (c.held >= 0) {
            EXPECT_EQ(op.env_out, c.held) << "shape " << int(c.shape);
            EXPECT_LE(loud_returns, 1) << "shape " << int(c.shape);
        } else {
            EXPECT_GE(loud_returns, 3) << "shape " << int(c.shape);
        }
    }
}

// A repeating SSG-EG shape that does not alternate starts its wave again at
// each turn; an alternating one only flips its output.
TEST(ym2610_fm, ssg_eg_repeat_restarts_the_wave)
{
    for (uint8_t shape : {0x8, 0xA}) {
        chip_fixture f;
        f.sine_voice(1, 31);
        f.reg(0, 0x61 + 12, 0x14);  // C2 decay rate 20
        f.reg(0, 0x81 + 12, 0xFF);  // sustain level 15
        f.reg(0, 0x91 + 12, shape);
        f.note(4, 1038);
        f.reg(0, 0x28, 0xF1);
        const ym2610_fm_operator& op = f.chip.state.fm.ch[1].op[3];
        int turns = 0, restarts = 0;
        for (int i = 0; i < 20000; i++) {
            int32_t before = op.env_level;
            f.run(1);
            if (before >= 0x200 && op.env_level < 0x200) {
                turns++;
                restarts += op.phase == op.phase_step;
            }
        }
        EXPECT_GE(turns, 3) << "shape " << int(shape);
        EXPECT_EQ(restarts, shape == 0x8 ? turns : 0) << "shape " << int(shape);
    }
}

// AMS 3 swings an AM-enabled operator by 11.8 dB over the LFO cycle.
TEST(ym2610_fm, lfo_amplitude_modulation_depth)
{
    chip_fixture f;
    f.sine_voice(1, 31);
    f.reg(0, 0x61 + 12, 0x80);  // C2: AM on
    f.reg(0, 0xB5, 0xF0);       // AMS 3
    f.reg(0, 0x22, 0x0F);       // LFO on, 87 Hz: 640 records per cycle
    f.note(7, 1200);
    f.reg(0, 0x28, 0xF1);
    auto out = f.run(640 * 4);
    int lo = 1 << 30, hi = 0;
    for (int w = 0; w + 16 <= (int)out.size(); w += 16) {
        int peak = 0;
        for (int i = w; i < w + 16; i++) peak = std::max(peak, std::abs(out[i].left));
        lo = std::min(lo, peak);
        hi = std::max(hi, peak);
    }
    EXPECT_NEAR(20 * std::log10((double)hi / lo), 11.8, 0.5);
}

// Register 0x22's eight rates, 128 LFO steps a cycle: one sample a step
// faster than the published 3.98, 5.56, 6.02, 6.37, 6.88, 9.63, 48.1 and
// 72.2 Hz.
TEST(ym2610_fm, lfo_rates)
{
    const double hz[8] = {4.02, 5.64, 6.11, 6.48, 7.00, 9.86, 54.25, 86.81};
    for (int rate = 0; rate < 8; rate++) {
        chip_fixture f;
        f.reg(0, 0x22, (uint8_t)(0x08 | rate));
        const uint8_t& step = f.chip.state.fm.lfo_step;
        int records = 0;
        for (bool left_start = false; !left_start || step != 0; records++) {
            f.run(1);
            left_start = left_start || step != 0;
        }
        EXPECT_NEAR(RATE / records, hz[rate], hz[rate] * 0.001) << "rate " << rate;
    }
}

// Vibrato by PMS: the phase step swings symmetrically by 3.4 to 80 cents, in
// the chip's steps over each quarter of the LFO wave.
TEST(ym2610_fm, lfo_vibrato_depth_by_pms)
{
    const double cents[8] = {0, 3.4, 6.7, 10, 14, 20, 40, 80};
    for (int pms = 0; pms < 8; pms++) {
        chip_fixture f;
        f.sine_voice(1, 31);
        f.note(4, 0x400);
        f.reg(0, 0xB5, (uint8_t)(0xC0 | pms));
        const ym2610_fm_operator& op = f.chip.state.fm.ch[1].op[3];
        const double base = op.phase_step;
        f.reg(0, 0x22, 0x0F);
        uint32_t lo = op.phase_step, hi = op.phase_step;
        std::vector<uint32_t> quarter;
        for (int i = 0; i < 640; i++) {  // 5 records a step, 4 steps a vibrato step
            f.run(1);
            lo = std::min(lo, op.phase_step);
            hi = std::max(hi, op.phase_step);
            if (i % 20 == 18 && quarter.size() < 8) quarter.push_back(op.phase_step);
        }
        // The offset is linear in the F-number, so the swing down is a little wider in cents.
        EXPECT_NEAR(1200 * std::log2(hi / base), cents[pms], cents[pms] * 0.04 + 0.2) << "PMS " << pms;
        EXPECT_NEAR(1200 * std::log2(base / lo), cents[pms], cents[pms] * 0.04 + 0.2) << "PMS " << pms;
        EXPECT_EQ(hi - base, base - lo) << "PMS " << pms;
        if (pms == 7) {
            // Offsets 0, 0, 2, 3, 4, 4, 5, 6 sixths of the peak (F-number 0x400: 96 at the top).
            const int offset[8] = {0, 0, 32, 48, 64, 64, 80, 96};
            for (int q = 0; q < 8; q++) EXPECT_EQ(quarter[q], (uint32_t)(((0x800 + offset[q]) << 4) >> 2)) << q;
        }
    }
}

// Off, the LFO rests at the start of its wave, where the tremolo is at full
// depth and there is no vibrato; on, it starts from there and the tremolo
// falls to nothing over 63 steps; a key-on does not restart it.
TEST(ym2610_fm, lfo_phase_at_enable_and_key_on)
{
    chip_fixture f;
    f.sine_voice(1, 31);
    f.reg(0, 0x6D, 0x80);  // C2: AM on
    f.reg(0, 0xB5, 0xF7);  // AMS 3, PMS 7
    f.note(4, 0x400);
    f.reg(0, 0x28, 0xF1);
    const ym2610_fm& fm = f.chip.state.fm;
    const ym2610_fm_operator& c2 = fm.ch[1].op[3];
    const uint32_t base = c2.phase_step;
    f.reg(0, 0x22, 0x06);  // rate 6 (8 records a step) while off
    f.run(1000);
    EXPECT_EQ(fm.lfo_step, 0);
    EXPECT_EQ(c2.att4, 126 * 4);
    f.reg(0, 0x22, 0x0E);
    f.run(7);
    EXPECT_EQ(fm.lfo_step, 0);
    f.run(1);
    EXPECT_EQ(fm.lfo_step, 1);
    EXPECT_EQ(c2.att4, 124 * 4);
    f.run(8 * 40);
    EXPECT_EQ(fm.lfo_step, 41);
    EXPECT_NE(c2.phase_step, base);
    f.reg(0, 0x28, 0x01);
    f.reg(0, 0x28, 0xF1);
    f.run(8 * 22);
    EXPECT_EQ(fm.lfo_step, 63);
    EXPECT_EQ(c2.att4, 0);
    f.run(8);
    EXPECT_EQ(c2.att4, 0);  // step 64
    f.run(8);
    EXPECT_EQ(c2.att4, 2 * 4);
    f.reg(0, 0x22, 0x00);
    EXPECT_EQ(fm.lfo_step, 0);
    EXPECT_EQ(c2.phase_step, base);
    EXPECT_EQ(c2.att4, 126 * 4);
}

// PMS 7 bends the pitch by up to +-80 cents over the LFO cycle.
TEST(ym2610_fm, lfo_vibrato_depth)
{
    chip_fixture f;
    f.sine_voice(1, 31);
    f.reg(0, 0xB5, 0xC7);  // PMS 7
    f.reg(0, 0x22, 0x08);  // LFO on, about 4 Hz
    f.note(4, 1038);
    f.reg(0, 0x28, 0xF1);
    auto out = f.run(30000);
    std::vector<int> ups;
    for (size_t i = 1; i < out.size(); i++) {
        if (out[i - 1].left < 0 && out[i].left >= 0) ups.push_back((int)i);
    }
    double lo = 1e9, hi = 0;
    for (size_t k = 5; k < ups.size(); k++) {
        double hz = 5 / ((ups[k] - ups[k - 5]) / RATE);
        lo = std::min(lo, hz);
        hi = std::max(hi, hz);
    }
    EXPECT_NEAR(1200 * std::log2(hi / lo), 160, 20);
}

// A long register workout: random but biased writes to every FM register
// (all algorithms and feedback levels, LFO, SSG-EG, the channel-3 mode, keys
// on and off at any time, instant attacks after silence), to the SSG (tones,
// noise and envelope shapes at short and long periods, the mixer) and now and
// then to ADPCM, with pauses from none to a second and records asked for one
// at a time or in blocks. The checksums of every output value were taken from
// the chip before its inner loops were made faster (the second again when
// ADPCM-B's output came to move between its values): any change to a single
// sample shows here.
TEST(ym2610_chip, register_workout_output_is_unchanged)
{
    struct workout {
        uint64_t seed;
        int records;
        int emphasis;  // 0 everything, 1 FM, 2 SSG
        uint64_t checksum;
    } cases[] = {
        {1, 400000, 0, 0x1CDD30A8C3EA5A65ull},
        {2, 400000, 1, 0x2E12B5780C91356Aull},
        {3, 400000, 2, 0x2402A574902B5CD1ull},
    };
    for (const workout& w : cases) {
        uint64_t x = w.seed * 0x9E3779B97F4A7C15ull + 1;
        auto rnd = [&x]() {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            return (uint32_t)(x >> 11);
        };
        auto rn = [&rnd](uint32_t n) { return rnd() % n; };
        chip_fixture f;
        f.intf.rom.resize(1 << 16);
        for (auto& b : f.intf.rom) b = (uint8_t)rnd();
        uint64_t h = 1469598103934665603ull;
        std::vector<ym2610_output> out(4096);
        for (int rec = 0; rec < w.records;) {
            uint32_t g = rn(100);
            int gap = (int)(g < 45 ? rn(4) : g < 80 ? rn(300) : g < 97 ? rn(6000) : rn(60000));
            gap = std::min(gap, w.records - rec);
            while (gap > 0) {
                int n = std::min(gap, rn(4) ? 1 : 1 + (int)rn(4096));
                f.chip.generate(out.data(), (uint32_t)n);
                for (int i = 0; i < n; i++) {
                    for (uint32_t v : {(uint32_t)out[i].left, (uint32_t)out[i].right, (uint32_t)out[i].ssg}) {
                        h = (h ^ v) * 1099511628211ull;
                    }
                }
                gap -= n;
                rec += n;
            }
            int burst = 1 + (rn(4) == 0 ? (int)rn(30) : 0);
            for (int k = 0; k < burst; k++) {
                uint32_t e = rn(100);
                if (w.emphasis == 1 && e >= 50 && e < 85) e = rn(50);
                if (w.emphasis == 2 && e < 50) e = 50 + rn(38);
                int part = (int)rn(2);
                int slot = rn(8) ? 1 + (int)rn(2) : 0;  // mostly channels that exist
                if (e < 22) {
                    uint8_t base = (uint8_t)(0x30 + 0x10 * rn(7));
                    uint8_t v = (uint8_t)rnd();
                    if (base == 0x40 && rn(2)) v &= 0x1F;
                    if (base == 0x90 && rn(2)) v |= 8;
                    if (base == 0x50 && rn(2)) v |= 0x1F;
                    f.reg(part, (uint8_t)(base + 4 * rn(4) + slot), v);
                } else if (e < 27) {
                    f.reg(part, (uint8_t)(0xB0 + slot), (uint8_t)rnd());
                } else if (e < 31) {
                    f.reg(part, (uint8_t)(0xB4 + slot), (uint8_t)(rnd() | (rn(2) ? 0xC0 : 0)));
                } else if (e < 37) {
                    f.reg(part, (uint8_t)(0xA4 + slot), (uint8_t)rnd());
                    if (rn(4)) f.reg(part, (uint8_t)(0xA0 + slot), (uint8_t)rnd());
                } else if (e < 39) {
                    f.reg(0, (uint8_t)(0xAC + slot), (uint8_t)rnd());
                    if (rn(4)) f.reg(0, (uint8_t)(0xA8 + slot), (uint8_t)rnd());
                } else if (e < 46) {
                    uint8_t d = (uint8_t)rnd();
                    uint32_t keys = rn(3);
                    if (keys == 0) d |= 0xF0;
                    if (keys == 1) d &= 0x0F;
                    if (rn(8)) d = (uint8_t)((d & ~7) | "\1\2\5\6"[rn(4)]);
                    f.reg(0, 0x28, d);
                } else if (e < 48) {
                    f.reg(0, 0x22, (uint8_t)(rn(3) ? (8 | rn(8)) : rnd()));
                } else if (e < 50) {
                    f.reg(0, 0x27, (uint8_t)(rnd() & 0xC0));
                } else if (e < 85) {
                    uint32_t r = rn(14);
                    uint8_t v = (uint8_t)rnd();
                    if (r < 6 && (r & 1) == 0 && rn(3) == 0) v &= 3;
                    if (r < 6 && (r & 1) && rn(2)) v = 0;
                    if (r == 6 && rn(2)) v &= 3;
                    if ((r == 11 || r == 12) && rn(2)) v &= 3;
                    if (r == 12 && rn(3)) v = 0;
                    if (r >= 8 && r <= 10 && rn(2)) v &= 0x0F;
                    if (r == 7 && rn(3) == 0) v |= 0x3F;  // a quiet spell
                    f.reg(0, (uint8_t)r, v);
                } else if (e < 88) {  // a whole SSG setting: envelope, mixer and volumes
                    f.reg(0, 11, (uint8_t)(rn(2) ? rn(4) : rnd()));
                    f.reg(0, 12, (uint8_t)(rn(2) ? 0 : rnd()));
                    f.reg(0, 13, (uint8_t)(8 + rn(8)));
                    f.reg(0, 7, (uint8_t)(rnd() | (rn(3) ? 0x38 : 0)));
                    for (uint8_t r = 8; r <= 10; r++) f.reg(0, r, (uint8_t)(rn(3) ? rn(16) : 0x10));
                } else if (e < 90) {
                    f.reg(1, (uint8_t)rn(0x30), (uint8_t)rnd());
                } else if (e < 94) {
                    f.reg(0, (uint8_t)(0x10 + rn(12)), (uint8_t)rnd());
                } else if (e < 99) {
                    f.reg((int)rn(2), (uint8_t)rnd(), (uint8_t)rnd());
                } else if (rn(20) == 0) {
                    f.chip.reset();
                }
            }
        }
        EXPECT_EQ(h, w.checksum) << "seed " << w.seed;
    }
}

// The SSG's tones, noise and envelope keep running while nothing of them is
// heard, and take up exactly where they stand when a channel lets them
// through: after quiet spells of many lengths, at short periods and with every
// envelope shape, the output is checked against the checksum taken from the
// chip before its inner loops were made faster.
TEST(ym2610_ssg, unheard_counters_resume_where_they_stand)
{
    uint64_t h = 1469598103934665603ull;
    for (int shape = 0; shape < 16; shape++) {
        for (uint8_t period : {0, 1, 2, 3, 7, 40}) {
            for (int quiet : {1, 5, 37, 300, 4001}) {
                chip_fixture f;
                auto take = [&f, &h](int n) {
                    for (const ym2610_output& o : f.run(n)) h = (h ^ (uint32_t)o.ssg) * 1099511628211ull;
                };
                f.reg(0, 0x00, period);       // tone A
                f.reg(0, 0x02, (uint8_t)(period * 3 + 1));  // tone B
                f.reg(0, 0x06, period);       // noise
                f.reg(0, 0x0B, period);       // envelope
                f.reg(0, 0x0D, (uint8_t)shape);
                f.reg(0, 0x07, 0x3F);         // everything masked off
                f.reg(0, 0x08, 0x0F);
                f.reg(0, 0x09, 0x0F);
                take(quiet);
                f.reg(0, 0x07, 0x3C);         // tones A and B heard
                take(quiet % 97);
                f.reg(0, 0x07, 0x3F);
                take(quiet);
                f.reg(0, 0x07, 0x37);         // noise on A
                take(quiet % 89);
                f.reg(0, 0x07, 0x3F);
                f.reg(0, 0x08, 0x00);
                take(quiet);
                f.reg(0, 0x08, 0x10);         // A follows the envelope
                take(64);
            }
        }
    }
    EXPECT_EQ(h, 0x678D27C3AB9CB8FFull);
}
