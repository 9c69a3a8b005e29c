// State hand-over to the interpreter kit and the kit's memory functions.
#include <gtest/gtest.h>

#include "cpu68k/cpu68k.h"
#include "engine/engine_internal.h"
#include "engine/tests/fake_machine.h"

namespace {

class EngineBridge : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_machine_reset();
        exec_init(nullptr, 0, 1);
    }
};

// Gives the data and address registers distinct values, so that a skipped or crossed copy shows.
// The supervisor pointer is 0x10F000 and the user pointer 0x100400 in both modes; s decides which
// one sits in A7. With s = 1 the SR composes to 0xA515: T, S, mask 5, then X, Z and C.
void fill_state(uint8_t s)
{
    for (int r = 0; r < 8; r++) {
        cpu_state.d[r] = 0x11110000u + r;
        cpu_state.a[r] = 0x22220000u + r;
    }
    cpu_state.a[7] = s ? 0x10F000 : 0x100400;
    cpu_state.other_sp = s ? 0x100400 : 0x10F000;
    cpu_state.pc = 0x00C00402;
    cpu_state.s = s;
    cpu_state.t = 1;
    cpu_state.irq_mask = 5;
    cpu_state.x = 1, cpu_state.n = 0, cpu_state.z = 1, cpu_state.v = 0, cpu_state.c = 1;
}

::testing::AssertionResult same_state(const cpu_state_record& b)
{
    // Cycle and instruction counts are not compared, just registers, flags and the stopped state.
    const cpu_state_record& a = cpu_state;
    for (int r = 0; r < 8; r++)
        if (a.d[r] != b.d[r] || a.a[r] != b.a[r])
            return ::testing::AssertionFailure() << "register " << r;
    if (a.other_sp != b.other_sp || a.pc != b.pc)
        return ::testing::AssertionFailure() << "other_sp or pc";
    if (a.x != b.x || a.n != b.n || a.z != b.z || a.v != b.v || a.c != b.c || a.s != b.s ||
        a.t != b.t || a.irq_mask != b.irq_mask || a.stopped != b.stopped)
        return ::testing::AssertionFailure() << "flags";
    return ::testing::AssertionSuccess();
}

TEST_F(EngineBridge, HandOverRoundTripsInBothModes)
{
    for (uint8_t s : {1, 0}) {
        fill_state(s);
        cpu_state.stopped = 1;
        cpu_state_record before = cpu_state;
        cpu_state_to_interp();
        EXPECT_EQ(interp_holds_state, 1);
        EXPECT_TRUE(interp_is_stopped());
        // The kit names the pointers by mode: the supervisor one is the ISP.
        EXPECT_EQ(c68_get_reg(C68_ISP), 0x10F000u);
        EXPECT_EQ(c68_get_reg(C68_USP), 0x100400u);
        EXPECT_EQ(c68_get_reg(C68_A0 + 7), before.a[7]);
        EXPECT_EQ(c68_get_reg(C68_SR), cpu_compose_sr());
        cpu_state_from_interp();
        EXPECT_EQ(interp_holds_state, 0);
        EXPECT_TRUE(same_state(before)) << "s=" << int(s);
    }
}

// Kit register writes must show in cpu_state before cpu_state_from_interp runs, which proves that
// both sides share one storage.
TEST_F(EngineBridge, KitRunsOnTheStateRegistersInPlace)
{
    fill_state(1);
    cpu_state_to_interp();
    c68_set_reg(C68_D0 + 3, 0xCAFEF00D);
    c68_set_reg(C68_USP, 0x100800);
    c68_set_reg(C68_PC, 0x000400);
    EXPECT_EQ(cpu_state.d[3], 0xCAFEF00Du);
    EXPECT_EQ(cpu_state.other_sp, 0x100800u);
    EXPECT_EQ(cpu_state.pc, 0x000400u);
    c68_set_reg(C68_SR, 0x0715);  // raw: the pointers stay
    EXPECT_EQ(cpu_state.s, 0);
    EXPECT_EQ(cpu_state.irq_mask, 7);
    // 0x0715 ends in binary 10101, so X, Z and C are set and the sum is 3.
    EXPECT_EQ(cpu_state.x + cpu_state.n + cpu_state.z + cpu_state.v + cpu_state.c, 3);
    interp_set_stopped();
    EXPECT_EQ(cpu_state.stopped, 1);
    cpu_state_from_interp();
    // S went from 1 to 0 above, yet A7 is still the supervisor pointer: unlike cpu_set_sr, the raw
    // write swaps nothing, and the hand-back must not either.
    EXPECT_EQ(cpu_state.a[7], 0x10F000u);
}

