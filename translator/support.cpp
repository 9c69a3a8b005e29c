// The support functions at the head of each unit: arithmetic with the full
// flag rules, the word and long shifts with their edge rules, the word divide
// and memory through the page table. Each unit holds private copies of the
// kinds its routines use; all copies are the same text. The flags are the
// routine's own record, which it stores back at its exits.
#include "translator/translator_internal.h"

namespace {

const char* const preamble = R"(// The five condition flags while a routine runs, each 0 or 1; the routine
// stores them back into cpu_state at its exits.
struct flag_bytes {
    uint8_t x, n, z, v, c;
};
)";

// Indexed by support_kind.
const char* const texts[SUPPORT_KIND_COUNT] = {
    // SUPPORT_ALU_ADD8, 16, 32: X = C = carry out.
    R"(static inline uint32_t alu_add8(uint32_t src, uint32_t dst, flag_bytes& f)
{
    src &= 0xFF;
    dst &= 0xFF;
    uint32_t r = src + dst;
    f.x = f.c = (r >> 8) & 1;
    r &= 0xFF;
    f.v = (((src ^ r) & (dst ^ r)) >> 7) & 1;
    f.n = r >> 7;
    f.z = r == 0;
    return r;
}
)",
    R"(static inline uint32_t alu_add16(uint32_t src, uint32_t dst, flag_bytes& f)
{
    src &= 0xFFFF;
    dst &= 0xFFFF;
    uint32_t r = src + dst;
    f.x = f.c = (r >> 16) & 1;
    r &= 0xFFFF;
    f.v = (((src ^ r) & (dst ^ r)) >> 15) & 1;
    f.n = r >> 15;
    f.z = r == 0;
    return r;
}
)",
    R"(static inline uint32_t alu_add32(uint32_t src, uint32_t dst, flag_bytes& f)
{
    uint32_t r = src + dst;
    f.x = f.c = r < src;
    f.v = ((src ^ r) & (dst ^ r)) >> 31;
    f.n = r >> 31;
    f.z = r == 0;
    return r;
}
)",
    // SUPPORT_ALU_SUB8, 16, 32: dst - src; X = C = borrow.
    R"(static inline uint32_t alu_sub8(uint32_t src, uint32_t dst, flag_bytes& f)
{
    src &= 0xFF;
    dst &= 0xFF;
    uint32_t r = (dst - src) & 0xFF;
    f.x = f.c = src > dst;
    f.v = (((src ^ dst) & (dst ^ r)) >> 7) & 1;
    f.n = r >> 7;
    f.z = r == 0;
    return r;
}
)",
    R"(static inline uint32_t alu_sub16(uint32_t src, uint32_t dst, flag_bytes& f)
{
    src &= 0xFFFF;
    dst &= 0xFFFF;
    uint32_t r = (dst - src) & 0xFFFF;
    f.x = f.c = src > dst;
    f.v = (((src ^ dst) & (dst ^ r)) >> 15) & 1;
    f.n = r >> 15;
    f.z = r == 0;
    return r;
}
)",
    R"(static inline uint32_t alu_sub32(uint32_t src, uint32_t dst, flag_bytes& f)
{
    uint32_t r = dst - src;
    f.x = f.c = src > dst;
    f.v = ((src ^ dst) & (dst ^ r)) >> 31;
    f.n = r >> 31;
    f.z = r == 0;
    return r;
}
)",
    // SUPPORT_ALU_CMP8, 16, 32: the flags of dst - src; X untouched.
    R"(static inline void alu_cmp8(uint32_t src, uint32_t dst, flag_bytes& f)
{
    src &= 0xFF;
    dst &= 0xFF;
    uint32_t r = (dst - src) & 0xFF;
    f.c = src > dst;
    f.v = (((src ^ dst) & (dst ^ r)) >> 7) & 1;
    f.n = r >> 7;
    f.z = r == 0;
}
)",
    R"(static inline void alu_cmp16(uint32_t src, uint32_t dst, flag_bytes& f)
{
    src &= 0xFFFF;
    dst &= 0xFFFF;
    uint32_t r = (dst - src) & 0xFFFF;
    f.c = src > dst;
    f.v = (((src ^ dst) & (dst ^ r)) >> 15) & 1;
    f.n = r >> 15;
    f.z = r == 0;
}
)",
    R"(static inline void alu_cmp32(uint32_t src, uint32_t dst, flag_bytes& f)
{
    uint32_t r = dst - src;
    f.c = src > dst;
    f.v = ((src ^ dst) & (dst ^ r)) >> 31;
    f.n = r >> 31;
    f.z = r == 0;
}
)",
    // SUPPORT_ALU_LSL16: a count of 0 clears C and keeps X; the logical shifts
    // still shift at the full width and clear only beyond it.
    R"(static inline uint32_t alu_lsl16(uint32_t value, uint32_t count, flag_bytes& f)
{
    uint32_t n = count & 63, r = value & 0xFFFF;
    f.v = 0;
    if (n == 0) {
        f.c = 0;
    } else if (n <= 16) {
        f.x = f.c = (r >> (16 - n)) & 1;
        r = (r << n) & 0xFFFF;
    } else {
        f.x = f.c = 0;
        r = 0;
    }
    f.n = r >> 15;
    f.z = r == 0;
    return r;
}
)",
    R"(static inline uint32_t alu_lsr16(uint32_t value, uint32_t count, flag_bytes& f)
{
    uint32_t n = count & 63, r = value & 0xFFFF;
    f.v = 0;
    if (n == 0) {
        f.c = 0;
    } else if (n <= 16) {
        f.x = f.c = (r >> (n - 1)) & 1;
        r >>= n;
    } else {
        f.x = f.c = 0;
        r = 0;
    }
    f.n = r >> 15;
    f.z = r == 0;
    return r;
}
)",
    // SUPPORT_ALU_ASR16: the arithmetic shifts fill with the sign from the width on.
    R"(static inline uint32_t alu_asr16(uint32_t value, uint32_t count, flag_bytes& f)
{
    uint32_t n = count & 63, r = value & 0xFFFF;
    f.v = 0;
    if (n == 0) {
        f.c = 0;
    } else if (!(count & 0x30)) {
        f.x = f.c = (r >> (n - 1)) & 1;
        r = uint32_t(int32_t(int16_t(r)) >> n) & 0xFFFF;
    } else {
        f.x = f.c = r >> 15;
        r = f.c ? 0xFFFF : 0;
    }
    f.n = r >> 15;
    f.z = r == 0;
    return r;
}
)",
    // SUPPORT_ALU_ASL16: V reports any change of the sign bit along the way.
    R"(static inline uint32_t alu_asl16(uint32_t value, uint32_t count, flag_bytes& f)
{
    uint32_t n = count & 63, v = value & 0xFFFF, r = v;
    if (n == 0) {
        f.c = 0;
        f.v = 0;
    } else if (!(count & 0x30)) {
        f.x = f.c = (v >> (16 - n)) & 1;
        r = (v << n) & 0xFFFF;
        uint32_t top = (0xFFFFu << (15 - n)) & 0xFFFF, bits = v & top;
        f.v = bits != 0 && bits != top;
    } else {
        f.x = f.c = n == 16 ? (v & 1) : 0;
        f.v = v != 0;
        r = 0;
    }
    f.n = r >> 15;
    f.z = r == 0;
    return r;
}
)",
    R"(static inline uint32_t alu_lsl32(uint32_t value, uint32_t count, flag_bytes& f)
{
    uint32_t n = count & 63, r = value;
    f.v = 0;
    if (n == 0) {
        f.c = 0;
    } else if (n <= 32) {
        f.x = f.c = (value >> (32 - n)) & 1;
        r = uint32_t(uint64_t(value) << n);
    } else {
        f.x = f.c = 0;
        r = 0;
    }
    f.n = r >> 31;
    f.z = r == 0;
    return r;
}
)",
    R"(static inline uint32_t alu_lsr32(uint32_t value, uint32_t count, flag_bytes& f)
{
    uint32_t n = count & 63, r = value;
    f.v = 0;
    if (n == 0) {
        f.c = 0;
    } else if (n <= 32) {
        f.x = f.c = (value >> (n - 1)) & 1;
        r = uint32_t(uint64_t(value) >> n);
    } else {
        f.x = f.c = 0;
        r = 0;
    }
    f.n = r >> 31;
    f.z = r == 0;
    return r;
}
)",
    R"(static inline uint32_t alu_asr32(uint32_t value, uint32_t count, flag_bytes& f)
{
    uint32_t n = count & 63, r = value;
    f.v = 0;
    if (n == 0) {
        f.c = 0;
    } else if (!(count & 0x20)) {
        f.x = f.c = (value >> (n - 1)) & 1;
        r = uint32_t(int32_t(value) >> n);
    } else {
        f.x = f.c = value >> 31;
        r = f.c ? 0xFFFFFFFF : 0;
    }
    f.n = r >> 31;
    f.z = r == 0;
    return r;
}
)",
    // SUPPORT_ALU_DIVU16: 0 for a zero divisor, changing nothing (the caller
    // raises the exception); on overflow only V changes.
    R"(static inline int alu_divu16(uint32_t divisor, uint32_t& dn, flag_bytes& f)
{
    divisor &= 0xFFFF;
    if (divisor == 0)
        return 0;
    uint32_t q = dn / divisor;
    if (q > 0xFFFF) {
        f.v = 1;
        return 1;
    }
    dn = (dn % divisor) << 16 | q;
    f.n = q >> 15;
    f.z = q == 0;
    f.v = 0;
    f.c = 0;
    return 1;
}
)",
    // SUPPORT_MEM_READ8 and the rest: the page looked up at every access. They
    // take the routine's cycle count, which includes the whole instruction,
    // and store it only for the slow path: the devices behind it read the clock.
    R"(static inline uint32_t mem_read8(uint32_t address, int64_t cycles)
{
    uint32_t a = address & 0xFFFFFF;
    const uint8_t* page = page_table[BUS_READ_PAGES + (a >> 16)];
    if (page) [[likely]]
        return page[a & 0xFFFF];
    cpu_state.cycle_count = cycles;
    return bus_read8_slow(a);
}
)",
    R"(static inline uint32_t mem_read16(uint32_t address, int64_t cycles)
{
    uint32_t a = address & 0xFFFFFE;
    const uint8_t* page = page_table[BUS_READ_PAGES + (a >> 16)];
    if (page) [[likely]] {
        uint16_t word;
        __builtin_memcpy(&word, page + (a & 0xFFFF), 2);
        return __builtin_bswap16(word);
    }
    cpu_state.cycle_count = cycles;
    return bus_read16_slow(a);
}
)",
    // A long is two words, high first, each with its own lookup; the + 2 is
    // formed before the reduction to 24 bits.
    R"(static inline uint32_t mem_read32(uint32_t address, int64_t cycles)
{
    uint32_t high = mem_read16(address, cycles);
    return high << 16 | mem_read16(address + 2, cycles);
}
)",
    R"(static inline void mem_write8(uint32_t address, uint32_t value, int64_t cycles)
{
    uint32_t a = address & 0xFFFFFF;
    uint8_t* page = page_table[a >> 16];
    if (page) [[likely]] {
        page[a & 0xFFFF] = uint8_t(value);
    } else {
        cpu_state.cycle_count = cycles;
        bus_write8_slow(a, value & 0xFF);
    }
}
)",
    R"(static inline void mem_write16(uint32_t address, uint32_t value, int64_t cycles)
{
    uint32_t a = address & 0xFFFFFE;
    uint8_t* page = page_table[a >> 16];
    if (page) [[likely]] {
        uint16_t word = __builtin_bswap16(uint16_t(value));
        __builtin_memcpy(page + (a & 0xFFFF), &word, 2);
    } else {
        cpu_state.cycle_count = cycles;
        bus_write16_slow(a, value & 0xFFFF);
    }
}
)",
    R"(static inline void mem_write32(uint32_t address, uint32_t value, int64_t cycles)
{
    mem_write16(address, value >> 16, cycles);
    mem_write16(address + 2, value & 0xFFFF, cycles);
}
)",
};

}  // namespace

const char* unit_preamble() { return preamble; }

std::string support_functions(unsigned kinds)
{
    // The long accesses are made of the word accesses.
    if (kinds & (1u << SUPPORT_MEM_READ32)) kinds |= 1u << SUPPORT_MEM_READ16;
    if (kinds & (1u << SUPPORT_MEM_WRITE32)) kinds |= 1u << SUPPORT_MEM_WRITE16;
    std::string s;
    for (int k = 0; k < SUPPORT_KIND_COUNT; k++)
        if (kinds >> k & 1) s += std::string(texts[k]) + "\n";
    return s;
}
