// Translated code at its edges: budget exits and re-entry, entries inside a
// routine, forward branches, map changes made by slow-path writes, status-
// register exits with their continuation entries, every exception exit, DBcc,
// MOVEM, odd addresses, the order of long writes, calls and returns, and the
// rules of single instructions. Each case runs natively with the pages
// mapped and with none, and in the interpreter kit (machine.h); the tables
// hold what the results must be.
#include <gtest/gtest.h>

#include <cstdio>

#include "fixture_symbols.h"
#include "translator/tests/machine.h"

namespace {

// Registers by index, with the supervisor bit and the other stack pointer after them.
enum : int { D0, D1, D2, D3, D4, D5, D6, D7, A0, A1, A2, A3, A4, A5, A6, A7, S_BIT, OTHER_SP };
// The bits can be ORed, so a row names its whole flag set in one value: N | Z is 8 + 4 = 12.
enum : int { C = 1, V = 2, Z = 4, N = 8, X = 16 };  // condition codes as CCR bits

// Writes go to the live cpu_state, so this serves set-up code. The index must stay within D0 to
// A7: S_BIT and OTHER_SP have no slot in d or a and would index past the end.
uint32_t& reg(int r) { return r < 8 ? cpu_state.d[r] : cpu_state.a[r - 8]; }
// Reads a saved record instead of the live state, and takes the two extra indexes as well. Any
// index above S_BIT yields other_sp.
uint32_t reg_of(const cpu_state_record& s, int r)
{
    return r < 8 ? s.d[r] : r < 16 ? s.a[r - 8] : r == S_BIT ? s.s : s.other_sp;
}
// Indexed by the register enum, so the order here must match it; used to name the register in a
// failed check.
const char* const reg_names[] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "A0", "A1",
                                 "A2", "A3", "A4", "A5", "A6", "A7", "S",  "other_sp"};

// Unpacks CCR bits into the separate flag fields. X | N | V | C is 27, which gives x, n, v and c =
// 1 and z = 0; a flag left out of the argument is cleared, not kept.
void set_ccr(int ccr)
{
    cpu_state.x = (ccr >> 4) & 1;
    cpu_state.n = (ccr >> 3) & 1;
    cpu_state.z = (ccr >> 2) & 1;
    cpu_state.v = (ccr >> 1) & 1;
    cpu_state.c = ccr & 1;
}

// The inverse of set_ccr. It relies on each field holding just 0 or 1, since a larger value would
// spill into the neighbouring flag's bit.
int ccr_of(const cpu_state_record& s) { return s.x << 4 | s.n << 3 | s.z << 2 | s.v << 1 | s.c; }

// Serves in both directions: regs() writes such pairs before the block, and check() compares them
// with the end state afterwards.
struct reg_value {
    int reg;
    uint32_t value;
};

// A long is checked as the two words at address and address + 2, so one value covers both halves.
struct memory_value {
    uint32_t address;
    uint32_t value;
    int size;  // 2 or 4
};
memory_value word(uint32_t address, uint32_t value) { return {address, value, 2}; }
memory_value longword(uint32_t address, uint32_t value) { return {address, value, 4}; }

// A long access shows up as two 16-bit events, which is how the tables can state the order of its
// halves.
bus_event read8(uint32_t a, uint32_t v) { return {false, 1, a, v}; }
bus_event read16(uint32_t a, uint32_t v) { return {false, 2, a, v}; }
bus_event write8(uint32_t a, uint32_t v) { return {true, 1, a, v}; }
bus_event write16(uint32_t a, uint32_t v) { return {true, 2, a, v}; }

// One block from an entry, and what it must leave.
struct block_case {
    const char* name;
    uint32_t entry;
    // Runs after the machine's defaults are in place; a null function leaves those defaults as
    // they are.
    std::function<void()> setup;  // registers and memory on top of the machine's defaults
    int cycles;  // added by the block, an exception's own 34 included; -1: only as the interpreter counts
    int instructions;
    // NO_ROUTINE here means the block ran through to its final return or jump, whose destination
    // holds no translated code.
    uint32_t pc;                            // after the block
    std::vector<reg_value> regs = {};       // registers (S and other_sp included) after
    int ccr = -1;                           // flags after; -1: not checked
    std::vector<memory_value> memory = {};  // memory after
    std::vector<bus_event> accesses = {};   // every access in order (none mapped); empty: not checked
    // An absolute cycle count, not an offset from the start. With FAR_AWAY no loop test ends the
    // block; START_CYCLES means the budget is already spent on entry, so the first test reached
    // ends it.
    int64_t target = FAR_AWAY;
    bool compare_cycles = true;  // false: the interpreter adds time that native code leaves out
};

