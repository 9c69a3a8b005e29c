// The support functions at the head of the generated units, compiled here
// from the very text the translator writes into them: the arithmetic, shift
// and divide rules at their edges, and memory through the page table.
#include <gtest/gtest.h>

#include "machine/native.h"
#include "translator/tests/machine.h"

#include "support_functions.inc"

namespace {

// Feeds the support functions values at the edges of their rules and checks results, flags and
// memory effects. The arithmetic, shift and divide tests are tables: flags_of spreads a row's CCR
// bits into flag_bytes, the function works on them, and ccr_of packs them again for a single
// comparison. The memory tests use the fixture machine instead, so each begins with machine_reset,
// which also empties the access log they check.
enum : int { C = 1, V = 2, Z = 4, N = 8, X = 16 };  // condition codes as CCR bits
constexpr int ALL = X | N | Z | V | C;

flag_bytes flags_of(int ccr)
{
    // The values stand in the order x, n, z, v, c, so X | C, which is 17, becomes {1, 0, 0, 0, 1}.
    return {uint8_t((ccr >> 4) & 1), uint8_t((ccr >> 3) & 1), uint8_t((ccr >> 2) & 1), uint8_t((ccr >> 1) & 1),
            uint8_t(ccr & 1)};
}

// The inverse of flags_of as long as each field is 0 or 1; a larger value would spill into a
// neighbouring bit.
int ccr_of(const flag_bytes& f) { return f.x << 4 | f.n << 3 | f.z << 2 | f.v << 1 | f.c; }

using rule = uint32_t (*)(uint32_t, uint32_t, flag_bytes&);

// ccr_in often holds the opposite of the expected flags, so that a flag the function forgets to
// set or clear shows up in ccr_out.
struct rule_case {
    const char* name;
    rule fn;
    uint32_t a, b;  // (src, dst) or (value, count)
    int ccr_in;
    uint32_t result;
    int ccr_out;
};

// A compare yields flags only; the comma expression adds a result of 0 so that it fits the rule
// signature. The result column of the cmp rows therefore says nothing about the compare.
uint32_t cmp8(uint32_t s, uint32_t d, flag_bytes& f) { return alu_cmp8(s, d, f), 0; }
uint32_t cmp16(uint32_t s, uint32_t d, flag_bytes& f) { return alu_cmp16(s, d, f), 0; }
uint32_t cmp32(uint32_t s, uint32_t d, flag_bytes& f) { return alu_cmp32(s, d, f), 0; }

// The source comes first, so sub8 with 1 and 0 is 0 - 1 = 0xFF with a borrow in X and C. A compare
// sets N, Z, V and C in the same way but leaves X alone: 0x7FFF - 0xFFFF gives 0x8000, hence N, V
// and C.
TEST(SupportFunctions, ArithmeticAndShiftRules)
{
    // Shift counts work modulo 64, so 64 acts as 0, which clears C and keeps X. Otherwise X and C
    // take the last bit shifted out: lsl16 of 1 by 16 pushes out the 1, by 17 a zero after it. asr
    // keeps feeding in the sign, so 0x8000 by 20 gives 0xFFFF. asl sets V if the sign changes at
    // any step: 0xFFFF by 15 has only ones passing through the top bit and leaves V clear, while 1
    // by 16 sets it.
    const rule_case table[] = {
        {"add8 carry out", alu_add8, 1, 0xFF, 0, 0x00, X | Z | C},
        {"add8 into the sign", alu_add8, 1, 0x7F, X | C, 0x80, N | V},
        {"add16 0x7FFF + 1", alu_add16, 0x7FFF, 1, X | C, 0x8000, N | V},
        {"add16 ignores the upper bits", alu_add16, 0xFFFF0001, 0x0001FFFF, 0, 0x0000, X | Z | C},
        {"add32 two signs", alu_add32, 0x80000000, 0x80000000, 0, 0, X | Z | V | C},
        {"sub8 0 - 1", alu_sub8, 1, 0, 0, 0xFF, X | N | C},
        {"sub16 0x8000 - 1", alu_sub16, 1, 0x8000, X | C, 0x7FFF, V},
        {"sub16 0 - 1", alu_sub16, 1, 0, 0, 0xFFFF, X | N | C},
        {"sub32 0 - 1", alu_sub32, 1, 0, 0, 0xFFFFFFFF, X | N | C},
        {"cmp8 keeps X set", cmp8, 1, 0, X, 0, X | N | C},
        {"cmp16 -1 against 0xFFFF", cmp16, 0xFFFF, 0xFFFF, X | N | V | C, 0, X | Z},
        {"cmp16 -1 against 0x7FFF", cmp16, 0xFFFF, 0x7FFF, 0, 0, N | V | C},
        {"cmp32 keeps X clear", cmp32, 0x80000000, 0x7FFFFFFF, 0, 0, N | V | C},
        {"cmp32 keeps X set", cmp32, 5, 5, X, 0, X | Z},
        {"lsl16 by 1", alu_lsl16, 0x8001, 1, 0, 0x0002, X | C},
        {"lsl16 by 16: bit 0 last out", alu_lsl16, 0x0001, 16, 0, 0, X | Z | C},
        {"lsl16 by 17: all gone", alu_lsl16, 0xFFFF, 17, X | C, 0, Z},
        {"lsl16 by 64 is by 0: C clear, X kept", alu_lsl16, 0x8001, 64, X | V | C, 0x8001, X | N},
        {"lsl16 by 0 on zero", alu_lsl16, 0, 0, Z | C, 0, Z},
        {"lsr16 by 16: bit 15 last out", alu_lsr16, 0x8000, 16, 0, 0, X | Z | C},
        {"lsr16 by 17", alu_lsr16, 0x8000, 17, X | C, 0, Z},
        {"lsr16 by 8", alu_lsr16, 0x0180, 8, 0, 0x0001, X | C},
        {"asr16 by 20 fills with the sign", alu_asr16, 0x8000, 20, 0, 0xFFFF, X | N | C},
        {"asr16 by 16 of a positive value", alu_asr16, 0x7FFF, 16, X | C, 0, Z},
        {"asr16 by 15", alu_asr16, 0x4000, 15, 0, 0, X | Z | C},
        {"asr16 by 2", alu_asr16, 0x8002, 2, 0, 0xE000, X | N | C},
        {"asl16 0x4000 by 1: sign changed", alu_asl16, 0x4000, 1, 0, 0x8000, N | V},
        {"asl16 0xC000 by 1: sign kept", alu_asl16, 0xC000, 1, 0, 0x8000, X | N | C},
        {"asl16 0xFFFF by 15: top bits all ones", alu_asl16, 0xFFFF, 15, 0, 0x8000, X | N | C},
        {"asl16 1 by 16", alu_asl16, 0x0001, 16, 0, 0, X | Z | V | C},
        {"asl16 1 by 17", alu_asl16, 0x0001, 17, X | C, 0, Z | V},
        {"asl16 0 by 20", alu_asl16, 0, 20, X | V | C, 0, Z},
        {"asl16 by 0", alu_asl16, 0x4000, 0, X | V | C, 0x4000, X},
        {"lsl32 by 32: bit 0 last out", alu_lsl32, 0x00000001, 32, 0, 0, X | Z | C},
        {"lsl32 by 33", alu_lsl32, 0xFFFFFFFF, 33, X | C, 0, Z},
        {"lsl32 by 1", alu_lsl32, 0x80000000, 1, 0, 0, X | Z | C},
        {"lsr32 by 32: bit 31 last out", alu_lsr32, 0x80000000, 32, 0, 0, X | Z | C},
        {"lsr32 by 33", alu_lsr32, 0x80000000, 33, X | C, 0, Z},
        {"asr32 0x40000000 by 32", alu_asr32, 0x40000000, 32, X | C, 0, Z},
        {"asr32 0x80000000 by 32", alu_asr32, 0x80000000, 32, 0, 0xFFFFFFFF, X | N | C},
        {"asr32 0x80000000 by 31", alu_asr32, 0x80000000, 31, X | C, 0xFFFFFFFF, N},
        {"asr32 by 64 is by 0", alu_asr32, 0x80000000, 64, X | C, 0x80000000, X | N},
    };
    // The checks are EXPECT, so one failing row does not hide the others, and the trace names the
    // row.
    for (const rule_case& k : table) {
        SCOPED_TRACE(k.name);
        flag_bytes f = flags_of(k.ccr_in);
        EXPECT_EQ(k.fn(k.a, k.b, f), k.result);
        EXPECT_EQ(ccr_of(f), k.ccr_out) << "XNZVC";
    }
}

// Only the low word of the divisor counts, so 0x10000 is a zero divisor, the one case that returns
// 0. The quotient goes into the low word and the remainder into the high word: 100 / 7 is 14
// remainder 2, or 0x0002000E. 0x00020001 / 2 would be 0x10000, one more than fits, so dn stays as
// it was and the function still returns 1. 0x0002FFFD / 3 is 0xFFFF, the largest that fits, and N
// follows its bit 15. X is kept throughout.
TEST(SupportFunctions, WordDivide)
{
    struct divide_case {
        const char* name;
        uint32_t divisor, dn;
        int ccr_in;
        int returned;
        uint32_t dn_out;
        int ccr_out;
    } table[] = {
        {"zero divisor changes nothing", 0x10000, 0x12345678, ALL, 0, 0x12345678, ALL},
        {"overflow sets V alone", 2, 0x00020001, X | N | C, 1, 0x00020001, X | N | V | C},
        {"100 / 7", 7, 100, N | Z | V | C, 1, 0x0002000E, 0},
        {"quotient 0xFFFF", 3, 0x0002FFFD, X | Z, 1, 0x0000FFFF, X | N},
        {"quotient 0", 9, 5, 0, 1, 0x00050000, Z},
    };
    for (const divide_case& k : table) {
        SCOPED_TRACE(k.name);
        flag_bytes f = flags_of(k.ccr_in);
        // alu_divu16 changes its dn argument in place, so it gets a copy of the row's value.
        uint32_t dn = k.dn;
        EXPECT_EQ(alu_divu16(k.divisor, dn, f), k.returned);
        EXPECT_EQ(dn, k.dn_out);
        EXPECT_EQ(ccr_of(f), k.ccr_out) << "XNZVC";
    }
}

// The routine's cycle count, which the memory functions hand to the slow paths.
constexpr int64_t NOW = 4321;

TEST(SupportFunctions, MemoryThroughThePageTable)
{
    machine_reset(map_mode::mapped);
    poke32(0x100000, 0x12345678);
    EXPECT_EQ(mem_read16(0x100001, NOW), 0x1234u) << "bit 0 dropped";
    EXPECT_EQ(mem_read8(0xFF100003, NOW), 0x78u) << "bits 24-31 dropped";
    // The long at 0xFFFFFE has its high word at the end of the last page and its low word at
    // address 0.
    poke16(0xFFFFFE, 0xAAAA);
    poke16(0x000000, 0xBBBB);
    EXPECT_EQ(mem_read32(0xFFFFFE, NOW), 0xAAAABBBBu) << "the low word wraps to 0";

    mem_write16(0x100011, 0xCDEF, NOW);
    // Unlike a word access, a byte access keeps bit 0: it hits the low byte of the word at
    // 0x100012, whose high byte is still 0 from the reset.
    mem_write8(0x100013, 0x99, NOW);
    EXPECT_EQ(peek16(0x100010), 0xCDEFu);
    EXPECT_EQ(peek16(0x100012), 0x0099u);
    mem_write32(0xFFFFFE, 0x11112222, NOW);
    EXPECT_EQ(peek16(0xFFFFFE), 0x1111u);
    EXPECT_EQ(peek16(0x000000), 0x2222u);
    // Every page touched so far is mapped, so the slow paths must not have run; this has to be
    // checked before the unmapped accesses below.
    EXPECT_TRUE(access_log().empty());

    // A long on an unmapped page: two word writes through the slow path, the
    // high word first, each seeing the routine's cycle count.
    mem_write32(0x3BFFFE, 0x12345678, NOW);
    // Pages 0x3B and 0x3C are neither RAM nor a device, so the write left nothing but log entries.
    // This read adds the third.
    EXPECT_EQ(mem_read16(0x3C0000, NOW), 0xFFFFu) << "unmapped reads";
    EXPECT_EQ(describe(access_log()),
              describe({{true, 2, 0x3BFFFE, 0x1234}, {true, 2, 0x3C0000, 0x5678}, {false, 2, 0x3C0000, 0xFFFF}}));
    // describe leaves the cycles out, so they need their own check.
    for (const bus_event& e : access_log())
        EXPECT_EQ(e.cycles, NOW);
}

TEST(SupportFunctions, LongAcrossPagesLooksUpEachWord)
{
    machine_reset(map_mode::mapped);
    poke32(0x0FFFFE, 0x01020304);
    // live still holds the page, so the slow path finds the right data. The single log entry shows
    // that the high word, in page 0x0F, took the fast path.
    page_table[BUS_READ_PAGES + 0x10] = nullptr;  // the low word's page only
    EXPECT_EQ(mem_read32(0x0FFFFE, NOW), 0x01020304u);
    EXPECT_EQ(describe(access_log()), describe({{false, 2, 0x100000, 0x0304}}));
}

}  // namespace
