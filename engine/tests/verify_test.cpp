// --verify: native blocks replayed in the interpreter, accesses matched,
// results compared; the native results always stand.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/engine_internal.h"
#include "engine/tests/fake_machine.h"

namespace {

// Runs a hand-written native routine under verification and checks what the replay makes of it.
// SetUp registers move_block for block_pc and stores the matching 68000 code there; run_block then
// executes the block, which verify_block logs, replays in the interpreter and compares, and
// returns any report. The globals d0_result, extra_read, set_trace and extra_cycles make the
// routine depart from that code, and SetUp puts them back.
constexpr uint32_t block_pc = 0x004000, exit_pc = 0x003000;
uint32_t d0_result = 5;
int extra_read, set_trace;
int64_t extra_cycles;

// What MOVEQ #5,D0; MOVE.W D0,(A0); JMP $3000 does, as a translation would.
void move_block()
{
    // verify_block replays as many instructions as the routine adds here, so this must equal the
    // number of instructions in the code.
    cpu_state.instruction_count += 3;
    cpu_state.cycle_count += 4 + 8 + 12;
    cpu_state.d[0] = d0_result;
    // MOVE clears V and C, and 5 or 6 is neither negative nor zero; X stays as it was. A flag left
    // wrong would be reported as an SR difference.
    cpu_state.n = cpu_state.z = cpu_state.v = cpu_state.c = 0;
    bus_write16(cpu_state.a[0], cpu_state.d[0]);
    if (extra_read)
        bus_read16(0x100020);  // an access the instructions do not make
    cpu_state.t = uint8_t(set_trace);
    cpu_state.cycle_count += extra_cycles;
    cpu_state.pc = exit_pc;
}

const entry_point entries[] = {{block_pc, move_block}};

class EngineVerify : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_machine_reset();
        exec_init(entries, 1, 0);
        exec_set_verify(1);
        blocks_verified = mismatch_count = 0;
        // MOVEQ and MOVE.W take one word each; JMP takes three, its opcode and the 32-bit target
        // 0x00003000.
        put_code(block_pc, {0x7005, 0x3080, 0x4EF9, 0x0000, uint16_t(exit_pc)});
        cpu_state.s = 1;
        cpu_state.irq_mask = 7;
        cpu_state.a[7] = 0x10F000;
        cpu_state.a[0] = 0x100010;
        cpu_state.pc = block_pc;
        d0_result = 5;
        extra_read = set_trace = 0;
        extra_cycles = 0;
    }
    std::string run_block()
    {
        ::testing::internal::CaptureStderr();
        // A target one cycle ahead is passed by the first block's 24 cycles, so just one block
        // runs.
        cpu_execute(cpu_state.cycle_count + 1);
        return ::testing::internal::GetCapturedStderr();
    }
};

TEST_F(EngineVerify, MatchingBlockPassesAndKeepsNativeResults)
{
    std::string out = run_block();
    EXPECT_EQ(out, "");
    EXPECT_EQ(blocks_verified, 1u);
    EXPECT_EQ(mismatch_count, 0u);
    EXPECT_EQ(cpu_state.d[0], 5u);
    EXPECT_EQ(cpu_state.pc, exit_pc);
    // 24 and not 48: the replay's cycles are dropped when verify_block restores the native end
    // time.
    EXPECT_EQ(cpu_state.cycle_count, 24);
    EXPECT_EQ(get16(0x100010), 5);
    EXPECT_EQ(native_blocks, 1u);
    EXPECT_EQ(native_instructions, 3u);
    EXPECT_EQ(interp_holds_state, 0);
    EXPECT_EQ(replay_active, 0);
}

TEST_F(EngineVerify, WordAtAnOddAddressMatchesTheEvenOneBelow)
{
    cpu_state.a[0] = 0x100011;  // both sides write the word at 0x100010
    EXPECT_EQ(run_block(), "");
    EXPECT_EQ(mismatch_count, 0u);
    EXPECT_EQ(get16(0x100010), 5);
}

TEST_F(EngineVerify, RegisterAndBusDifferencesAreReported)
{
    d0_result = 6;  // the "translation" computes the wrong value, and writes it
    std::string out = run_block();
    EXPECT_EQ(mismatch_count, 1u);
    EXPECT_EQ(cpu_state.d[0], 6u);  // the native result stands
    EXPECT_EQ(get16(0x100010), 6);
    EXPECT_NE(out.find("[verify] MISMATCH in block entered at $004000 (3 instructions)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  bus: interpreter write16 $100010=5 where native did write16 $100010=6\n"),
              std::string::npos) << out;
    char access_line[96];
    snprintf(access_line, sizeof access_line, "    native %-24s interp %s\n", "W16 $100010=6", "W16 $100010=5");
    EXPECT_NE(out.find(access_line), std::string::npos) << out;
    EXPECT_NE(out.find("  D0 native 00000006 interp 00000005\n"), std::string::npos) << out;
    EXPECT_NE(out.find("    004000  "), std::string::npos) << out;
    // The interpreter runs on after its write fails to match, so both sides end at exit_pc and no
    // PC line appears.
    EXPECT_EQ(out.find("  PC native"), std::string::npos) << out;
}

TEST_F(EngineVerify, OnlyTraceOrCyclesDifferingIsNoMismatch)
{
    // regs_differ leaves out T and the counters, so neither change can cause a report.
    set_trace = 1;
    extra_cycles = 100;
    EXPECT_EQ(run_block(), "");
    EXPECT_EQ(mismatch_count, 0u);
    EXPECT_EQ(cpu_state.t, 1);               // the native result stands
    EXPECT_EQ(cpu_state.cycle_count, 124);
}

TEST_F(EngineVerify, FewerInterpreterAccessesAreCountedInTheReport)
{
    // The only interpreter access, the write, matches; the log position then stands at 1 of 2,
    // which is noticed only after the replay ends.
    extra_read = 1;
    std::string out = run_block();
    EXPECT_EQ(mismatch_count, 1u);
    EXPECT_NE(out.find("  bus: interpreter made 1 accesses, native 2\n"), std::string::npos) << out;
    char access_line[96];
    snprintf(access_line, sizeof access_line, "    native %-24s interp %s\n", "R16 $100020=0", "");
    EXPECT_NE(out.find(access_line), std::string::npos) << out;
}

TEST_F(EngineVerify, OnlyFirstTwentyMismatchesPrint)
{
    d0_result = 6;
    std::string out;
    for (int i = 0; i < 21; i++) {
        // Each run leaves pc at exit_pc, so the block has to be entered anew.
        cpu_state.pc = block_pc;
        cpu_state.d[0] = 0;
        out = run_block();
    }
    EXPECT_EQ(mismatch_count, 21u);
    // out holds just the last run: the 21st mismatch is counted but exceeds reports_max, 20, and
    // prints nothing.
    EXPECT_EQ(out, "");
}

}  // namespace
