// Slice execution: interrupts, the stopped state, native blocks, the stepping
// fallback with its uncovered-entry rules, the bank rule, interpreter-only
// slices and a device shortening the slice.
#include <gtest/gtest.h>

#include <vector>

#include "engine/engine_internal.h"
#include "engine/tests/fake_machine.h"
#include "machine/machine.h"

namespace {

constexpr uint16_t NOP = 0x4E71, JMP_ABS_L = 0x4EF9, STOP = 0x4E72;
// The displacement counts from the word after the opcode, so bra_s(-2) is 0x60FE, a branch to
// itself. A displacement of 0 would make the processor take the next word as a 16-bit
// displacement.
constexpr uint16_t bra_s(int displacement) { return uint16_t(0x6000 | (displacement & 0xFF)); }

// All three lie in the writable low memory and below 0x10000, so the high address word of a JMP to
// them is 0.
constexpr uint32_t handler_pc = 0x001000, native_pc = 0x003000, code_pc = 0x002000;

int handler_calls, native_calls, window_calls;

// A handler block: two instructions, 10 cycles, then on to native_pc.
void handler_routine()
{
    handler_calls++;
    cpu_state.instruction_count += 2;
    cpu_state.cycle_count += 10;
    cpu_state.pc = native_pc;
}

// A loop block: three instructions, 20 cycles, back to its own entry.
void native_routine_at_3000()
{
    // Blocks add their own instructions and cycles and set the next PC; the totals the tests
    // expect are built from these figures.
    native_calls++;
    cpu_state.instruction_count += 3;
    cpu_state.cycle_count += 20;
    cpu_state.pc = native_pc;
}

void window_routine()
{
    window_calls++;
    cpu_state.instruction_count += 1;
    cpu_state.cycle_count += 4;
    cpu_state.pc = native_pc;
}

// The two 0x2xxxxx entries lie in the bank window, and 0xC00400 lies in the system ROM, where its
// mirrors can be tested.
const entry_point entries[] = {
    {handler_pc, handler_routine},
    {native_pc, native_routine_at_3000},
    {0x200000, window_routine},
    {0x2E0000, window_routine},
    {0xC00400, window_routine},
    {0x400000, window_routine},  // outside every range: ignored
};

// Starts in supervisor mode at cycle 1000 with mask 0, so that a pending level of 1 or more is
// taken at once. The literal cycle counts in the tests build on that 1000.
class EngineDispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_machine_reset();
        exec_init(entries, sizeof entries / sizeof entries[0], 0);
        handler_calls = native_calls = window_calls = 0;
        // Autovectors for levels 1 to 3 are vectors 25 to 27, four bytes each: 25 * 4 = 0x64.
        put32(0x64, handler_pc);
        put32(0x68, handler_pc);
        put32(0x6C, handler_pc);
        cpu_state.s = 1;
        cpu_state.a[7] = 0x10F000;
        cpu_state.other_sp = 0x100800;
        cpu_state.cycle_count = 1000;
    }
    std::vector<uint32_t> misses() const { return std::vector<uint32_t>(miss_list, miss_list + miss_count); }
};

TEST_F(EngineDispatch, TargetNotAheadDoesNothing)
{
    irq_pending = 4;
    cpu_state.pc = native_pc;
    cpu_execute(1000);
    EXPECT_EQ(cpu_state.target_cycle, 1000);
    EXPECT_EQ(cpu_state.cycle_count, 1000);
    // The mask would be 3 had the pending interrupt been taken.
    EXPECT_EQ(cpu_state.irq_mask, 0);
    EXPECT_EQ(native_calls, 0);
}

