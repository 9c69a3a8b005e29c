// The translator's own rules: every opcode word translates, roots and entries
// obey the routine rules, and the jump tables in plain sight become roots.
#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <map>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "translator/translator_internal.h"

namespace {

// A program ROM image of 2 MB (the first program ROM, then bank 0 of the window)
// and a system ROM, holding the given words at their image offsets.
struct test_image {
    std::vector<uint8_t> program = std::vector<uint8_t>(2 * CODE_REGION_SIZE);
    std::vector<uint8_t> system = std::vector<uint8_t>(SYSTEM_ROM_SIZE);
    code_image image()
    {
        code_image c;
        c.program = program.data();
        c.program_size = program.size();
        c.system = system.data();
        return c;
    }
    void words(uint32_t at, std::initializer_list<uint16_t> list, std::vector<uint8_t>* rom = nullptr)
    {
        std::vector<uint8_t>& bytes = rom ? *rom : program;
        for (uint16_t w : list) {
            bytes[at] = uint8_t(w >> 8);
            bytes[at + 1] = uint8_t(w);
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
    t.words(0x1500, {
        0x303B, 0x0006,  // 1500 move.w $1508(pc,d0.w),d0
        0x4EFB, 0x0002,  // 1504 jmp $1508(pc,d0.w)
        0x0008,          // 1508 offset: $1510
        0x0000,          // 150A: a target inside the table itself ends it
        0x0048,          // 150C ($1550 would be no entry)
    });
    t.words(0x1510, {0x4E75});
    t.words(0x1550, {0x4E75});
    t.vector(2, 0x1100);
    t.vector(3, 0x1400);
    t.vector(4, 0x1500);
    code_image image = t.image();
    std::set<uint32_t> roots;
    for (const routine_plan& p : plan_routines(image, {})) roots.insert(p.root);
    for (uint32_t pc : {0x1018u, 0x1028u, 0x1200u, 0x1300u, 0x1404u, 0x1408u, 0x1510u})
        EXPECT_EQ(roots.count(pc), 1u) << std::hex << pc;
    for (uint32_t pc : {0x140Cu, 0x1508u, 0x1550u})
        EXPECT_EQ(roots.count(pc), 0u) << std::hex << pc;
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

bool translates(const routine_plan& plan, uint32_t pc)
{
    return std::any_of(plan.code.begin(), plan.code.end(), [&](const instruction& in) { return in.pc == pc; });
}

// The uncovered-entry list: a listed address becomes an entry of the routine that
// translates it or a root of its own, once; the rest is ignored.
TEST(Translator, ListedAddressesBecomeEntriesOrRootsOnce)
{
    test_image t;
    t.vector(1, 0x400);
    t.words(0x400, {0x4E71, 0x4E71, 0x6100, 0x01FA, 0x4ED0});  // nop; nop; bsr.w $600; jmp (a0)
    t.words(0x600, {0x4E71, 0x4E71, 0x4E75});
    // Reached only through A0: a counting loop at $500, and code at $5FC that runs into $600.
    t.words(0x500, {0x7003, 0x4E71, 0x51C8, 0xFFFC, 0x4E75});  // moveq #3,d0; nop; dbra d0,$502; rts
    t.words(0x5FC, {0x4E71, 0x4E71});
    t.words(CODE_REGION_SIZE + 0x10, {0x4E71, 0x4E75});  // the window at $200010
    t.words(0x400, {0x4E71, 0x4E75}, &t.system);    // the system ROM at $C00400
    code_image image = t.image();
    std::vector<uint32_t> roots;
    for (const routine_plan& p : plan_routines(image, {})) roots.push_back(p.root);
    ASSERT_EQ(roots, (std::vector<uint32_t>{0x400, 0x600}));

    std::vector<routine_plan> plans = plan_routines(image, {
        0x402,                       // inside the reset routine
        0x500, 0x504, 0x500, 0x500,  // a handler and a PC inside it, repeated
        0x5FC, 0x602,                // code that runs into $600, and a PC both translate
        0x200010, 0xC20400,          // the window, and a mirror of the system ROM's first copy
        0x501, 0x100000, 0x400000, 0xD00000, 0x000040,  // odd, outside the regions, the vectors
    });
    std::map<uint32_t, const routine_plan*> owner = entries_of(plans);  // no entry in two routines
    roots.clear();
    for (const routine_plan& p : plans) roots.push_back(p.root);
    EXPECT_EQ(roots, (std::vector<uint32_t>{0x400, 0x500, 0x5FC, 0x600, 0x200010, 0xC00400}));
    const struct { uint32_t pc, root; } cases[] = {
        {0x402, 0x400},
        {0x500, 0x500},
        {0x504, 0x500},  // not a root of its own: the handler listed before it holds it
        {0x602, 0x5FC},  // once, in the lowest-rooted routine that translates it
        {0x200010, 0x200010},
        {0xC00400, 0xC00400},
        {0xC20400, 0}, {0x501, 0}, {0x100000, 0}, {0x400000, 0}, {0xD00000, 0}, {0x000040, 0},
    };
    for (const auto& c : cases) {
        auto it = owner.find(c.pc);
        EXPECT_EQ(it == owner.end() ? 0 : it->second->root, c.root) << std::hex << c.pc;
    }
    for (const auto& [pc, plan] : owner)
        EXPECT_TRUE(translates(*plan, pc)) << std::hex << plan->root << " entered at " << pc;
    EXPECT_TRUE(translates(plans[3], 0x602));  // the routine at $600 translates it too
}

// The list file as kelvane --dump-misses writes it, read by the program's own reader:
// a file with any other line gives nothing.
TEST(Translator, EntryListIsReadAsTheProgramReadsIt)
{
    char path[] = "/tmp/kelvane-entries-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char text[] = "0002A0\n0001f4\n\nC00400\n";
    ASSERT_EQ(write(fd, text, sizeof text - 1), ssize_t(sizeof text - 1));
    close(fd);
    std::vector<uint32_t> values;
    EXPECT_EQ(read_entry_list(path, &values), 0);
    EXPECT_EQ(values, (std::vector<uint32_t>{0x2A0, 0x1F4, 0xC00400}));

    FILE* f = fopen(path, "w");
    fputs("0002A0\n100000346\n", f);
    fclose(f);
    values.clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_entry_list(path, &values), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("error: ") + path + " is not an uncovered-entry list: line 2 is '100000346', "
              "not a six-digit hexadecimal address\n");
    EXPECT_TRUE(values.empty());
    unlink(path);
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_entry_list(path, &values), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("error: cannot read ") + path + ": No such file or directory\n");
}

}  // namespace
