// Unit tests of the kit: disassembly of every instruction class, lengths, and
// the execute semantics the engine relies on (budget, end of slice, interrupt
// entry, the stopped state, register access, access order).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cpu68k/cpu68k.h"
#include "cpu68k/decode.h"

// A recording flat memory: every data access is logged in order.
namespace {

constexpr uint32_t MEMORY_SIZE = 1u << 24;
uint8_t* memory;

struct access {
    char kind;  // 'r' read, 'w' write
    uint32_t address;
    uint32_t value;
    bool operator==(const access&) const = default;
};
std::vector<access> accesses;
uint32_t end_slice_address = 0xFFFFFFFF;

uint32_t peek16(uint32_t a)
{
    a &= 0xFFFFFE;
    return uint32_t(memory[a]) << 8 | memory[a + 1];
}
void poke16(uint32_t a, uint32_t v)
{
    a &= 0xFFFFFE;
    memory[a] = uint8_t(v >> 8);
    memory[a + 1] = uint8_t(v);
}

}  // namespace

uint32_t interp_read8(uint32_t a)
{
    uint32_t v = memory[a & 0xFFFFFF];
    accesses.push_back({'r', a & 0xFFFFFF, v});
    return v;
}
uint32_t interp_read16(uint32_t a)
{
    uint32_t v = peek16(a);
    accesses.push_back({'r', a & 0xFFFFFE, v});
    return v;
}
uint32_t interp_read32(uint32_t a)
{
    uint32_t hi = interp_read16(a);
    return hi << 16 | interp_read16(a + 2);
}
void interp_write8(uint32_t a, uint32_t v)
{
    accesses.push_back({'w', a & 0xFFFFFF, v & 0xFF});
    memory[a & 0xFFFFFF] = uint8_t(v);
    if ((a & 0xFFFFFF) == end_slice_address) c68_end_timeslice();
}
void interp_write16(uint32_t a, uint32_t v)
{
    accesses.push_back({'w', a & 0xFFFFFE, v & 0xFFFF});
    poke16(a, v);
    if ((a & 0xFFFFFE) == end_slice_address) c68_end_timeslice();
}
void interp_write32(uint32_t a, uint32_t v)
{
    interp_write16(a, v >> 16);
    interp_write16(a + 2, v);
}
uint32_t interp_fetch16(uint32_t a) { return peek16(a); }
uint32_t interp_fetch32(uint32_t a) { return peek16(a) << 16 | peek16(a + 2); }
uint32_t interp_read_pcrel8(uint32_t a) { return interp_read8(a); }
uint32_t interp_read_pcrel16(uint32_t a) { return interp_read16(a); }
uint32_t interp_read_pcrel32(uint32_t a) { return interp_read32(a); }
uint32_t interp_read_dasm16(uint32_t a) { return peek16(a); }
uint32_t interp_read_dasm32(uint32_t a) { return peek16(a) << 16 | peek16(a + 2); }

namespace {

constexpr uint32_t CODE = 0x1000;
constexpr uint32_t STACK = 0x8000;
constexpr uint32_t HANDLER = 0x4000;

class kit : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!memory) {
            memory = static_cast<uint8_t*>(calloc(MEMORY_SIZE, 1));
            c68_init();
            c68_set_cpu_type(C68_CPU_68000);
        }
        memset(memory, 0, 0x10000);
        for (int v = 2; v < 64; v++) {  // every vector points at the handler
            poke16(uint32_t(v) * 4, HANDLER >> 16);
            poke16(uint32_t(v) * 4 + 2, HANDLER & 0xFFFF);
        }
        for (uint32_t a = HANDLER; a < HANDLER + 32; a += 2) poke16(a, 0x4E71);  // NOPs
        c68_set_reg(C68_SR, 0x2700);
        for (int i = 0; i < 16; i++) c68_set_reg(C68_D0 + i, 0);
        c68_set_reg(C68_A0 + 7, STACK);
        c68_set_reg(C68_USP, 0x7000);
        c68_set_reg(C68_PC, CODE);
        c68_set_irq(0);
        c68_set_stopped(0);
        end_slice_address = 0xFFFFFFFF;
        accesses.clear();
    }
    void code(const std::vector<uint16_t>& words)
    {
        uint32_t a = CODE;
        for (uint16_t w : words) poke16(a, w), a += 2;
    }
};

TEST_F(kit, budget_of_one_runs_exactly_one_instruction)
{
    code({0x4E71, 0x4E71, 0x4E71});
    EXPECT_EQ(c68_execute(1), 4);
    EXPECT_EQ(c68_get_reg(C68_PC), CODE + 2);
    // A larger budget runs until it is used up: three 4-cycle NOPs for 10.
    EXPECT_EQ(c68_execute(6), 8);
}