TEST_F(EngineDispatch, HighestPendingLevelTakenWithFrame)
{
    irq_pending = 5;  // levels 1 and 3
    cpu_state.irq_mask = 2;
    cpu_state.t = 1;
    cpu_state.z = cpu_state.c = 1;
    cpu_state.pc = 0x00012346;
    put32(0x6C, handler_pc);
    // Level 1 gets a useless vector, so that choosing it over level 3 cannot pass unnoticed.
    put32(0x64, 0x00BADBAD);
    cpu_execute(1001);  // the 44 cycles pass the target; the handler still runs once
    // The frame takes six bytes below 0x10F000: SR at 0x10EFFA, then the PC high word and low
    // word.
    EXPECT_EQ(get16(0x10EFFC), 0x0001);
    EXPECT_EQ(get16(0x10EFFE), 0x2346);
    // 0xA205 is T (0x8000), S (0x2000), mask 2 (0x0200), Z (4) and C (1), as they stood before the
    // entry cleared T and raised the mask.
    EXPECT_EQ(get16(0x10EFFA), 0xA205);  // old SR
    EXPECT_EQ(cpu_state.a[7], 0x10EFFAu);
    EXPECT_EQ(cpu_compose_sr(), 0x2305);  // S, mask 3, T cleared, flags kept
    // Taking an interrupt leaves its pending bit set; the raised mask is what keeps it from being
    // taken again.
    EXPECT_EQ(irq_pending, 5);
    EXPECT_EQ(handler_calls, 1);
    EXPECT_EQ(cpu_state.cycle_count, 1000 + 44 + 10);
    EXPECT_EQ(cpu_state.instruction_count, 2u);
    EXPECT_EQ(native_blocks, 1u);
    EXPECT_EQ(native_instructions, 2u);
}

TEST_F(EngineDispatch, LevelMustExceedMask)
{
    // Equal to the mask, highest level 3 against mask 7, and below the mask. Pending holds bits,
    // so 2 means level 2 and 7 means levels 1 to 3.
    struct Case {
        uint8_t pending, mask;
    } cases[] = {{1, 1}, {7, 7}, {2, 3}};
    for (const Case& c : cases) {
        irq_pending = c.pending;
        cpu_state.irq_mask = c.mask;
        cpu_state.pc = native_pc;
        native_calls = 0;
        // One cycle of budget runs exactly one block, since the target is checked between blocks.
        cpu_execute(cpu_state.cycle_count + 1);
        EXPECT_EQ(handler_calls, 0);
        EXPECT_EQ(native_calls, 1);
        EXPECT_EQ(cpu_state.a[7], 0x10F000u);
    }
}

TEST_F(EngineDispatch, InterruptInUserModeSwitchesToSupervisorStack)
{
    cpu_state.s = 0;
    cpu_state.a[7] = 0x100400;
    cpu_state.other_sp = 0x10F000;
    irq_pending = 1;
    cpu_state.pc = native_pc;
    cpu_execute(cpu_state.cycle_count + 1);
    EXPECT_EQ(cpu_state.s, 1);
    // The frame goes on the supervisor stack, and the user pointer is kept in other_sp unchanged.
    EXPECT_EQ(cpu_state.a[7], 0x10EFFAu);
    EXPECT_EQ(cpu_state.other_sp, 0x100400u);
    EXPECT_EQ(get32(0x10EFFC), native_pc);
    // The saved SR has S clear, which is what lets a later return go back to user mode.
    EXPECT_EQ(get16(0x10EFFA), 0x0000);
}

TEST_F(EngineDispatch, StoppedEndsSliceUnlessInterruptPending)
{
    cpu_state.stopped = 1;
    cpu_state.pc = native_pc;
    cpu_execute(5000);
    // With nothing to wake it, a stopped processor uses up the slice without running code.
    EXPECT_EQ(cpu_state.cycle_count, 5000);
    EXPECT_EQ(cpu_state.stopped, 1);
    EXPECT_EQ(native_calls, 0);

    irq_pending = 2;
    cpu_execute(5001);
    EXPECT_EQ(cpu_state.stopped, 0);
    EXPECT_EQ(handler_calls, 1);
    EXPECT_EQ(get32(0x10EFFC), native_pc);
}

