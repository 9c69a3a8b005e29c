/*
 * Drives the video registers through lspc_read and lspc_write and checks VRAM addressing, the
 * timer, the animation counter, the status word and interrupt acknowledgement. Time is whatever a
 * test stores in cpu_state.cycle_count and frame_start_cycle; nothing runs by itself, so tests
 * call lspc_timer_fire and lspc_vblank by hand. The recording hooks show when the timer asked for
 * a shorter slice and when an acknowledgement was passed on. A deadline of INT64_MAX means the
 * timer is stopped.
 */
#include <gtest/gtest.h>

#include "machine/machine.h"
#include "video/tests/fakes.h"
#include "video/video_internal.h"

namespace {

class Lspc : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This clears cpu_state, so the far target must be set after it; the hooks must be in
        // place before registers are written.
        reset_fakes();
        cpu_state.target_cycle = INT64_MAX;
        lspc_reset();
        irq_pending = 0;
    }
};

TEST_F(Lspc, ResetClearsRegistersAndStopsTimer)
{
    vram[0x1234] = 7;
    lspc_write(0x3C0004, 9);
    // Sets the speed, all four control bits and the disable bit, so the zeros below are the
    // reset's work; the modulo returns to 1, not 0.
    lspc_write(0x3C0006, 0xFFF8);
    lspc_reset();
    EXPECT_EQ(vram[0x1234], 0);
    EXPECT_EQ(lspc_state.vram_address, 0);
    EXPECT_EQ(lspc_state.vram_modulo, 1);
    EXPECT_EQ(lspc_state.anim_speed, 0);
    EXPECT_EQ(lspc_state.anim_disable, 0);
    EXPECT_EQ(lspc_state.timer_control, 0);
    EXPECT_EQ(lspc_state.timer_reload, 0u);
    EXPECT_EQ(lspc_timer_deadline(), INT64_MAX);
}

// Every read offset at both ends of the mirrored range.
TEST_F(Lspc, ReadOffsetsAndMirrors)
{
    vram[0x0042] = 0xBEEF;
    lspc_state.vram_address = 0x0042;
    lspc_state.vram_modulo = 0x0033;
    lspc_state.anim_counter = 5;
    cpu_state.cycle_count = 12288;  // visible line 0
    // Line counter in bits 15-7, low three bits of the animation counter in bits 2-0: 0x8805 here.
    const uint16_t status = 0x110 << 7 | 5;
    const uint16_t expected[8] = {0xBEEF, 0xBEEF, 0x0033, status, 0xBEEF, 0xBEEF, 0x0033, status};
    // Only address bits 2-1 choose the register, so offsets 8-15 repeat 0-7 and an odd address
    // reads the same whole word.
    for (uint32_t base : {0x3C0000u, 0x3C1230u, 0x3DFFF0u}) {
        for (uint32_t off = 0; off < 16; off += 2) {
            EXPECT_EQ(lspc_read(base + off), expected[off / 2]) << std::hex << base + off;
            EXPECT_EQ(lspc_read(base + off + 1), expected[off / 2]) << std::hex << base + off + 1;
        }
    }
    EXPECT_EQ(lspc_state.vram_address, 0x0042) << "reads do not step the address";
}

TEST_F(Lspc, WriteOffsets)
{
    lspc_write(0x3DFFF0, 0x8123);  // address
    EXPECT_EQ(lspc_state.vram_address, 0x8123);
    lspc_write(0x3C0004, 0x0020);  // modulo
    EXPECT_EQ(lspc_state.vram_modulo, 0x0020);
    lspc_write(0x3C0002, 0xABCD);  // data
    EXPECT_EQ(vram[0x8123], 0xABCD);
    EXPECT_EQ(lspc_state.vram_address, 0x8143);

    lspc_write(0x3C0006, 0x05FF);  // mode: speed 5, control 0xF0, disable 1
    EXPECT_EQ(lspc_state.anim_speed, 5);
    EXPECT_EQ(lspc_state.timer_control, 0xF0);
    EXPECT_EQ(lspc_state.anim_disable, 1);
    lspc_write(0x3C0006, 0x0A17);
    EXPECT_EQ(lspc_state.anim_speed, 10);
    EXPECT_EQ(lspc_state.timer_control, 0x10);
    EXPECT_EQ(lspc_state.anim_disable, 0);

    lspc_write(0x3C0008, 0x1234);  // reload high
    lspc_write(0x3C000A, 0x5678);  // reload low
    EXPECT_EQ(lspc_state.timer_reload, 0x12345678u);

    // A byte write arrives doubled at the odd address: offset 0.
    lspc_write(0x3C0001, 0x1212);
    EXPECT_EQ(lspc_state.vram_address, 0x1212);

    lspc_state_record before = lspc_state;
    lspc_write(0x3C000E, 0xFFFF);
    lspc_write(0x3DFFFE, 0xFFFF);
    // Offset 0xE is ignored.
    EXPECT_EQ(lspc_state.vram_address, before.vram_address);
    EXPECT_EQ(lspc_state.vram_modulo, before.vram_modulo);
    EXPECT_EQ(lspc_state.anim_speed, before.anim_speed);
    EXPECT_EQ(lspc_state.timer_control, before.timer_control);
    EXPECT_EQ(lspc_state.timer_reload, before.timer_reload);
    EXPECT_EQ(lspc_state.timer_deadline, before.timer_deadline);
}

