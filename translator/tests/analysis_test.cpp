// The translator's own rules: every opcode word translates, roots and entries
// obey the routine rules, and the jump tables in plain sight become roots.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "translator/translator_internal.h"

namespace {

// A first program ROM of 1 MB holding the given words at their addresses.
struct test_image {
    std::vector<uint8_t> program = std::vector<uint8_t>(REGION_SIZE);
    code_image image()
    {
        code_image c;
        c.program = program.data();
        c.program_size = program.size();
        return c;
    }
    void words(uint32_t at, std::initializer_list<uint16_t> list)
    {
        for (uint16_t w : list) {
            program[at] = uint8_t(w >> 8);
            program[at + 1] = uint8_t(w);
            at += 2;
        }
    }
    void vector(int number, uint32_t target) { words(4 * uint32_t(number), {uint16_t(target >> 16), uint16_t(target)}); }
};

routine_plan single(uint16_t opcode)
{
    routine_plan plan;
    plan.root = 0x1000;
    instruction in;
    in.pc = 0x1000;
    in.words[0] = opcode;
    c68_decode(opcode, &in.d);
    in.length = in.d.length;
    plan.code.push_back(in);
    plan.entries.push_back(0x1000);
    return plan;
}

TEST(Translator, EveryOpcodeWordTranslates)
{
    int exceptions = 0;
    for (uint32_t op = 0; op < 0x10000; op++) {
        routine_plan plan = single(uint16_t(op));
        if (ends_block_before(plan.code[0])) continue;  // STOP is left to the interpreter
        std::string text = write_routine(plan, "r").code;
        ASSERT_EQ(text.find("#error"), std::string::npos) << std::hex << op;
        ASSERT_EQ(std::count(text.begin(), text.end(), '{'), std::count(text.begin(), text.end(), '}'))
            << std::hex << op;
        const char* vector = nullptr;
        switch (plan.code[0].d.legality) {
        case RAISES_ILLEGAL: vector = "vector = 4;"; break;
        case RAISES_LINE_A: vector = "vector = 10;"; break;
        case RAISES_LINE_F: vector = "vector = 11;"; break;
        default: break;
        }
        if (vector) {
            EXPECT_NE(text.find(vector), std::string::npos) << std::hex << op;
            EXPECT_NE(text.find("next_pc = 0x001000;"), std::string::npos) << std::hex << op;  // the opcode's own address
            exceptions++;
        }
    }
    EXPECT_GT(exceptions, 10000);
}

std::map<uint32_t, const routine_plan*> entries_of(const std::vector<routine_plan>& plans)
{
    std::map<uint32_t, const routine_plan*> owner;
    for (const routine_plan& p : plans)
        for (uint32_t e : p.entries) {
            EXPECT_EQ(owner.count(e), 0u) << std::hex << e << " is an entry of two routines";
            owner[e] = &p;
        }
    return owner;
}

TEST(Translator, RoutinesAndEntries)
{
    test_image t;
    t.vector(1, 0x1000);
    t.words(0x1000, {
        0x6100, 0x000E,  // 1000 bsr.w $1010
        0x4E71,          // 1004 nop: the return address
        0x46FC, 0x2700,  // 1006 move #$2700,sr
        0x7000,          // 100A moveq #0,d0: the continuation
        0x60F2,          // 100C bra.s $1000: back to the root (an exit, not an entry again)
        0x4E71,          // 100E
        0x5340,          // 1010 subq.w #1,d0
        0x66FC,          // 1012 bne.s $1010: a back-edge to the routine's own root
        0x4E75,          // 1014 rts
    });
    code_image image = t.image();
    std::vector<routine_plan> plans = plan_routines(image, {});
    std::map<uint32_t, const routine_plan*> owner = entries_of(plans);
    ASSERT_EQ(plans.size(), 2u);
    EXPECT_EQ(plans[0].root, 0x1000u);
    EXPECT_EQ(plans[1].root, 0x1010u);  // the call target is a root of its own
    EXPECT_EQ(plans[0].entries, (std::vector<uint32_t>{0x1000, 0x1004, 0x100A}));
    EXPECT_EQ(plans[1].entries, (std::vector<uint32_t>{0x1010}));
    for (const auto& [pc, plan] : owner) {
        EXPECT_EQ(pc & 1, 0u);
        EXPECT_GE(region_of(pc), 0);
    }
}

TEST(Translator, JumpTablesInPlainSightBecomeRoots)
{
    test_image t;
    t.vector(1, 0x1000);
    t.words(0x1000, {
        0x303B, 0x0006,  // 1000 move.w $1008(pc,d0.w),d0
        0x4EFB, 0x0002,  // 1004 jmp $1008(pc,d0.w)
        0x0010, 0x0020,  // 1008 offsets: $1018, $1028
        0xFFFF,          // 100C: an odd target ends the table
    });
    t.words(0x1018, {0x4E75});
    t.words(0x1028, {0x4E75});
    t.words(0x1100, {
        0x207B, 0x0006,  // 1100 movea.l $1108(pc,d0.w),a0
        0x4ED0,          // 1104 jmp (a0)
        0x4E71,          // 1106
        0x0000, 0x1200,  // 1108 $1200
        0x0000, 0x1300,  // 110C $1300
        0x0001, 0x0001,  // 1110 odd: the end
    });
    t.words(0x1200, {0x4E75});
    t.words(0x1300, {0x4E75});
    t.words(0x1400, {
        0x4EFB, 0x0002,  // 1400 jmp $1404(pc,d0.w)
        0x6000, 0x0010,  // 1404 bra.w $1416
        0x6000, 0x0012,  // 1408 bra.w $141C
        0x4E75,          // 140C rts: not a branch, the end
    });
    t.vector(2, 0x1100);
    t.vector(3, 0x1400);
    code_image image = t.image();
    std::set<uint32_t> roots;
    for (const routine_plan& p : plan_routines(image, {})) roots.insert(p.root);
    for (uint32_t pc : {0x1018u, 0x1028u, 0x1200u, 0x1300u, 0x1404u, 0x1408u})
        EXPECT_EQ(roots.count(pc), 1u) << std::hex << pc;
    EXPECT_EQ(roots.count(0x140Cu), 0u);
}

TEST(Translator, StopIsLeftToTheInterpreter)
{
    test_image t;
    t.vector(1, 0x1000);
    t.words(0x1000, {0x7001, 0x4E72, 0x2000, 0x4E75});  // moveq #1,d0; stop #$2000; rts
    code_image image = t.image();
    std::vector<routine_plan> plans = plan_routines(image, {0x1002});
    ASSERT_EQ(plans.size(), 1u);  // the listed STOP is no root
    ASSERT_EQ(plans[0].code.size(), 1u);
    std::string text = write_routine(plans[0], "r").code;
    EXPECT_NE(text.find("next_pc = 0x001002;"), std::string::npos);  // exits in front of STOP
}

}  // namespace