TEST_F(EngineDispatch, NativeBlocksRunUntilTarget)
{
    cpu_state.pc = native_pc;
    cpu_execute(1050);
    // The blocks end at 1020, 1040 and 1060. A block is never cut short, so the slice overshoots
    // its target of 1050.
    EXPECT_EQ(native_calls, 3);
    EXPECT_EQ(cpu_state.cycle_count, 1060);
    EXPECT_EQ(native_blocks, 3u);
    EXPECT_EQ(native_instructions, 9u);
    EXPECT_EQ(interpreted_instructions, 0u);
    EXPECT_EQ(miss_count, 0u);
}

TEST_F(EngineDispatch, LookupRules)
{
    EXPECT_EQ(routine_for(native_pc), native_routine_at_3000);
    EXPECT_EQ(routine_for(native_pc + 1), native_routine_at_3000);  // odd: the even slot
    EXPECT_EQ(routine_for(0xFF000000 | native_pc), native_routine_at_3000);
    EXPECT_EQ(routine_for(0xC20400), window_routine);  // system ROM mirror
    // The table passed to exec_init has this address, but it is outside the ranges the lookup
    // covers.
    EXPECT_EQ(routine_for(0x400000), nullptr);
    EXPECT_EQ(routine_for(0x100000), nullptr);
    // The bank rule applies to the window alone: 0x2E0000 is inside it, while 0x300000 is just
    // past its end.
    bank_offset = 0x100000;
    EXPECT_FALSE(bank_allows(0x200000));
    EXPECT_FALSE(bank_allows(0x2E0000));
    EXPECT_TRUE(bank_allows(0x300000));
    EXPECT_TRUE(bank_allows(native_pc));
    bank_offset = 0;
    EXPECT_TRUE(bank_allows(0x2E0000));
}

TEST_F(EngineDispatch, NoteMissListsEachSlotOnce)
{
    note_miss(0xC00000);
    note_miss(0xC20000);  // same slot and bit as 0xC00000
    note_miss(0x100000);  // work RAM: never listed
    note_miss(0x002001);
    note_miss(0x002000);
    // The odd address was noted first but is listed as its even slot, and the later 0x002000 adds
    // nothing.
    EXPECT_EQ(misses(), (std::vector<uint32_t>{0xC00000, 0x002000}));
}

TEST_F(EngineDispatch, MissListFullMarksButDoesNotList)
{
    // Runs one past the capacity. The addresses end at 0x20000, well below work RAM, so none is
    // refused for its region.
    for (uint32_t i = 0; i <= miss_list_capacity; i++)
        note_miss(i * 2);
    EXPECT_EQ(miss_count, miss_list_capacity);
    EXPECT_EQ(miss_list[miss_list_capacity - 1], (miss_list_capacity - 1) * 2);
}

// ---- with the interpreter kit executing ----

TEST_F(EngineDispatch, SteppingReturnsToNativeCode)
{
    // Two NOPs and the JMP take 4 + 4 + 12 = 20 cycles, which leaves 10 of the 30 for a native
    // block.
    put_code(code_pc, {NOP, NOP, JMP_ABS_L, 0x0000, uint16_t(native_pc)});
    cpu_state.pc = code_pc;
    cpu_execute(cpu_state.cycle_count + 30);
    EXPECT_EQ(interpreted_instructions, 3u);
    EXPECT_GE(native_calls, 1);
    EXPECT_EQ(misses(), (std::vector<uint32_t>{code_pc}));
    EXPECT_GE(cpu_state.cycle_count, cpu_state.target_cycle);
}