TEST_F(kit, end_timeslice_from_a_memory_function_stops_after_the_instruction)
{
    code({0x33C0, 0x0010, 0x0000, 0x4E71, 0x4E71});  // MOVE.W D0,$100000.L; NOP; NOP
    end_slice_address = 0x100000;
    EXPECT_EQ(c68_execute(1000), 16);
    EXPECT_EQ(c68_get_reg(C68_PC), CODE + 6);
    EXPECT_EQ(c68_execute(4), 4);  // the next call runs normally
}

TEST_F(kit, interrupt_is_taken_first_with_its_frame_and_44_cycles)
{
    code({0x4E71});
    c68_set_reg(C68_SR, 0x2013);  // mask 0, X C Z... flags set
    c68_set_irq(3);
    int used = c68_execute(1);
    EXPECT_EQ(used, 44 + 4);  // entry, then one handler instruction
    EXPECT_EQ(c68_get_reg(C68_PC), HANDLER + 2);
    EXPECT_EQ(c68_get_reg(C68_SR), 0x2313u);
    EXPECT_EQ(c68_get_reg(C68_A0 + 7), STACK - 6);
    std::vector<access> want = {
        {'w', STACK - 4, CODE >> 16}, {'w', STACK - 2, CODE & 0xFFFF}, {'w', STACK - 6, 0x2013},
        {'r', 0x6C, 0},               {'r', 0x6E, HANDLER},
    };
    EXPECT_EQ(accesses, want);
    // Level-triggered: still asserted, but the raised mask keeps it out.
    accesses.clear();
    EXPECT_EQ(c68_execute(1), 4);
    EXPECT_TRUE(accesses.empty());
}

TEST_F(kit, interrupt_in_user_mode_switches_to_the_supervisor_stack)
{
    code({0x4E71});
    c68_set_reg(C68_SR, 0x0000);  // raw: A7 stays, and is now the user stack
    EXPECT_EQ(c68_get_reg(C68_USP), STACK);
    EXPECT_EQ(c68_get_reg(C68_ISP), 0x7000u);
    c68_set_irq(2);
    c68_execute(1);
    EXPECT_EQ(c68_get_reg(C68_A0 + 7), 0x7000u - 6);
    EXPECT_EQ(c68_get_reg(C68_USP), STACK);
    EXPECT_EQ(peek16(0x7000 - 6), 0x0000u);
}

TEST_F(kit, level_not_above_the_mask_is_not_taken)
{
    code({0x4E71});
    c68_set_reg(C68_SR, 0x2300);
    c68_set_irq(3);
    EXPECT_EQ(c68_execute(1), 4);
    EXPECT_EQ(c68_get_reg(C68_PC), CODE + 2);
}

TEST_F(kit, stop_waits_until_an_interrupt_clears_the_stopped_state)
{
    code({0x4E72, 0x2000, 0x4E71});  // STOP #$2000
    EXPECT_EQ(c68_execute(100), 100);  // the rest of the budget passes stopped
    EXPECT_TRUE(c68_is_stopped());
    EXPECT_EQ(c68_execute(50), 50);
    EXPECT_EQ(c68_get_reg(C68_PC), CODE + 4);
    c68_set_irq(1);
    EXPECT_EQ(c68_execute(1), 44 + 4);
    EXPECT_FALSE(c68_is_stopped());
    EXPECT_EQ(c68_get_reg(C68_PC), HANDLER + 2);
    // The pushed PC is the instruction after STOP.
    EXPECT_EQ(peek16(STACK - 2), CODE + 4);
}

TEST_F(kit, set_stopped_holds_execution)
{
    code({0x4E71});
    c68_set_stopped(1);
    EXPECT_EQ(c68_execute(10), 10);
    EXPECT_EQ(c68_get_reg(C68_PC), CODE);
    c68_set_stopped(0);
    EXPECT_EQ(c68_execute(1), 4);
}

TEST_F(kit, long_writes_follow_the_access_order)
{
    // MOVE.L D0,-(A2): low word first; MOVE.L D0,(A2)+: high word first.
    code({0x2500, 0x24C0});
    c68_set_reg(C68_D0, 0x11223344);
    c68_set_reg(C68_A0 + 2, 0x100010);
    c68_execute(1);
    c68_execute(1);
    std::vector<access> want = {{'w', 0x10000E, 0x3344}, {'w', 0x10000C, 0x1122},
                                {'w', 0x10000C, 0x1122}, {'w', 0x10000E, 0x3344}};
    EXPECT_EQ(accesses, want);
}

