// Status-register writes, exception entry, reset, slice shortening.
#include <gtest/gtest.h>

#include "engine/engine_internal.h"
#include "engine/tests/fake_machine.h"

namespace {

// Each test sets fields of the shared cpu_state, calls one processor service directly, with no
// code run, and compares the fields, the test memory or slow_accesses. SetUp resets the machine,
// so tests do not inherit state. The tests treat a[7] as the stack pointer in use, other_sp as the
// one set aside, and s as the mode that decides between them.
class EngineServices : public ::testing::Test {
protected:
    void SetUp() override { fake_machine_reset(); }
};

TEST_F(EngineServices, SetSrSwapsStackPointersOnlyWhenSChanges)
{
    struct Case {
        uint8_t s_before;
        uint16_t sr;
        uint32_t a7_after, other_after;
        uint8_t s_after, mask_after;
    } cases[] = {
        {1, 0x0700, 0x00FE00, 0x10F300, 0, 7},  // supervisor -> user: swap
        {1, 0x2000, 0x10F300, 0x00FE00, 1, 0},  // same S: nothing moves
        {0, 0x2700, 0x00FE00, 0x10F300, 1, 7},  // user -> supervisor: swap
    };
    // irq_mask carries over between cases, so 0x2000 must really take it from the 7 left by the
    // first case to 0.
    for (const Case& c : cases) {
        cpu_state.s = c.s_before;
        cpu_state.a[7] = 0x10F300;
        cpu_state.other_sp = 0x00FE00;
        cpu_set_sr(c.sr);
        EXPECT_EQ(cpu_state.a[7], c.a7_after) << std::hex << c.sr;
        EXPECT_EQ(cpu_state.other_sp, c.other_after) << std::hex << c.sr;
        EXPECT_EQ(cpu_state.s, c.s_after);
        EXPECT_EQ(cpu_state.irq_mask, c.mask_after);
    }
}

TEST_F(EngineServices, SetSrDropsUnusedBits)
{
    cpu_state.stopped = 1;
    int64_t cycles = cpu_state.cycle_count = 1234;
    cpu_set_sr(0xFFFF);
    // What survives of 0xFFFF is T (0x8000), S (0x2000), the mask (0x0700) and XNZVC (0x001F),
    // which add up to 0xA71F.
    EXPECT_EQ(cpu_compose_sr(), 0xA71F);
    EXPECT_EQ(cpu_state.stopped, 1);
    EXPECT_EQ(cpu_state.cycle_count, cycles);
    cpu_set_sr(0x0000);
    EXPECT_EQ(cpu_compose_sr(), 0x0000);
}

TEST_F(EngineServices, ExceptionInUserModePushesOnSupervisorStack)
{
    put32(5 * 4, 0x00004560);
    cpu_state.s = 0;
    cpu_state.irq_mask = 3;
    cpu_state.t = 1;
    cpu_state.z = 1;
    cpu_state.a[7] = 0x100400;
    cpu_state.other_sp = 0x10F000;
    cpu_state.cycle_count = 100;
    cpu_state.instruction_count = 7;
    cpu_exception(5, 0x00ABCDEF);
    // The frame takes six bytes, 0x10F000 - 6 = 0x10EFFA: the SR word lies lowest and the PC long
    // above it at 0x10EFFC.
    EXPECT_EQ(cpu_state.a[7], 0x10EFFAu);
    EXPECT_EQ(cpu_state.other_sp, 0x100400u);
    EXPECT_EQ(get32(0x10EFFC), 0x00ABCDEFu);
    EXPECT_EQ(get16(0x10EFFA), 0x8304);  // old SR: T, mask 3, Z, S = 0
    EXPECT_EQ(cpu_compose_sr(), 0x2304); // S set, T cleared, mask kept
    EXPECT_EQ(cpu_state.pc, 0x4560u);
    // Exception entry costs 34 cycles, 100 to 134, but does not count as an instruction.
    EXPECT_EQ(cpu_state.cycle_count, 134);
    EXPECT_EQ(cpu_state.instruction_count, 7u);
}

TEST_F(EngineServices, ExceptionFrameAndVectorGoThroughSlowPathsInOrder)
{
    // Stack in unmapped space: the three writes, then the two vector reads.
    page_table[BUS_READ_PAGES + 0] = nullptr;
    cpu_state.s = 1;
    cpu_state.a[7] = 0x800010;
    cpu_exception(4, 0x00123456);
    ASSERT_EQ(slow_accesses.size(), 5u);
    // The PC is pushed as two words, high half first, and the SR word below them last. Checking by
    // index pins this order, which a device at these addresses would see.
    EXPECT_EQ(slow_accesses[0].address, 0x80000Cu);
    EXPECT_EQ(slow_accesses[0].value, 0x0012u);
    EXPECT_EQ(slow_accesses[1].address, 0x80000Eu);
    EXPECT_EQ(slow_accesses[1].value, 0x3456u);
    EXPECT_EQ(slow_accesses[2].address, 0x80000Au);
    EXPECT_EQ(slow_accesses[3].address, 0x000010u);
    EXPECT_EQ(slow_accesses[3].is_write, 0);
    EXPECT_EQ(slow_accesses[4].address, 0x000012u);
    EXPECT_EQ(cpu_state.pc, 0xFFFFFFFFu);  // unmapped vector reads all ones
}

TEST_F(EngineServices, ResetLoadsVectorsAndKeepsCounters)
{
    put32(0, 0x0010F300);
    put32(4, 0x00C00402);
    // The three counters must outlive the reset, while the registers get leftovers that it must
    // clear.
    cpu_state.cycle_count = 5000;
    cpu_state.instruction_count = 42;
    cpu_state.target_cycle = 6000;
    cpu_state.d[3] = 9;
    cpu_state.a[2] = 9;
    cpu_state.other_sp = 9;
    cpu_state.s = 0;
    cpu_state.t = cpu_state.x = cpu_state.c = 1;
    cpu_state.stopped = 1;
    cpu_reset();
    EXPECT_EQ(cpu_compose_sr(), 0x2700);
    EXPECT_EQ(cpu_state.a[7], 0x10F300u);
    EXPECT_EQ(cpu_state.pc, 0xC00402u);
    EXPECT_EQ(cpu_state.d[3], 0u);
    EXPECT_EQ(cpu_state.a[2], 0u);
    EXPECT_EQ(cpu_state.other_sp, 0u);
    EXPECT_EQ(cpu_state.stopped, 0);
    EXPECT_EQ(cpu_state.cycle_count, 5000);
    EXPECT_EQ(cpu_state.instruction_count, 42u);
    EXPECT_EQ(cpu_state.target_cycle, 6000);
}

TEST_F(EngineServices, ShortenSliceOnlyLowers)
{
    cpu_state.target_cycle = 1000;
    cpu_shorten_slice(1000);
    EXPECT_EQ(cpu_state.target_cycle, 1000);
    cpu_shorten_slice(5000);
    EXPECT_EQ(cpu_state.target_cycle, 1000);
    // A negative target is still an earlier one, so the comparison has to be signed.
    cpu_shorten_slice(-5);
    EXPECT_EQ(cpu_state.target_cycle, -5);
}

TEST_F(EngineServices, SetVerifyStoresFlag)
{
    exec_set_verify(1);
    EXPECT_EQ(verify_enabled, 1);
    exec_set_verify(0);
    EXPECT_EQ(verify_enabled, 0);
}

TEST_F(EngineServices, BadEntryAbortsWithPc)
{
    // EXPECT_DEATH runs the call in a child process, so the abort does not end the test program.
    // The text is a regular expression, hence the escaped dollar sign.
    EXPECT_DEATH(bad_entry_fatal(0x0C2331),
                 "fatal: recompiled routine entered at \\$0C2331, which it does not contain");
}

}  // namespace