// Fixes which jumps start a new listed entry. From 0x2000, bra_s(8) lands 10 bytes on and is not
// listed, while bra_s(10) lands 12 bytes on and is. In the backward case the branch at 0x2010
// returns to 0x2012 - 16 = 0x2002, which is listed although it is near the start.
TEST_F(EngineDispatch, SteppingNotesJumpTargetsByDistance)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> code;
        std::vector<uint32_t> noted;
    } cases[] = {
        {"forward 10", {bra_s(8), 0, 0, 0, 0, JMP_ABS_L, 0, uint16_t(native_pc)}, {code_pc}},
        {"forward 12", {bra_s(10), 0, 0, 0, 0, 0, JMP_ABS_L, 0, uint16_t(native_pc)}, {code_pc, code_pc + 12}},
        {"backward",
         {bra_s(14), JMP_ABS_L, 0, uint16_t(native_pc), 0, 0, 0, 0, bra_s(-16)},
         {code_pc, code_pc + 16, code_pc + 2}},
    };
    for (const Case& c : cases) {
        // Each case needs blank memory and an empty miss list, so the fixture is set up again
        // within the test.
        SetUp();
        for (size_t i = 0; i < c.code.size(); i++)
            put16(code_pc + 2 * i, c.code[i]);
        cpu_state.pc = code_pc;
        cpu_execute(cpu_state.cycle_count + 60);
        EXPECT_EQ(misses(), c.noted) << c.name;
        EXPECT_GE(native_calls, 1) << c.name;
    }
}

TEST_F(EngineDispatch, BranchToItselfEndsByCyclesAndIsNotNoted)
{
    // The PC never leaves this instruction, so the cycle target is all that can end the run.
    put_code(code_pc, {bra_s(-2)});
    cpu_state.pc = code_pc;
    cpu_execute(cpu_state.cycle_count + 100);
    EXPECT_EQ(misses(), (std::vector<uint32_t>{code_pc}));
    EXPECT_EQ(interpreted_instructions, 10u);  // 10 cycles each
    EXPECT_EQ(cpu_state.cycle_count, 1100);
    EXPECT_EQ(cpu_state.pc, code_pc);
}

TEST_F(EngineDispatch, BankRuleSendsWindowToInterpreter)
{
    uint16_t jump[] = {JMP_ABS_L, 0, uint16_t(native_pc)};
    // Code is stored high byte first, as the processor reads it.
    for (int i = 0; i < 3; i++) {
        fake_window[2 * i] = uint8_t(jump[i] >> 8);
        fake_window[2 * i + 1] = uint8_t(jump[i]);
    }
    bank_offset = 0x100000;
    cpu_state.pc = 0x200000;
    // The JMP takes 12 of the 20 cycles, after which the loop block at native_pc runs.
    cpu_execute(cpu_state.cycle_count + 20);
    EXPECT_EQ(window_calls, 0);
    EXPECT_EQ(interpreted_instructions, 1u);
    EXPECT_EQ(misses(), (std::vector<uint32_t>{0x200000}));
    EXPECT_EQ(banked_miss_count(), 1u);  // noted under the bank that was mapped

    bank_offset = 0;
    cpu_state.pc = 0x200000;
    cpu_execute(cpu_state.cycle_count + 1);
    // Having been listed as a miss does not bar the address: with bank 0 mapped its routine runs.
    EXPECT_EQ(window_calls, 1);
}

TEST_F(EngineDispatch, StopInInterpreterThenInterruptWakes)
{
    // STOP loads its operand into SR, so 0x2000 keeps supervisor mode and lowers the mask to 0.
    put_code(code_pc, {STOP, 0x2000});
    cpu_state.pc = code_pc;
    cpu_execute(cpu_state.cycle_count + 1000);
    EXPECT_EQ(cpu_state.stopped, 1);
    EXPECT_EQ(cpu_state.cycle_count, 2000);
    EXPECT_EQ(cpu_state.irq_mask, 0);
    EXPECT_EQ(cpu_state.pc, code_pc + 4);

    irq_pending = 1;
    cpu_execute(2001);
    EXPECT_EQ(cpu_state.stopped, 0);
    EXPECT_EQ(handler_calls, 1);
    // The return address is past the operand word, so the handler's return would not execute STOP
    // again.
    EXPECT_EQ(get32(0x10EFFC), code_pc + 4);
}