TEST_F(kit, movem_to_predecrement_stores_from_the_highest_register_low_word_first)
{
    code({0x48E0, 0xF000});  // MOVEM.L D0-D3,-(A0)
    for (int i = 0; i < 4; i++) c68_set_reg(C68_D0 + i, 0x10001u * uint32_t(i + 1));
    c68_set_reg(C68_A0, 0x100100);
    EXPECT_EQ(c68_execute(1), 40);
    ASSERT_EQ(accesses.size(), 8u);
    EXPECT_EQ(accesses.front(), (access{'w', 0x1000FE, 0x0004}));
    EXPECT_EQ(accesses.back(), (access{'w', 0x1000F0, 0x0001}));
    EXPECT_EQ(c68_get_reg(C68_A0), 0x1000F0u);
}

TEST_F(kit, exceptions_write_the_frame_then_read_the_vector_and_cost_34)
{
    code({0x86C3});  // DIVU.W D3,D3 with D3 = 0
    c68_set_reg(C68_D0 + 3, 0x12340000);
    EXPECT_EQ(c68_execute(1), 140 + 34);  // the handler has not started
    EXPECT_EQ(c68_get_reg(C68_D0 + 3), 0x12340000u);
    EXPECT_EQ(peek16(STACK - 2), CODE + 2);  // return address: the next instruction
    EXPECT_EQ(accesses[0], (access{'w', STACK - 4, 0}));
    EXPECT_EQ(accesses[3], (access{'r', 0x14, 0}));
}

TEST_F(kit, division_and_multiply_edge_values)
{
    // DIVS.W D1,D0 with D0 = 0x80000000 and D1 = -1 gives 0 with Z set.
    code({0x81C1, 0xC2FC, 0x0000});  // DIVS.W D1,D0; MULU.W #0,D1
    c68_set_reg(C68_D0, 0x80000000);
    c68_set_reg(C68_D0 + 1, 0xFFFF);
    EXPECT_EQ(c68_execute(1), 158);
    EXPECT_EQ(c68_get_reg(C68_D0), 0u);
    EXPECT_EQ(c68_get_reg(C68_SR) & 0x0F, 0x04u);
    EXPECT_EQ(c68_execute(1), 42);  // no 1 bits in the multiplier: the table value
}

// Project values that the outside vectors do not pin down (they differ from
// the chip there): one instruction each, from a given state.
struct value_case {
    const char* name;
    std::vector<uint16_t> words;
    uint32_t sr_before;
    uint32_t d0, d1, a0_word;  // D0, D1, and the word at (A0) = 0x2000
    uint32_t d0_after, ccr_after;
    int cycles;
    bool trapped;
};