// first_word and second_word are the VRAM words that two data writes in a row land in; end_address
// is the register after both, which can differ from a word index because the upper region is
// mirrored.
struct step_case {
    uint16_t start, modulo;
    uint32_t first_word, second_word;
    uint16_t end_address;
};

TEST_F(Lspc, VramAddressStepping)
{
    const step_case cases[] = {
        {0x0000, 1, 0x0000, 0x0001, 0x0002},
        {0x0010, 0, 0x0010, 0x0010, 0x0010},       // modulo 0 keeps the word
        {0x0005, 0x7FFF, 0x0005, 0x0004, 0x0003},  // back by one in 15 bits
        {0x0005, 0xFFFF, 0x0005, 0x0004, 0x0003},
        {0x7FFF, 1, 0x7FFF, 0x0000, 0x0001},       // wraps in the lower region
        {0x87FF, 1, 0x87FF, 0x8000, 0x8801},       // upper region mirrors every 2,048
        {0xFFFF, 1, 0x87FF, 0x8000, 0x8001},       // bit 15 kept across the wrap
        {0x8100, 0x20, 0x8100, 0x8120, 0x8140},
    };
    // From 0x87FF the register steps to 0x8800, whose write lands in word 0x8000, and ends at
    // 0x8801. From 0xFFFF the low 15 bits wrap to 0 while bit 15 stays, giving 0x8000.
    for (const step_case& c : cases) {
        lspc_reset();
        lspc_write(0x3C0000, c.start);
        lspc_write(0x3C0004, c.modulo);
        lspc_write(0x3C0002, 0x1111);
        // Checked before the second write, which overwrites the same word when the modulo is 0.
        EXPECT_EQ(vram[c.first_word], 0x1111) << std::hex << c.start << " " << c.modulo;
        lspc_write(0x3C0002, 0x2222);
        EXPECT_EQ(vram[c.second_word], 0x2222) << std::hex << c.start << " " << c.modulo;
        EXPECT_EQ(lspc_state.vram_address, c.end_address) << std::hex << c.start << " " << c.modulo;
    }
}

TEST_F(Lspc, TimerLoadPeriods)
{
    // The period is 2 * (reload + 1) cycles; 0xFFFFFFFE gives 8589934590, which needs 64-bit
    // arithmetic.
    struct {
        uint32_t reload;
        int64_t period;
    } cases[] = {{0, 2}, {1, 4}, {0xFFFF, 0x20000}, {0xFFFFFFFEu, 8589934590LL}};
    cpu_state.cycle_count = 1000;
    lspc_write(0x3C0006, 0x0020);
    for (auto c : cases) {
        shorten_calls.clear();
        lspc_write(0x3C0008, uint16_t(c.reload >> 16));
        EXPECT_TRUE(shorten_calls.empty()) << "the high word never loads";
        lspc_write(0x3C000A, uint16_t(c.reload));
        EXPECT_EQ(lspc_timer_deadline(), 1000 + c.period) << c.reload;
        ASSERT_EQ(shorten_calls.size(), 1u);
        EXPECT_EQ(shorten_calls[0], 1000 + c.period);
    }
    // Reload 0xFFFFFFFF stops the timer without shortening the slice.
    shorten_calls.clear();
    lspc_write(0x3C0008, 0xFFFF);
    lspc_write(0x3C000A, 0xFFFF);
    EXPECT_EQ(lspc_timer_deadline(), INT64_MAX);
    EXPECT_TRUE(shorten_calls.empty());
}