// Runs one row through run_case with a limit of one block, then compares the end state with the
// row's literal values. Counters are compared as differences from the start state, so rows need
// not know the starting counts.
void check(const block_case& k)
{
    SCOPED_TRACE(k.name);
    outcome o = run_case(
        [&] {
            // Set before the row's setup, so a setup that writes pc would override the entry.
            cpu_state.pc = k.entry;
            if (k.setup)
                k.setup();
        },
        [&] { return run_blocks(k.target, 1); }, k.compare_cycles);
    EXPECT_EQ(o.end.pc, k.pc);
    if (k.cycles >= 0) {
        EXPECT_EQ(o.end.cycle_count - o.start.cycle_count, k.cycles);
    }
    EXPECT_EQ(o.end.instruction_count - o.start.instruction_count, uint64_t(k.instructions));
    for (const reg_value& r : k.regs)
        EXPECT_EQ(reg_of(o.end, r.reg), r.value) << reg_names[r.reg];
    if (k.ccr >= 0) {
        EXPECT_EQ(ccr_of(o.end), k.ccr) << "XNZVC";
    }
    for (const memory_value& m : k.memory) {
        // The high word lies at the lower address: words 0x1234 and 0x5678 at address and address
        // + 2 read as 0x12345678.
        uint32_t seen = m.size == 2 ? peek16(m.address) : peek16(m.address) << 16 | peek16(m.address + 2);
        EXPECT_EQ(seen, m.value) << std::hex << "at " << m.address;
    }
    // An empty list turns the check off, so a row cannot use it to demand that a block makes no
    // access.
    if (!k.accesses.empty()) {
        EXPECT_EQ(describe(o.all), describe(k.accesses));
    }
}

// Each row goes through check(), whose trace names the row, and a failed EXPECT does not stop the
// rows after it.
void check_all(const std::vector<block_case>& table)
{
    for (const block_case& k : table)
        check(k);
}

// Builds a setup function for a table row. Flags not given in ccr start out clear, because the
// default of 0 is written too.
std::function<void()> regs(std::vector<reg_value> values, int ccr = 0)
{
    // Captured by value: the vector is gone by the time check() calls the function, so a reference
    // would dangle.
    return [values, ccr] {
        for (const reg_value& r : values)
            reg(r.reg) = r.value;
        set_ccr(ccr);
    };
}

// ---- budget tests ----

// The loop of case_loop: MOVE.W D0,(A4) 8, SUBQ.B #1,D1 4, BNE 10 taken; 22 a round.
void loop_setup()
{
    cpu_state.pc = fx::case_loop;
    cpu_state.d[0] = 0x1234;
    // SUBQ.B counts in the low byte alone, so the 0xAB on top must survive the whole loop; a
    // subtraction that touched more than that byte could show there.
    cpu_state.d[1] = 0xAB0000FF;  // 255 rounds
    cpu_state.a[4] = 0x100000;
}

TEST(TranslatedEdge, BudgetExitAndReentryAtLoopHeadEqualOneRun)
{
    // Filled by reference from inside the body, since run_case hands back the final state and not
    // the one at the pause.
    cpu_state_record paused;
    outcome split = run_case(loop_setup, [&] {
        // The back-edge test sees 22, 44, 66, 88 and then 110 cycles; 110 is the first to reach
        // 100, so the block leaves after five rounds.
        int blocks = run_blocks(START_CYCLES + 100, 1);
        paused = cpu_state;
        // Up to 10 blocks are allowed but one finishes the loop, which makes the count checked
        // below 1 + 1 = 2.
        return blocks + run_blocks(FAR_AWAY, 10);
    });
    outcome whole = run_case(loop_setup, [] { return run_blocks(FAR_AWAY, 10); });

    // Five rounds reach the target at the back-edge test; the exit stores the loop head.
    EXPECT_EQ(paused.pc, fx::case_loop);
    EXPECT_EQ(paused.cycle_count, START_CYCLES + 5 * 22);
    EXPECT_EQ(paused.instruction_count, START_INSTRUCTIONS + 5 * 3);
    // 0xFF less five rounds is 0xFA, with the upper bytes untouched.
    EXPECT_EQ(paused.d[1], 0xAB0000FAu);
    EXPECT_EQ(split.blocks, 2);
    EXPECT_EQ(whole.blocks, 1);
    // 255 rounds less 2 for the final untaken branch, and the RTS.
    EXPECT_EQ(whole.end.cycle_count - START_CYCLES, 255 * 22 - 2 + 16);
    EXPECT_EQ(whole.end.instruction_count - START_INSTRUCTIONS, 255u * 3 + 1);
    EXPECT_EQ(whole.end.pc, NO_ROUTINE);
    // The main point of the test: pausing at the loop head and entering again there must leave the
    // same final state as never pausing, counters included.
    EXPECT_EQ(describe(split.end), describe(whole.end));
}

TEST(TranslatedEdge, BackEdgeExitsOnceCyclesReachTheTarget)
{
    // The test comes after a round has been counted and compares with "reached", not "passed".
    // After one round the count is 22, so targets 21 and 22 exit there, while 23 needs a second
    // round and ends at 44.
    struct row {
        int64_t target;  // from the start
        int rounds;      // run before the exit
    } table[] = {
        {-1000, 1},  // already past at entry: the block still runs to its first test
        {21, 1},
        {22, 1},  // equal exits
        {23, 2},
    };
    for (const row& r : table) {
        SCOPED_TRACE(r.target);
        // The rows give offsets, but the target is an absolute count, hence the addition.
        outcome o = run_one_block(loop_setup, START_CYCLES + r.target);
        EXPECT_EQ(o.end.pc, fx::case_loop);
        EXPECT_EQ(o.end.cycle_count - START_CYCLES, 22 * r.rounds);
        EXPECT_EQ(o.end.instruction_count - START_INSTRUCTIONS, uint64_t(3 * r.rounds));
    }
}