TEST_F(EngineBridge, StoppedStateFollowsTheKit)
{
    interp_set_stopped();
    EXPECT_EQ(interp_is_stopped(), 1);
    interp_clear_stopped();
    EXPECT_EQ(interp_is_stopped(), 0);
    cpu_state.stopped = 0;
    cpu_state_to_interp();
    EXPECT_EQ(interp_is_stopped(), 0);
    cpu_state_from_interp();
}

TEST_F(EngineBridge, PendingLevelIsHighestBit)
{
    // Indexed by the pending bits: 5 is binary 101, levels 1 and 3, so the answer is 3.
    const int expected[8] = {0, 1, 2, 2, 3, 3, 3, 3};
    for (int bits = 0; bits < 8; bits++)
        EXPECT_EQ(pending_level(uint8_t(bits)), expected[bits]) << bits;
}

TEST_F(EngineBridge, WordAccessesDropBitZeroAndWrap)
{
    put16(0x000100, 0xBEEF);
    put16(0x000000, 0x1357);
    EXPECT_EQ(interp_read16(0x000101), 0xBEEFu);
    EXPECT_EQ(interp_read8(0x000101), 0xEFu);
    // The top eight address bits are ignored, which leaves 0x000100.
    EXPECT_EQ(interp_fetch16(0xFF000100), 0xBEEFu);
    // The high word at 0xFFFFFE is unmapped; the low word wraps to 0.
    EXPECT_EQ(interp_read32(0xFFFFFE), 0xFFFF1357u);
    // Address 0 has a page, so the low half took the fast path and left no record.
    ASSERT_EQ(slow_accesses.size(), 1u);
    EXPECT_EQ(slow_accesses[0].address, 0xFFFFFEu);
}

TEST_F(EngineBridge, LongWriteGoesHighWordFirst)
{
    // 0x3C0000 has no page in the fake map, so both halves reach the slow path and their order can
    // be read back.
    interp_write32(0x3C0000, 0x12345678);
    interp_write8(0x3C0003, 0x1FF);
    ASSERT_EQ(slow_accesses.size(), 3u);
    EXPECT_EQ(slow_accesses[0].address, 0x3C0000u);
    EXPECT_EQ(slow_accesses[0].value, 0x1234u);
    EXPECT_EQ(slow_accesses[1].address, 0x3C0002u);
    EXPECT_EQ(slow_accesses[1].value, 0x5678u);
    EXPECT_EQ(slow_accesses[2].size, 1);
    EXPECT_EQ(slow_accesses[2].value, 0xFFu);
    interp_write32(0x100000, 0xCAFEF00D);
    EXPECT_EQ(get32(0x100000), 0xCAFEF00Du);
}

TEST_F(EngineBridge, DisassemblerReadsIgnoreReplay)
{
    put16(0x000200, 0x4E71);
    // Data reads are matched while a replay runs, but a disassembler read must still return
    // memory. The flag is put back by hand because fake_machine_reset does not touch it.
    replay_active = 1;
    uint32_t during = interp_read_dasm16(0x000200);
    replay_active = 0;
    EXPECT_EQ(during, interp_read_dasm16(0x000200));
    EXPECT_EQ(during, 0x4E71u);
}

}  // namespace