TEST_F(Lspc, LowWordWithoutLoadBitOnlyStores)
{
    cpu_state.cycle_count = 500;
    lspc_write(0x3C0006, 0x00D0);  // everything but load-on-write
    lspc_write(0x3C000A, 0x0010);
    EXPECT_EQ(lspc_state.timer_reload, 0x10u);
    EXPECT_EQ(lspc_timer_deadline(), INT64_MAX);
    EXPECT_TRUE(shorten_calls.empty());
}

TEST_F(Lspc, RepeatingTimerDoesNotDrift)
{
    lspc_write(0x3C0006, 0x00B0);  // irq, load on write, repeat
    lspc_write(0x3C0008, 0);
    lspc_write(0x3C000A, 99);      // period 200
    EXPECT_EQ(lspc_timer_deadline(), 200);
    cpu_state.cycle_count = 230;   // fired late
    // The next deadline counts from the old one, 200 + 200, not from cycle 230, so lateness does
    // not accumulate.
    lspc_timer_fire();
    EXPECT_EQ(irq_pending, 2);
    EXPECT_EQ(lspc_timer_deadline(), 400);
    EXPECT_EQ(shorten_calls.back(), 400);
    cpu_state.cycle_count = 401;
    lspc_timer_fire();
    EXPECT_EQ(lspc_timer_deadline(), 600);
}

TEST_F(Lspc, FireWithoutRepeatOrEnable)
{
    lspc_write(0x3C0006, 0x0020);  // load on write only
    lspc_write(0x3C000A, 9);
    cpu_state.cycle_count = lspc_timer_deadline();
    shorten_calls.clear();
    lspc_timer_fire();
    EXPECT_EQ(irq_pending, 0) << "the interrupt is dropped without enable";
    EXPECT_EQ(lspc_timer_deadline(), INT64_MAX);
    EXPECT_TRUE(shorten_calls.empty());

    // Repeat with reload 0xFFFFFFFF disarms.
    lspc_write(0x3C0006, 0x0090);
    // Set directly, since an all-ones reload would not arm the timer through a register write.
    lspc_state.timer_deadline = 100;
    lspc_state.timer_reload = 0xFFFFFFFFu;
    lspc_timer_fire();
    EXPECT_EQ(irq_pending, 2);
    EXPECT_EQ(lspc_timer_deadline(), INT64_MAX);
}

TEST_F(Lspc, RepeatFromStoppedDeadlineStaysStopped)
{
    // Firing a stopped timer with repeat set must not overflow past INT64_MAX.
    lspc_write(0x3C0006, 0x0090);  // irq, repeat
    lspc_write(0x3C0008, 0xFFFF);
    lspc_write(0x3C000A, 0xFFFE);  // the longest period
    // The mode lacks 0x20, so the write stored the reload without arming.
    ASSERT_EQ(lspc_timer_deadline(), INT64_MAX);
    lspc_timer_fire();
    EXPECT_EQ(irq_pending, 2);
    EXPECT_EQ(lspc_timer_deadline(), INT64_MAX);
    EXPECT_TRUE(shorten_calls.empty());

    // The last deadline that still fits takes its repeat.
    lspc_state.timer_deadline = INT64_MAX - 8589934591;
    // Adding the period 8589934590 gives INT64_MAX - 1, one short of the value that means stopped.
    lspc_timer_fire();
    EXPECT_EQ(lspc_timer_deadline(), INT64_MAX - 1);
    EXPECT_EQ(shorten_calls.size(), 1u);
}

TEST_F(Lspc, ChangingControlAloneKeepsDeadline)
{
    lspc_write(0x3C0006, 0x0020);
    lspc_write(0x3C000A, 9);
    int64_t deadline = lspc_timer_deadline();
    // Clearing the load bit must not disarm a timer that is already running; its deadline stays at
    // 20.
    lspc_write(0x3C0006, 0x0000);
    EXPECT_EQ(lspc_timer_deadline(), deadline);
}