TEST(TranslatedEdge, EntryInsideRoutineRunsFromThereOn)
{
    // The loop head after the straight code is an entry of the same routine.
    ASSERT_NE(routine_for(fx::ab_loop), nullptr);
    // Both addresses must lead to one routine; a separate copy starting at the label would give
    // the right registers and still fail here.
    EXPECT_EQ(routine_for(fx::ab_loop), routine_for(fx::case_ab));
    // The root's two straight instructions load D2 with 5 and D3 with 0, overwriting the 99s; each
    // round then moves one from D2 to D3. Entered at the label, the registers keep what the setup
    // gave: D2 = 2 makes two rounds and D3 goes from 100 to 102. In the last row the budget is
    // spent from the start, yet falling through the label does not exit; the test after the first
    // round does, with D2 = 4 and D3 = 1.
    check_all({
        {"entered at the root: both parts, no test at the label", fx::case_ab, regs({{D2, 99}, {D3, 99}}),
         8 + 5 * 18 - 2 + 16, 2 + 5 * 3 + 1, NO_ROUTINE, {{D2, 0}, {D3, 5}}},
        {"entered at the label: only from there", fx::ab_loop, regs({{D2, 2}, {D3, 100}}), 2 * 18 - 2 + 16,
         2 * 3 + 1, NO_ROUTINE, {{D2, 0}, {D3, 102}}},
        {"entered at the root past the target: through the label to the first test", fx::case_ab, nullptr, 8 + 18,
         2 + 3, fx::ab_loop, {{D2, 4}, {D3, 1}}, -1, {}, {}, START_CYCLES},
    });
}

// Both paths add up to 52 cycles and six instructions, so the counts alone cannot tell them apart.
// The registers do: the first path ends with D2 stepped to 8, the second with D1 = 1.
TEST(TranslatedEdge, ForwardBranchesNeverExitEarly)
{
    // Far past the target, the block still runs to its RTS.
    check_all({
        {"taken BEQ and BRA, untaken BNE", fx::case_forward, regs({{D0, 0}, {D1, 7}, {D2, 7}}),
         4 + 10 + 10 + 8 + 4 + 16, 6, NO_ROUTINE, {{D1, 7}, {D2, 8}}, -1, {}, {}, START_CYCLES - 1000},
        {"untaken BEQ, taken BRA and BNE", fx::case_forward, regs({{D0, 1}, {D1, 7}, {D2, 7}}),
         4 + 8 + 4 + 10 + 10 + 16, 6, NO_ROUTINE, {{D1, 1}, {D2, 7}}, -1, {}, {}, START_CYCLES - 1000},
    });
}

// ---- map changes ----

TEST(TranslatedEdge, SlowPathWriteChangesTheMapForTheNextAccess)
{
    // The same address is read before and after the bank write, so a difference between the two
    // results can come from the map alone.
    const uint32_t at = WINDOW + 0x10;
    outcome o = run_one_block([&] {
        cpu_state.pc = fx::case_bank;
        cpu_state.a[0] = at;
        cpu_state.a[1] = BANK_REGISTER;
        cpu_state.d[1] = 1;
        cpu_state.a[2] = LATCH;
        cpu_state.d[3] = 0x12345678;
    });
    // The word read replaces just the lower half of D0, so the upper half is masked off.
    EXPECT_EQ(o.end.d[0] & 0xFFFF, window_word(0, at));
    EXPECT_EQ(o.end.d[2] & 0xFFFF, window_word(1, at));  // the very next read sees bank 1
    // The latch opened page 0x40 between the two words of the long: its low word went to the page.
    EXPECT_EQ(peek16(LATCHED_PAGE), 0x5678u);
    // The slow list holds the bank write and the long's high word, 0x1234, but not its low word:
    // by then the page was open, and 0x5678 went straight to memory. A map looked up once for the
    // whole long would fail here.
    EXPECT_EQ(describe(o.slow), describe({write8(BANK_REGISTER, 1), write16(LATCH, 0x1234)}));
    EXPECT_EQ(o.end.pc, NO_ROUTINE);
}

// ---- exits ----