TEST_F(kit, project_flag_and_cost_values)
{
    const value_case cases[] = {
        // ABCD D1,D0: V = bit 7 of (NOT low AND result); Z only cleared.
        {"abcd 38+45", {0xC101}, 0x2004, 0x38, 0x45, 0, 0x83, 0x0A, 6, false},
        {"abcd 01+99", {0xC101}, 0x2004, 0x01, 0x99, 0, 0x00, 0x15, 6, false},
        // CHK (A0),D0 with bound 5.
        {"chk negative", {0x4190}, 0x2000, 0xFFFF, 0, 5, 0xFFFF, 0x08, 14 + 34, true},
        {"chk zero", {0x4190}, 0x2008, 0, 0, 5, 0, 0x0C, 14, false},
        {"chk above", {0x4190}, 0x2008, 6, 0, 5, 6, 0x00, 14 + 34, true},
        // DIVU.W #3,D0: overflow sets V only; DIVS.W D1,D0 -7 / -2.
        {"divu overflow", {0x80FC, 0x0003}, 0x2000, 0x00030000, 0, 0, 0x00030000, 0x02, 144, false},
        {"divs signed", {0x81C1}, 0x2000, 0xFFFFFFF9, 0xFFFE, 0, 0xFFFF0003, 0x00, 158, false},
        // MULS.W #7,D0: the product, and 2 per bit change of the multiplier.
        {"muls", {0xC1FC, 0x0007}, 0x2000, 0x1234FFFF, 0, 0, 0xFFFFFFF9, 0x08, 42 + 4, false},
        // ROR.W D1,D0: counts are taken mod 64, 2 cycles per position.
        {"ror by 64", {0xE278}, 0x2001, 0x1234, 0x40, 0, 0x1234, 0x00, 6, false},
        {"ror by 17", {0xE278}, 0x2000, 0x0001, 0x11, 0, 0x8000, 0x09, 6 + 34, false},
        // LSL.W D1,D0 at the width keeps the last bit out; beyond it clears.
        {"lsl by 16", {0xE368}, 0x2000, 0x0001, 16, 0, 0, 0x15, 6 + 32, false},
        {"lsl by 17", {0xE368}, 0x2000, 0x0001, 17, 0, 0, 0x04, 6 + 34, false},
        // ASR.W D1,D0 from the width on fills with the sign.
        {"asr by 20", {0xE260}, 0x2000, 0x8000, 20, 0, 0xFFFF, 0x19, 6 + 40, false},
        // ADD.L D1,D0 6; ADDQ.W #2,A0 4 and SUBQ.W #2,A0 8; BCLR D1,D0 10.
        {"add.l", {0xD081}, 0x2000, 1, 2, 0, 3, 0x00, 6, false},
        {"addq.w an", {0x5448}, 0x2000, 0, 0, 0, 0, 0x00, 4, false},
        {"subq.w an", {0x5548}, 0x2000, 0, 0, 0, 0, 0x00, 8, false},
        {"bclr low bit", {0x0380}, 0x2000, 1, 0, 0, 0, 0x00, 10, false},
    };
    for (const value_case& c : cases) {
        SetUp();
        code(c.words);
        c68_set_reg(C68_SR, c.sr_before);
        c68_set_reg(C68_D0, c.d0);
        c68_set_reg(C68_D0 + 1, c.d1);
        c68_set_reg(C68_A0, 0x2000);
        poke16(0x2000, c.a0_word);
        EXPECT_EQ(c68_execute(1), c.cycles) << c.name;
        EXPECT_EQ(c68_get_reg(C68_D0), c.d0_after) << c.name;
        EXPECT_EQ(c68_get_reg(C68_SR) & 0x1F, c.ccr_after) << c.name;
        EXPECT_EQ(c68_get_reg(C68_PC) == HANDLER, c.trapped) << c.name;
    }
}

struct dasm_case {
    std::vector<uint16_t> words;
    const char* text;
};

