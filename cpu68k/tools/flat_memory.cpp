// Flat memory: addresses are 24-bit, a word access drops bit 0, longs are two
// words with the high word first.
#include "cpu68k/tools/flat_memory.h"

#include <cstdlib>

#include "cpu68k/cpu68k.h"

// Backs the interpreter's memory calls with one flat byte array and can log the address of every
// write. Call flat_memory_init before any access, since the accessors use flat_memory unchecked.
// Data reads, fetches, PC-relative reads and disassembler reads all see the same bytes.
uint8_t* flat_memory;
uint32_t* flat_write_log;
uint32_t flat_write_log_count;

namespace {

constexpr uint32_t ADDRESS_MASK = 0xFFFFFF;
constexpr uint32_t WORD_MASK = 0xFFFFFE;

inline uint32_t word_at(uint32_t a)
{
    a &= WORD_MASK;
    return uint32_t(flat_memory[a]) << 8 | flat_memory[a + 1];
}
inline void log_write(uint32_t a)
{
    // The count keeps growing while the index wraps, so the log needs room for 65536 entries and
    // newer writes replace the oldest.
    if (flat_write_log) flat_write_log[flat_write_log_count++ & 0xFFFF] = a;
}

}  // namespace

void flat_memory_init()
{
    // Memory starts zeroed; a later call keeps the existing contents.
    if (!flat_memory) flat_memory = static_cast<uint8_t*>(calloc(FLAT_MEMORY_SIZE, 1));
}

// Stores a word without logging it, unlike interp_write16.
void flat_poke16(uint32_t a, uint32_t v)
{
    a &= WORD_MASK;
    flat_memory[a] = uint8_t(v >> 8);
    flat_memory[a + 1] = uint8_t(v);
}

uint32_t flat_peek16(uint32_t a) { return word_at(a); }

uint32_t interp_read8(uint32_t a) { return flat_memory[a & ADDRESS_MASK]; }
uint32_t interp_read16(uint32_t a) { return word_at(a); }
uint32_t interp_read32(uint32_t a) { return word_at(a) << 16 | word_at(a + 2); }
void interp_write8(uint32_t a, uint32_t v)
{
    log_write(a & ADDRESS_MASK);
    flat_memory[a & ADDRESS_MASK] = uint8_t(v);
}
void interp_write16(uint32_t a, uint32_t v)
{
    log_write(a & WORD_MASK);
    flat_poke16(a, v);
}
void interp_write32(uint32_t a, uint32_t v)
{
    // A long logs two entries, the high word's address first.
    interp_write16(a, v >> 16);
    interp_write16(a + 2, v);
}
uint32_t interp_fetch16(uint32_t a) { return word_at(a); }
uint32_t interp_fetch32(uint32_t a) { return word_at(a) << 16 | word_at(a + 2); }
uint32_t interp_read_pcrel8(uint32_t a) { return interp_read8(a); }
uint32_t interp_read_pcrel16(uint32_t a) { return word_at(a); }
uint32_t interp_read_pcrel32(uint32_t a) { return interp_read32(a); }
uint32_t interp_read_dasm16(uint32_t a) { return word_at(a); }
uint32_t interp_read_dasm32(uint32_t a) { return word_at(a) << 16 | word_at(a + 2); }