TEST(TranslatedEdge, StatusRegisterWritesEndTheBlockAtTheirContinuationEntries)
{
    // The address after an instruction that ends a block must be an entry of the same routine,
    // otherwise the next run_blocks call could not go on from the stored pc.
    EXPECT_EQ(routine_for(fx::sr_next), routine_for(fx::case_sr));
    EXPECT_EQ(routine_for(fx::sr_after), routine_for(fx::case_sr));
    std::vector<cpu_state_record> after;
    outcome o = run_case(
        [] {
            cpu_state.pc = fx::case_sr;
            // Starting in user mode makes the first write to SR switch the stacks as well, which
            // the a7 and other_sp columns follow.
            cpu_state.s = 0;  // user mode: MOVE to SR checks no privilege
            cpu_state.irq_mask = 0;
            set_ccr(X | N | V | C);  // all replaced by the immediate
            cpu_state.a[7] = 0x10F000;
            cpu_state.other_sp = 0x10FD00;
            // The return address goes on the other stack, because that one is A7 by the time the
            // third block runs its RTS. The pop moves it from 0x10FD00 to 0x10FD04.
            poke32(0x10FD00, NO_ROUTINE);
        },
        [&] {
            // The body runs once for each way the case is executed; without the clear, the states
            // would pile up and the count of three below would fail.
            after.clear();
            for (int i = 0; i < 3; i++) {
                run_blocks(FAR_AWAY, 1);  // every block returns though the target is far away
                after.push_back(cpu_state);
            }
            return 3;
        });
    // Stops the test here when the count is wrong, since the loop below indexes three states.
    ASSERT_EQ(after.size(), 3u);
    // Cycles and instructions run on from the start and are not per block: 16, then 40, then 82.
    // SR goes from 0x2700 to 0x2004 as ANDI clears the interrupt mask and keeps the Z of MOVEQ,
    // then to 0x2014 as ORI to CCR adds X. That write to CCR does not end its block.
    struct row {
        const char* name;
        uint32_t pc;
        int64_t cycles;  // since the start
        uint64_t instructions;
        uint16_t sr;
        uint32_t a7, other_sp;
    } table[] = {
        {"MOVE #$2700,SR", fx::case_sr + 4, 16, 1, 0x2700, 0x10FD00, 0x10F000},
        {"MOVEQ #0, then ANDI #$F8FF,SR with its Z", fx::sr_after, 16 + 4 + 20, 3, 0x2004, 0x10FD00, 0x10F000},
        {"ORI #$10,CCR goes on; MOVE SR,D1; RTS", NO_ROUTINE, 40 + 20 + 6 + 16, 6, 0x2014, 0x10FD04, 0x10F000},
    };
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(table[i].name);
        EXPECT_EQ(after[size_t(i)].pc, table[i].pc);
        EXPECT_EQ(after[size_t(i)].cycle_count - START_CYCLES, table[i].cycles);
        EXPECT_EQ(after[size_t(i)].instruction_count - START_INSTRUCTIONS, table[i].instructions);
        EXPECT_EQ(cpu_compose_sr(after[size_t(i)]), table[i].sr);
        EXPECT_EQ(after[size_t(i)].a[7], table[i].a7);
        EXPECT_EQ(after[size_t(i)].other_sp, table[i].other_sp);
    }
    EXPECT_EQ(o.end.d[1] & 0xFFFF, 0x2014u);
}

TEST(TranslatedEdge, RteToUserModeExchangesTheStacks)
{
    // The frame is six bytes, the SR word and then the long pc. A7 therefore steps from 0x10F300
    // to 0x10F306 before the exchange, and that value must turn up in OTHER_SP, while A7 takes
    // 0x10FD00.
    check({"RTE with S = 0 in the popped SR", fx::case_rte,
           [] {
               cpu_state.a[7] = 0x10F300;
               cpu_state.other_sp = 0x10FD00;
               poke16(0x10F300, 0x0000);
               poke32(0x10F302, 0x1BC4);
           },
           20, 1, 0x1BC4, {{S_BIT, 0}, {A7, 0x10FD00}, {OTHER_SP, 0x10F306}}, 0, {},
           {read16(0x10F300, 0), read16(0x10F302, 0), read16(0x10F304, 0x1BC4)}});
}

TEST(TranslatedEdge, UserStackPointerFollowsTheMode)
{
    // In user mode A7 itself is the user stack pointer; in supervisor mode it is the one kept in
    // other_sp. The final 8-cycle instruction leaves without popping, so A7 = 0x123456 can be
    // checked as written.
    check_all({
        {"user mode: MOVE USP,A2 copies A7, MOVE A3,USP overwrites it", fx::case_usp,
         [] {
             cpu_state.s = 0;
             cpu_state.a[3] = 0x123456;
         },
         4 + 4 + 8, 3, NO_ROUTINE, {{A2, STACK_TOP}, {A7, 0x123456}, {OTHER_SP, OTHER_STACK}}},
        {"supervisor mode: the other stack pointer", fx::case_usp, [] { cpu_state.a[3] = 0x123456; }, 4 + 4 + 8, 3,
         NO_ROUTINE, {{A2, OTHER_STACK}, {A7, STACK_TOP}, {OTHER_SP, 0x123456}}},
    });
}

// The frame an exception leaves on the supervisor stack whose top was sp.
std::vector<memory_value> frame(uint32_t sp, uint16_t old_sr, uint32_t return_pc)
{
    // SR lies at the new top of the stack and the return address two bytes above it. For a top of
    // 0x10F000 that is 0x10EFFA and 0x10EFFC.
    return {word(sp - 6, old_sr), longword(sp - 4, return_pc)};
}