TEST_F(kit, disassembles_every_instruction_class)
{
    const dasm_case cases[] = {
        {{0x4E71}, "nop"},
        {{0x7001}, "moveq   #$1,d0"},
        {{0x70FF}, "moveq   #-$1,d0"},
        {{0x2200}, "move.l  d0,d1"},
        {{0x20C0}, "move.l  d0,(a0)+"},
        {{0x3102}, "move.w  d2,-(a0)"},
        {{0x2142, 0x0008}, "move.l  d2,$8(a0)"},
        {{0x3030, 0x1004}, "move.w  $4(a0,d1.w),d0"},
        {{0x3079, 0x00C0, 0x0000}, "movea.w $c00000.l,a0"},
        {{0x43F9, 0x0010, 0x0000}, "lea     $100000.l,a1"},
        {{0x41FA, 0x0010}, "lea     $1012(pc),a0"},
        {{0x487A, 0xFFFE}, "pea     $1000(pc)"},
        {{0x0800, 0x0003}, "btst    #3,d0"},
        {{0x0140}, "bchg    d0,d0"},
        {{0x6702}, "beq.s   $1004"},
        {{0x6100, 0x0010}, "bsr.w   $1012"},
        {{0x60FE}, "bra.s   $1000"},
        {{0x51CF, 0xFFFC}, "dbra    d7,$ffe"},
        {{0x57C0}, "seq     d0"},
        {{0x48E7, 0xFFFE}, "movem.l d0-d7/a0-a6,-(a7)"},
        {{0x4CDF, 0x7FFF}, "movem.l (a7)+,d0-d7/a0-a6"},
        {{0x4C90, 0x0301}, "movem.w (a0),d0/a0-a1"},
        {{0xC8FC, 0x04D2}, "mulu.w  #$4d2,d4"},
        {{0x81C1}, "divs.w  d1,d0"},
        {{0x4180}, "chk.w   d0,d0"},
        {{0xE54C}, "lsl.w   #2,d4"},
        {{0xE0A9}, "lsr.l   d0,d1"},
        {{0xE3D0}, "lsl.w   (a0)"},
        {{0xE5B8}, "rol.l   d2,d0"},
        {{0x0640, 0x1234}, "addi.w  #$1234,d0"},
        {{0x0C80, 0x0001, 0x0000}, "cmpi.l  #$10000,d0"},
        {{0x027C, 0xF8FF}, "andi.w  #$f8ff,sr"},
        {{0x0A3C, 0x0010}, "eori.b  #$10,ccr"},
        {{0x46FC, 0x2700}, "move.w  #$2700,sr"},
        {{0x40C0}, "move.w  sr,d0"},
        {{0x44D0}, "move.w  (a0),ccr"},
        {{0x4E60}, "move.l  a0,usp"},
        {{0x4E69}, "move.l  usp,a1"},
        {{0xC141}, "exg     d0,d1"},
        {{0xC38A}, "exg     d1,a2"},
        {{0xC30A}, "abcd    -(a2),-(a1)"},
        {{0x8F03}, "sbcd    d3,d7"},
        {{0x4800}, "nbcd    d0"},
        {{0xD142}, "addx.w  d2,d0"},
        {{0x9389}, "subx.l  -(a1),-(a1)"},
        {{0xB308}, "cmpm.b  (a0)+,(a1)+"},
        {{0xD3C0}, "adda.l  d0,a1"},
        {{0xB0FC, 0x8000}, "cmpa.w  #$8000,a0"},
        {{0xB141}, "eor.w   d0,d1"},
        {{0xD050}, "add.w   (a0),d0"},
        {{0x8368, 0x0010}, "or.w    d1,$10(a0)"},
        {{0x5248}, "addq.w  #1,a0"},
        {{0x5180}, "subq.l  #8,d0"},
        {{0x4A38, 0x1234}, "tst.b   $1234.w"},
        {{0x4280}, "clr.l   d0"},
        {{0x4458}, "neg.w   (a0)+"},
        {{0x4EB9, 0x00C1, 0x1A84}, "jsr     $c11a84.l"},
        {{0x4ED0}, "jmp     (a0)"},
        {{0x4EFB, 0x0004}, "jmp     $1006(pc,d0.w)"},
        {{0x4841}, "swap    d1"},
        {{0x48C0}, "ext.l   d0"},
        {{0x4AC0}, "tas     d0"},
        {{0x0188, 0x0004}, "movep.w d0,$4(a0)"},
        {{0x4E41}, "trap    #1"},
        {{0x4E56, 0xFFF8}, "link    a6,#-$8"},
        {{0x4E5E}, "unlk    a6"},
        {{0x4E72, 0x2000}, "stop    #$2000"},
        {{0x4E73}, "rte"},
        {{0x4E75}, "rts"},
        {{0x4AFC}, "illegal"},
        {{0xA123}, "dc.w    $a123"},
        {{0xF000}, "dc.w    $f000"},
        {{0x4E74}, "dc.w    $4e74"},
    };
    for (const dasm_case& c : cases) {
        uint32_t a = CODE;
        for (uint16_t w : c.words) poke16(a, w), a += 2;
        char buffer[136];
        unsigned length = c68_disassemble(buffer, CODE, C68_CPU_68000);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(length, 2 * c.words.size()) << c.text;
    }
}

TEST_F(kit, disassembly_length_matches_the_decoded_length_for_every_opcode)
{
    const c68_decoded* table = c68_decode_table();
    char buffer[136];
    int legal = 0;
    for (unsigned op = 0; op < 65536; op++) {
        poke16(CODE, op);
        poke16(CODE + 2, 0);
        ASSERT_EQ(c68_disassemble(buffer, CODE, C68_CPU_68000), table[op].length) << std::hex << op;
        if (table[op].legality == LEGAL) legal++;
    }
    // The 68000 defines this many opcode words (all encodings, ILLEGAL aside).
    EXPECT_GT(legal, 40000);
    EXPECT_EQ(table[0x4AFC].legality, RAISES_ILLEGAL);
    EXPECT_EQ(table[0xA000].legality, RAISES_LINE_A);
    EXPECT_EQ(table[0xFFFF].legality, RAISES_LINE_F);
    EXPECT_EQ(table[0x4E74].legality, RAISES_ILLEGAL);  // RTD is a later processor's
}

TEST_F(kit, undefined_encodings_raise_their_vectors_at_the_opcode_address)
{
    struct {
        uint16_t op;
        uint32_t vector;
        int cycles;
    } cases[] = {{0x4AFC, 4, 4 + 34}, {0x4E74, 4, 34}, {0xA000, 10, 4 + 34}, {0xFFFF, 11, 4 + 34}, {0xF200, 11, 34}};
    for (auto& c : cases) {
        SetUp();
        poke16(c.vector * 4 + 2, 0x4100);
        code({c.op});
        EXPECT_EQ(c68_execute(1), c.cycles) << std::hex << c.op;
        EXPECT_EQ(peek16(STACK - 2), CODE) << std::hex << c.op;
        EXPECT_EQ(c68_get_reg(C68_PC), 0x4100u);
    }
}

}  // namespace