TEST_F(Lspc, VblankAnimationCounter)
{
    struct {
        uint16_t mode;
        int vblanks;
        int counter;
    } cases[] = {
        {0x0000, 10, 10},  // speed 0: every vblank
        {0x0500, 12, 2},   // speed 5: every sixth, first at once
        {0x0500, 13, 3},
        {0x0008, 10, 0},   // disabled: holds still
        {0x0000, 300, 300 & 0xFF},
    };
    // With speed 5 the counter steps on vblanks 1, 7 and 13, hence 2 after twelve and 3 after
    // thirteen. It wraps at 8 bits, so 300 steps leave 44.
    for (auto c : cases) {
        lspc_reset();
        irq_pending = 0;
        lspc_write(0x3C0006, c.mode);
        for (int i = 0; i < c.vblanks; i++)
            lspc_vblank();
        EXPECT_EQ(lspc_state.anim_counter, c.counter) << std::hex << c.mode << " " << std::dec << c.vblanks;
        EXPECT_EQ(irq_pending, 1);
    }
    // A disable holds the countdown too.
    lspc_reset();
    lspc_write(0x3C0006, 0x0300);
    lspc_vblank();  // counter 1, countdown 3
    lspc_write(0x3C0006, 0x0308);
    // Had the disable bit stopped only the counter, the countdown would be 2 after this.
    lspc_vblank();
    EXPECT_EQ(lspc_state.anim_countdown, 3);
    EXPECT_EQ(lspc_state.anim_counter, 1);
}

TEST_F(Lspc, VblankLoadsTimer)
{
    lspc_write(0x3C0006, 0x0040);
    lspc_write(0x3C000A, 49);
    EXPECT_EQ(lspc_timer_deadline(), INT64_MAX) << "no load on write without 0x20";
    cpu_state.cycle_count = 184894;
    // Control bit 0x40 loads the timer at vblank, counting from the current cycle: 2 * (49 + 1) =
    // 100 cycles on.
    lspc_vblank();
    EXPECT_EQ(lspc_timer_deadline(), 184894 + 100);
    EXPECT_EQ(shorten_calls.back(), 184894 + 100);
}

TEST_F(Lspc, StatusWordLineCounter)
{
    struct {
        int64_t cycle;
        uint16_t counter;
    } cases[] = {
        {0, 0x100},                  // line -16
        {12288, 0x110},              // line 0
        {12288 + 767, 0x110},
        {184320, 0x1F0},             // line 224
        {184894, 0x1F0},             // vblank
        {196608 - 1, 0x1FF},         // line 239
        {196608, 0xF8},              // line 240
        {201984, 0xFF},              // line 247
    };
    lspc_state.anim_counter = 0x0B;
    // A start other than 0 shows that the line comes from the difference; 202752 is 264 lines of
    // 768 cycles.
    frame_start_cycle = 202752 * 3;
    for (auto c : cases) {
        cpu_state.cycle_count = frame_start_cycle + c.cycle;
        EXPECT_EQ(lspc_read(0x3C0006), uint16_t(c.counter << 7 | 3)) << c.cycle;
    }
    // After the frame start has advanced, the rest of line 247 reads L = 0,
    // except its very first cycle.
    frame_start_cycle = 202752 * 4;
    cpu_state.cycle_count = frame_start_cycle - 768;
    EXPECT_EQ(lspc_read(0x3C000E), uint16_t(0xFF << 7 | 3));
    // This agrees with C++ division rounding toward zero: -767 / 768 is 0, read as line -16, while
    // -768 / 768 is -1.
    cpu_state.cycle_count = frame_start_cycle - 767;
    EXPECT_EQ(lspc_read(0x3C000E), uint16_t(0x100 << 7 | 3));
    cpu_state.cycle_count = frame_start_cycle - 1;
    EXPECT_EQ(lspc_read(0x3C000E), uint16_t(0x100 << 7 | 3));
}

TEST_F(Lspc, InterruptAcknowledge)
{
    // The value's bits mirror the pending bits: writing 1 clears pending 4, 2 clears 2, and 4
    // clears 1. Higher bits are ignored, so 0xFFF8 leaves 7.
    struct {
        uint8_t before;
        uint16_t value;
        uint8_t after;
    } cases[] = {
        {7, 1, 3}, {7, 2, 5}, {7, 4, 6}, {7, 7, 0}, {7, 0xFFF8, 7},
        {0, 7, 0},  // nothing pending: no change, still passed on
        {5, 2, 5},
    };
    int calls = 0;
    for (auto c : cases) {
        irq_pending = c.before;
        lspc_write(0x3DFFFC, c.value);
        EXPECT_EQ(irq_pending, c.after) << int(c.before) << " " << c.value;
        // The hook is called even for writes that clear nothing, so the count rises by one per
        // case.
        EXPECT_EQ(update_irq_calls, ++calls);
    }
}

}  // namespace