TEST(TranslatedEdge, ExceptionExitsRaiseTheirVectors)
{
    const uint32_t sp = STACK_TOP;
    // Each vector has its own handler address, four bytes apart, so the pc after the block shows
    // which vector was taken: vector 4 gives HANDLERS + 16.
    auto handler = [](int vector) { return HANDLERS + 4 * uint32_t(vector); };
    // The saved pc differs by kind. Illegal, line A and line F encodings save their own address,
    // while division by zero, CHK, TRAP and TRAPV save the address of the next instruction, here
    // entry + 2. The saved SR carries the flags of that moment: 0x270A is 0x2700 with N and V. A
    // block that goes through an exception counts the raising instruction but none of the
    // handler's.
    check_all({
        {"ILLEGAL", fx::case_illegal, nullptr, 4 + 34, 1, handler(4), {{A7, sp - 6}}, -1,
         frame(sp, 0x2700, fx::case_illegal)},
        {"an encoding of a later processor", fx::case_undefined, nullptr, 0 + 34, 1, handler(4), {{A7, sp - 6}}, -1,
         frame(sp, 0x2700, fx::case_undefined)},
        {"line A reached by BRA.W", fx::case_linea, nullptr, 10 + 4 + 34, 2, handler(10), {{A7, sp - 6}}, -1,
         frame(sp, 0x2700, fx::case_linea + 4)},
        {"line F", fx::case_linef, nullptr, 4 + 34, 1, handler(11), {}, -1, frame(sp, 0x2700, fx::case_linef)},
        {"line F of a coprocessor", fx::case_linef_untimed, nullptr, 0 + 34, 1, handler(11), {}, -1,
         frame(sp, 0x2700, fx::case_linef_untimed)},
        {"DIVU.W D3,D6 by zero: D6 and the flags kept", fx::case_divu_zero,
         regs({{D3, 0x10000}, {D6, 0x12345678}}, N | V), 140 + 34, 1, handler(5), {{D6, 0x12345678}}, N | V,
         frame(sp, 0x270A, fx::case_divu_zero + 2)},
        {"DIVS.W -(A1),D6 by zero: A1 stepped first", fx::case_divs_zero, regs({{A1, 0x100102}, {D6, 7}}, Z),
         158 + 6 + 34, 1, handler(5), {{A1, 0x100100}, {D6, 7}}, Z, frame(sp, 0x2704, fx::case_divs_zero + 2)},
        {"CHK below zero", fx::case_chk,
         [] {
             // The second pair of parentheses runs the setup at once. D7's low word 0xFFFF is -1,
             // below zero, so N is set and the old Z is gone: 0x2708 in the frame.
             regs({{A0, 0x100000}, {D7, 0xFFFF}}, Z)();
             poke16(0x100000, 5);
         },
         14 + 34, 1, handler(6), {}, N, frame(sp, 0x2708, fx::case_chk + 2)},
        {"CHK above the bound", fx::case_chk,
         [] {
             // 6 is above the bound of 5, which clears the N set here, so the saved SR is plain
             // 0x2700.
             regs({{A0, 0x100000}, {D7, 6}}, N)();
             poke16(0x100000, 5);
         },
         14 + 34, 1, handler(6), {}, 0, frame(sp, 0x2700, fx::case_chk + 2)},
        {"CHK in range: Z set, N kept, no exception", fx::case_chk,
         [] {
             // 0 lies within 0 to 5, so the block goes on to its RTS. V and C are set beforehand
             // to show that they come out clear.
             regs({{A0, 0x100000}, {D7, 0}}, N | V | C)();
             poke16(0x100000, 5);
         },
         14 + 16, 2, NO_ROUTINE, {}, N | Z},
        {"TRAP #3 in user mode: the frame goes on the supervisor stack", fx::case_trap,
         [] {
             // The saved SR must show the mode before the trap, S = 0, hence 0x0700 and not
             // 0x2700. TRAP #3 uses vector 32 + 3 = 35.
             cpu_state.s = 0;
             cpu_state.a[7] = 0x100400;
             cpu_state.other_sp = 0x10F000;
         },
         34, 1, handler(35), {{S_BIT, 1}, {A7, 0x10EFFA}, {OTHER_SP, 0x100400}}, -1,
         frame(0x10F000, 0x0700, fx::case_trap + 2)},
        {"TRAPV with V set", fx::case_trapv, regs({}, V), 34, 1, handler(7), {}, V,
         frame(sp, 0x2702, fx::case_trapv + 2)},
    });
}

// The counter is the low word alone: 0 steps to 0xFFFF and ends the loop, with the upper word
// unchanged. The paths that leave the loop run on to the RTS although the budget is spent, because
// just the branch back carries a test. DBNE stops when Z is clear, so its counting rows set Z;
// DBRA has no such condition.
TEST(TranslatedEdge, DbccTakesItsThreePaths)
{
    // The target is reached, so the looping path exits at its back-edge test.
    check_all({
        {"condition holds: 12, counter untouched", fx::case_dbne, regs({{D0, 0x12340005}}, 0), 12 + 16, 2,
         NO_ROUTINE, {{D0, 0x12340005}}, -1, {}, {}, START_CYCLES},
        {"counter 0 expires: 14, upper word kept", fx::case_dbne, regs({{D0, 0x12340000}}, Z), 14 + 16, 2,
         NO_ROUTINE, {{D0, 0x1234FFFF}}, -1, {}, {}, START_CYCLES},
        {"counter 1 loops: 10, then the budget exit", fx::case_dbne, regs({{D0, 0x56780001}}, Z), 10, 1,
         fx::case_dbne, {{D0, 0x56780000}}, -1, {}, {}, START_CYCLES},
        {"DBRA, counter 0 expires", fx::case_dbra, regs({{D0, 0x12340000}}, 0), 14 + 16, 2, NO_ROUTINE,
         {{D0, 0x1234FFFF}}, -1, {}, {}, START_CYCLES},
        {"DBRA, counter 1 loops", fx::case_dbra, regs({{D0, 0x56780001}}, 0), 10, 1, fx::case_dbra,
         {{D0, 0x56780000}}, -1, {}, {}, START_CYCLES},
    });
}