TEST_F(EngineDispatch, InterpreterOnlyCountsAndNotesNothing)
{
    exec_init(entries, sizeof entries / sizeof entries[0], 1);
    put_code(code_pc, {bra_s(-2)});
    cpu_state.pc = native_pc;  // a routine exists, but everything is interpreted
    put_code(native_pc, {JMP_ABS_L, 0, uint16_t(code_pc)});
    // More than interp_budget_max, so one kit call cannot cover the slice and the driver has to go
    // on calling.
    cpu_execute(cpu_state.cycle_count + 250000);
    EXPECT_GE(cpu_state.cycle_count, 251000);
    // The overshoot stays below one 10-cycle branch, even over several kit calls.
    EXPECT_LT(cpu_state.cycle_count, 251000 + 10);
    EXPECT_EQ(native_calls, 0);
    EXPECT_EQ(interpreted_instructions, 0u);
    EXPECT_EQ(miss_count, 0u);
}

// A device reaches the engine through the hooks exec_init filled in.
int64_t shorten_to;
// Fires once: shorten_to is cleared because the loop under test writes to the device again and
// again.
void shorten_on_write(uint32_t, uint32_t)
{
    if (shorten_to) {
        machine_hooks.shorten_slice(shorten_to);
        shorten_to = 0;
    }
}

TEST_F(EngineDispatch, DeviceShortensInterpreterSlice)
{
    exec_init(entries, sizeof entries / sizeof entries[0], 1);
    // MOVE.W D0,(A0) to a device register, then loop.
    put_code(code_pc, {0x3080, bra_s(-4)});
    cpu_state.a[0] = 0x3C0000;
    cpu_state.pc = code_pc;
    device_write_hook = shorten_on_write;
    shorten_to = cpu_state.cycle_count + 100;
    // The write during the first instruction must cut this million-cycle slice to 1100. Lowering
    // target_cycle alone would not do, as the kit is already running on its old budget.
    cpu_execute(cpu_state.cycle_count + 1000000);
    EXPECT_EQ(cpu_state.target_cycle, 1100);
    EXPECT_GE(cpu_state.cycle_count, 1100);
    EXPECT_LT(cpu_state.cycle_count, 1100 + 20);
}

}  // namespace

namespace {

// Plays a device register that withdraws the interrupt, then tells the engine through the hook,
// since the kit holds its own copy of the level.
void acknowledge_on_write(uint32_t address, uint32_t)
{
    if (address == 0x3C000C) {
        irq_pending = 0;
        machine_hooks.irq_changed();
    }
}

// The game acknowledges level 1 from interpreted code and then lowers its
// mask: the interpreter must not take the acknowledged level.
TEST_F(EngineDispatch, AcknowledgeDuringInterpretationReachesInterpreter)
{
    for (int interp_only_mode : {0, 1}) {
        SetUp();
        // Replaces the mode 0 that SetUp selected.
        exec_init(entries, sizeof entries / sizeof entries[0], interp_only_mode);
        // MOVE.W D0,(A0); MOVE #$2000,SR; BRA.S *
        put_code(code_pc, {0x3080, 0x46FC, 0x2000, bra_s(-2)});
        cpu_state.a[0] = 0x3C000C;
        // Mask 7 holds level 1 off until the MOVE to SR, which comes after the acknowledging
        // write.
        cpu_state.irq_mask = 7;
        irq_pending = 1;
        cpu_state.pc = code_pc;
        device_write_hook = acknowledge_on_write;
        cpu_execute(cpu_state.cycle_count + 200);
        // Offset 6 is the final branch to itself. A stale level would have led into the handler
        // and pushed a frame, moving A7.
        EXPECT_EQ(cpu_state.pc, code_pc + 6) << interp_only_mode;
        EXPECT_EQ(cpu_state.a[7], 0x10F000u) << interp_only_mode;
        EXPECT_EQ(cpu_state.irq_mask, 0) << interp_only_mode;
    }
    // Outside the interpreter the call leaves everything alone.
    interp_update_irq();
    EXPECT_EQ(interp_holds_state, 0);
}

}  // namespace
