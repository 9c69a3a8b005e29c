// The support functions at the head of each unit: arithmetic with the full
// flag rules, the word and long shifts with their edge rules, the word divide
// and memory through the page table. Each unit holds private copies of the
// kinds its routines use; all copies are the same text. The flags are the
// routine's own record, which it stores back at its exits.
#include <cstdio>
#include <cstring>

#include "translator/translator_internal.h"

namespace {

const char* const preamble = R"(// The five condition flags while a routine runs, each 0 or 1; the routine
// stores them back into cpu_state at its exits.
struct flag_bytes {
    uint8_t x, n, z, v, c;
};
)";

// The arithmetic kinds at 8, 16 and 32 bits, written from one text each:
// $B is the width, $T its top bit, $M its mask; lines starting "[" only below 32.
const char* const add_text = R"(static inline uint32_t alu_add$B(uint32_t src, uint32_t dst, flag_bytes& f)
{
[    src &= $M;
[    dst &= $M;
    uint64_t wide = uint64_t(dst) + src;
    uint32_t r = uint32_t(wide) & $M;
    f.x = f.c = (wide >> $B) & 1;
    f.v = (((src ^ r) & (dst ^ r)) >> $T) & 1;
    f.n = r >> $T;
    f.z = r == 0;
    return r;
}
)";

// dst - src; X = C = borrow.
const char* const sub_text = R"(static inline uint32_t alu_sub$B(uint32_t src, uint32_t dst, flag_bytes& f)
{
[    src &= $M;
[    dst &= $M;
    uint32_t r = (dst - src) & $M;
    f.x = f.c = src > dst;
    f.v = (((src ^ dst) & (dst ^ r)) >> $T) & 1;
    f.n = r >> $T;
    f.z = r == 0;
    return r;
}
)";

// The flags of dst - src; X untouched.
const char* const cmp_text = R"(static inline void alu_cmp$B(uint32_t src, uint32_t dst, flag_bytes& f)
{
    uint8_t x = f.x;
    alu_sub$B(src, dst, f);
    f.x = x;
}
)";

// The word and long shifts. A count of 0 clears C and keeps X; the logical
// shifts still shift at the full width and clear only beyond it, the
// arithmetic ones fill with the sign from the width on ($L: count & $L).
// $N is lsl or lsr, $O the position of the last bit out, $R the shifted value.
const char* const logical_shift_text = R"(static inline uint32_t alu_$N$B(uint32_t value, uint32_t count, flag_bytes& f)
{
    uint32_t n = count & 63, v = value & $M, r = v;
    f.v = 0;
    if (n == 0) {
        f.c = 0;
    } else if (n <= $B) {
        f.x = f.c = (v >> $O) & 1;
        r = uint32_t($R);
    } else {
        f.x = f.c = 0;
        r = 0;
    }
    f.n = r >> $T;
    f.z = r == 0;
    return r;
}
)";

const char* const asr_text = R"(static inline uint32_t alu_asr$B(uint32_t value, uint32_t count, flag_bytes& f)
{
    uint32_t n = count & 63, v = value & $M, r = v;
    f.v = 0;
    if (n == 0) {
        f.c = 0;
    } else if (!(count & $L)) {
        f.x = f.c = (v >> (n - 1)) & 1;
        r = uint32_t(int32_t($S(v)) >> n) & $M;
    } else {
        f.x = f.c = v >> $T;
        r = f.c ? $M : 0;
    }
    f.n = r >> $T;
    f.z = r == 0;
    return r;
}
)";

// A text above at a width: its placeholders filled, its "[" lines kept below 32
// bits; for the logical shifts, left or right.
std::string at_width(const char* text, int bits, bool left = false)
{
    char mask[16], top[8], width[8];
    snprintf(mask, sizeof mask, "0x%X", uint32_t(0xFFFFFFFFu >> (32 - bits)));
    snprintf(top, sizeof top, "%d", bits - 1);
    snprintf(width, sizeof width, "%d", bits);
    std::string out;
    for (const char* p = text; *p;) {
        if (*p == '[') {
            const char* end = strchr(p, '\n');
            if (bits == 32) {
                p = end + 1;
                continue;
            }
            p++;
        }
        if (*p != '$') {
            out += *p++;
            continue;
        }
        char key = p[1];
        p += 2;
        if (key == 'N') out += left ? "lsl" : "lsr";
        else if (key == 'O') out += left ? "(" + std::string(width) + " - n)" : "(n - 1)";
        else if (key == 'R') out += left ? "(uint64_t(v) << n) & " + std::string(mask) : "uint64_t(v) >> n";
        else out += key == 'B' ? width : key == 'T' ? top : key == 'M' ? mask
                  : key == 'L' ? (bits == 16 ? "0x30" : "0x20") : (bits == 16 ? "int16_t" : "");
    }
    return out;
}

// The kinds that are not written from the texts above, by support_kind.
const char* const fixed_texts[SUPPORT_KIND_COUNT] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // add, sub, cmp
    nullptr, nullptr, nullptr,  // lsl16, lsr16, asr16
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
    nullptr, nullptr, nullptr,  // lsl32, lsr32, asr32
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
    // A compare is a subtraction that keeps X; the long accesses are made of
    // the word accesses.
    for (int width = 0; width < 3; width++)
        if (kinds & (1u << (SUPPORT_ALU_CMP8 + width))) kinds |= 1u << (SUPPORT_ALU_SUB8 + width);
    if (kinds & (1u << SUPPORT_MEM_READ32)) kinds |= 1u << SUPPORT_MEM_READ16;
    if (kinds & (1u << SUPPORT_MEM_WRITE32)) kinds |= 1u << SUPPORT_MEM_WRITE16;
    std::string s;
    static const char* const written[] = {add_text, sub_text, cmp_text};
    for (int k = 0; k < SUPPORT_KIND_COUNT; k++) {
        if (!(kinds >> k & 1)) continue;
        if (k <= SUPPORT_ALU_CMP32)
            s += at_width(written[(k - SUPPORT_ALU_ADD8) / 3], 8 << ((k - SUPPORT_ALU_ADD8) % 3)) + "\n";
        else if (k == SUPPORT_ALU_LSL16 || k == SUPPORT_ALU_LSL32)
            s += at_width(logical_shift_text, k == SUPPORT_ALU_LSL16 ? 16 : 32, true) + "\n";
        else if (k == SUPPORT_ALU_LSR16 || k == SUPPORT_ALU_LSR32)
            s += at_width(logical_shift_text, k == SUPPORT_ALU_LSR16 ? 16 : 32) + "\n";
        else if (k == SUPPORT_ALU_ASR16 || k == SUPPORT_ALU_ASR32)
            s += at_width(asr_text, k == SUPPORT_ALU_ASR16 ? 16 : 32) + "\n";
        else
            s += std::string(fixed_texts[k]) + "\n";
    }
    return s;
}