TEST(TranslatedEdge, MovemOrderAndWriteBack)
{
    const uint32_t d[4] = {0x01234567, 0x89ABCDEF, 0x13579BDF, 0x2468ACE0};
    auto all_registers = [] {
        // Each register gets a value with its own index in it, so a register stored in the wrong
        // slot is noticed.
        for (int r = D0; r < A6; r++)  // A6 keeps the exit address
            reg(r) = 0xA0000000 + uint32_t(r);
        cpu_state.a[7] = 0x10F300;
    };
    // Sixteen longs take 0x40 bytes, so the push moves A7 from 0x10F300 to 0x10F2C0, with A7's
    // slot on top at 0x10F2FC and A6's below it. The pop ends at 0x10F200 + 0x40 = 0x10F240: the
    // stepped address wins over the 0xB000000F read from A7's slot.
    check_all({
        {"MOVEM.L D0-D3,-(A0): low word first, from D3 down", fx::case_movem_predec,
         regs({{D0, d[0]}, {D1, d[1]}, {D2, d[2]}, {D3, d[3]}, {A0, 0x100100}}), 40 + 8, 2, NO_ROUTINE,
         {{A0, 0x1000F0}}, -1, {},
         {write16(0x1000FE, 0xACE0), write16(0x1000FC, 0x2468), write16(0x1000FA, 0x9BDF),
          write16(0x1000F8, 0x1357), write16(0x1000F6, 0xCDEF), write16(0x1000F4, 0x89AB),
          write16(0x1000F2, 0x4567), write16(0x1000F0, 0x0123)}},
        {"MOVEM.L D0-D7/A0-A7,-(A7): A7 stores its value from before", fx::case_movem_push_all, all_registers,
         136 + 8, 2, NO_ROUTINE, {{A7, 0x10F2C0}}, -1,
         {longword(0x10F2FC, 0x10F300), longword(0x10F2F8, NO_ROUTINE), longword(0x10F2C0, 0xA0000000)}},
        {"MOVEM.L (A7)+,D0-D7/A0-A7: the A7 slot read and discarded", fx::case_movem_pop_all,
         [] {
             cpu_state.a[7] = 0x10F200;
             for (uint32_t r = 0; r < 16; r++)
                 poke32(0x10F200 + 4 * r, 0xB0000000 + r);
             // Slot 14 is A6, through which the block leaves after the pop, so it needs the exit
             // address in place of the pattern.
             poke32(0x10F200 + 4 * 14, NO_ROUTINE);
         },
         140 + 8, 2, NO_ROUTINE, {{D0, 0xB0000000}, {D7, 0xB0000007}, {A5, 0xB000000D}, {A7, 0x10F240}}},
        {"MOVEM.W D0-D1,-(A7)", fx::case_movem_push_words, regs({{D0, 0x12348000}, {D1, 0x56780001}, {A7, 0x10F300}}),
         16 + 8, 2, NO_ROUTINE, {{A7, 0x10F2FC}}, -1, {},
         {write16(0x10F2FE, 0x0001), write16(0x10F2FC, 0x8000)}},
        {"MOVEM.W (A7)+,D0-D1: words sign-extended into data registers", fx::case_movem_pop_words,
         [] {
             cpu_state.a[7] = 0x10F2FC;
             // 0x8000 and 0x0001 differ in sign, so both outcomes of the extension to 32 bits are
             // seen: 0xFFFF8000 and 0x00000001.
             poke16(0x10F2FC, 0x8000);
             poke16(0x10F2FE, 0x0001);
         },
         20 + 8, 2, NO_ROUTINE, {{D0, 0xFFFF8000}, {D1, 0x00000001}, {A7, 0x10F300}}},
    });
}

TEST(TranslatedEdge, AddressingOddAddressesAndWriteOrder)
{
    // The accesses list fixes the order of the two halves of a long, which the final memory would
    // not reveal. For A7, ADDQ.W works on the full register: 0x0001FFFF + 2 carries into the upper
    // half and gives 0x00020001, where a 16-bit addition would give 0x00010001.
    check_all({
        {"word and long accesses at odd addresses use the even address below", fx::case_odd,
         [] {
             regs({{A0, 0x100001}, {D1, 0xABCD}, {A1, 0x100011}, {A2, 0x100003}})();
             // The long read through 0x100003 starts at 0x100002, so it joins the second half of
             // this value with the word below: 0x5678 and 0x9ABC.
             poke32(0x100000, 0x12345678);
             poke16(0x100004, 0x9ABC);
         },
         -1, 4, NO_ROUTINE, {{D0, 0x1234}, {D2, 0x56789ABC}}, -1, {},
         {read16(0x100000, 0x1234), write16(0x100010, 0xABCD), read16(0x100002, 0x5678),
          read16(0x100004, 0x9ABC)}},
        {"MOVE.L to -(An) writes the low word first, to (An)+ the high word", fx::case_long_writes,
         regs({{D0, 0x11223344}, {A2, 0x100010}, {A3, 0x100010}}), -1, 3, NO_ROUTINE,
         {{A2, 0x10000C}, {A3, 0x100014}}, -1, {},
         {write16(0x10000E, 0x3344), write16(0x10000C, 0x1122), write16(0x100010, 0x1122),
          write16(0x100012, 0x3344)}},
        {"bytes through -(A7) and (A7)+ step by 2", fx::case_byte_stack, regs({{D0, 0xAB}, {A7, 0x10F300}}), -1, 3,
         NO_ROUTINE, {{D1, 0xAB}, {A7, 0x10F300}}, -1, {}, {write8(0x10F2FE, 0xAB), read8(0x10F2FE, 0xAB)}},
        {"CLR.W (d16,An) on an unmapped page: one word write, no read", fx::case_clr_unmapped,
         regs({{A1, 0x3C0000}}, N | V | C), 16 + 8, 2, NO_ROUTINE, {}, Z, {}, {write16(0x3C0004, 0)}},
        {"ADDQ.W #2,A7: all 32 bits, no flag, 4 cycles", fx::case_addq_a7, regs({{A7, 0x0001FFFF}}, X | N | Z | V | C),
         4 + 8, 2, NO_ROUTINE, {{A7, 0x00020001}}, X | N | Z | V | C},
        {"SUBQ.W #2,A7: 8 cycles", fx::case_subq_a7, regs({{A7, 0x00020001}}, 0), 8 + 8, 2, NO_ROUTINE,
         {{A7, 0x0001FFFF}}, 0},
    });
}

TEST(TranslatedEdge, CallsReturnsAndJumps)
{
    // A call ends the block with pc at its target, so the return address is checked on the stack
    // instead of being run to. For JSR (A7) the target must be read before the push changes A7.
    // PEA adds 0x10 to A0, giving 0x123466, pushed as 0x0012 and 0x3466.
    check_all({
        {"BSR.W pushes the address after it, high word first", fx::case_bsr, regs({{A7, 0x10F300}}), 18, 1,
         fx::case_rts, {{A7, 0x10F2FC}}, -1, {longword(0x10F2FC, fx::case_bsr + 4)},
         {write16(0x10F2FC, (fx::case_bsr + 4) >> 16), write16(0x10F2FE, (fx::case_bsr + 4) & 0xFFFF)}},
        {"JSR (A7) jumps to A7 as it was before the push", fx::case_jsr_a7, regs({{A7, 0x10F300}}), 16, 1, 0x10F300,
         {{A7, 0x10F2FC}}, -1, {longword(0x10F2FC, fx::case_jsr_a7 + 2)}},
        {"PEA pushes high word first", fx::case_pea, regs({{A0, 0x123456}, {A7, 0x10F300}}), -1, 2, NO_ROUTINE,
         {{A7, 0x10F2FC}}, -1, {}, {write16(0x10F2FC, 0x0012), write16(0x10F2FE, 0x3466)}},
        {"RTS", fx::case_rts, [] { poke32(STACK_TOP, 0xC1282E); }, 16, 1, 0xC1282E, {{A7, STACK_TOP + 4}}},
        {"RTS keeps all 32 bits", fx::case_rts, [] { poke32(STACK_TOP, 0xFFC1282E); }, 16, 1, 0xFFC1282E},
        {"BRA.S to an odd address stores it, no budget test", fx::case_odd_bra, nullptr, 10, 1,
         fx::case_odd_bra + 3, {}, -1, {}, {}, START_CYCLES},
    });
}

TEST(TranslatedEdge, InstructionRules)
{
    // Places one byte by writing the word around it, with the other half zero: 0xFF at the even
    // address 0x100004 is written as 0xFF00.
    auto byte_at = [](uint32_t address, uint32_t value) {
        return [address, value] { poke16(address & ~1u, (address & 1) ? value : value << 8); };
    };
    // Joins two setups into one, run in the order given; both are copied in, as the arguments are
    // temporaries.
    auto with = [](std::function<void()> a, std::function<void()> b) {
        return [a, b] {
            a();
            b();
        };
    };
    // Some results by hand: 0x2FFFD / 3 is 0xFFFF, the largest quotient that fits, while 0x30000 /
    // 3 is 0x10000 and overflows, leaving D0 alone. -7 / -2 is 3 with remainder -1, packed as
    // 0xFFFF0003. Register shift counts are taken mod 64 and cost 2 cycles a step even where the
    // rotation wraps, so ROR.W by 0x11 costs 34 for a net turn of one bit. ROXR.B turns through
    // nine bits, eight plus X, so nine steps restore the value.
    check_all({
        {"ADDQ.B #1 on 0xFF", fx::case_addq_byte, with(regs({{A5, 0x100000}}), byte_at(0x100004, 0xFF)), 16 + 8, 2,
         NO_ROUTINE, {}, X | Z | C, {word(0x100004, 0x0000)}, {read8(0x100004, 0xFF), write8(0x100004, 0x00)}},
        {"ADDQ.B #1 on 0x7F", fx::case_addq_byte, with(regs({{A5, 0x100000}}), byte_at(0x100004, 0x7F)), 16 + 8, 2,
         NO_ROUTINE, {}, N | V, {word(0x100004, 0x8000)}},
        {"SUBQ.W #1 on 0x8000", fx::case_subq_word, regs({{D0, 0x8000}}), 4 + 8, 2, NO_ROUTINE, {{D0, 0x7FFF}}, V},
        {"SUBQ.W #1 on 0", fx::case_subq_word, regs({{D0, 0x10000}}), 4 + 8, 2, NO_ROUTINE, {{D0, 0x1FFFF}},
         X | N | C},
        {"MULS.W #7 without the interpreter's data-dependent time", fx::case_muls, regs({{D0, 0x1234FFFF}}, X),
         42 + 8, 2, NO_ROUTINE, {{D0, 0xFFFFFFF9}}, X | N, {}, {}, FAR_AWAY, false},
        {"DIVU.W #3 overflow: only V", fx::case_divu_imm, regs({{D0, 0x00030000}}, X | N | Z | C), 144 + 8, 2,
         NO_ROUTINE, {{D0, 0x00030000}}, X | N | Z | V | C},
        {"DIVU.W #3 to 0xFFFF", fx::case_divu_imm, regs({{D0, 0x0002FFFD}}, Z | V | C), 144 + 8, 2, NO_ROUTINE,
         {{D0, 0x0000FFFF}}, N},
        {"DIVS.W -7 / -2", fx::case_divs, regs({{D3, 0xFFFE}, {D6, 0xFFFFFFF9}}, N | Z | V | C), 158 + 8, 2,
         NO_ROUTINE, {{D6, 0xFFFF0003}}, 0},
        {"DIVS.W 0x80000000 / -1", fx::case_divs, regs({{D3, 0xFFFF}, {D6, 0x80000000}}, N | V | C), 158 + 8, 2,
         NO_ROUTINE, {{D6, 0}}, Z},
        {"DIVS.W overflow: only V", fx::case_divs, regs({{D3, 1}, {D6, 0x00010000}}, N | C), 158 + 8, 2, NO_ROUTINE,
         {{D6, 0x00010000}}, N | V | C},
        {"ABCD 0x45 + 0x38", fx::case_abcd, regs({{D4, 0x45}, {D6, 0x38}}, Z), 6 + 8, 2, NO_ROUTINE, {{D6, 0x83}},
         N | V},
        {"ABCD 0x99 + 0x01: Z kept", fx::case_abcd, regs({{D4, 0x99}, {D6, 0x01}}, Z), 6 + 8, 2, NO_ROUTINE,
         {{D6, 0x00}}, X | Z | C},
        {"ROR.W by 64 rotates by 0", fx::case_ror, regs({{D0, 0x1234}, {D1, 0x40}}, X | C), 6 + 8, 2, NO_ROUTINE,
         {{D0, 0x1234}}, X},
        {"ROR.W by 0x11 rotates by 1", fx::case_ror, regs({{D0, 0x1235}, {D1, 0x11}}), 6 + 34 + 8, 2, NO_ROUTINE,
         {{D0, 0x891A}}, N | C},
        {"ROXR.B by 9 changes nothing but C = X", fx::case_roxr, regs({{D0, 0x5A}, {D1, 9}}, X), 6 + 18 + 8, 2,
         NO_ROUTINE, {{D0, 0x5A}}, X | C},
        {"ASR.W by 36 fills with the sign", fx::case_asr_reg, regs({{D0, 0x8000}, {D1, 36}}), 6 + 72 + 8, 2,
         NO_ROUTINE, {{D0, 0xFFFF}}, X | N | C},
        {"LSR.W #8", fx::case_lsr8, regs({{D0, 0x0180}}), 22 + 8, 2, NO_ROUTINE, {{D0, 0x0001}}, X | C},
        {"BTST #5 sets Z only", fx::case_btst, regs({{D0, 0x20}}, X | N | Z | V | C), 10 + 8, 2, NO_ROUTINE, {},
         X | N | V | C},
        {"BSET D5,(A5)+ on memory: bit 11 mod 8", fx::case_bset,
         with(regs({{D5, 11}, {A5, 0x100000}}), byte_at(0x100000, 0x00)), 12 + 8, 2, NO_ROUTINE, {{A5, 0x100001}}, Z,
         {word(0x100000, 0x0800)}, {read8(0x100000, 0x00), write8(0x100000, 0x08)}},
        {"ADDX.B -(Ay),-(Ax): source first, Z kept", fx::case_addx,
         with(regs({{A4, 0x100011}, {A3, 0x100021}}, X | Z), byte_at(0x100010, 0xFF)), 18 + 8, 2, NO_ROUTINE,
         {{A4, 0x100010}, {A3, 0x100020}}, X | Z | C, {word(0x100020, 0x0000)},
         {read8(0x100010, 0xFF), read8(0x100020, 0x00), write8(0x100020, 0x00)}},
    });
}

TEST(TranslatedEdge, EntryOneAboveAnEntryIsFatal)
{
    char message[128];
    // EXPECT_DEATH reads the message as a regular expression, so the dollar sign must reach it
    // with a backslash; unescaped it would mean the end of the text.
    snprintf(message, sizeof message, "fatal: recompiled routine entered at \\$%06X, which it does not contain",
             fx::case_loop + 1);
    // The statement runs in a child process, so the fatal exit does not end the test program. It
    // resets the machine itself because no run_case does so here.
    EXPECT_DEATH(
        {
            machine_reset(map_mode::mapped);
            cpu_state.pc = fx::case_loop + 1;
            run_blocks(FAR_AWAY, 1);
        },
        message);
}

}  // namespace
