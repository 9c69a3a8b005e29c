// Accesses whose page is null: device registers, the bank switch, the
// cartridge's random-number registers and unmapped space. While logging, the
// live table is empty and every access of the block comes here; it is then
// recorded and carried out through the saved table.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bus/bus_internal.h"
#include "sound/sound.h"
#include "video/video.h"

int bus_log_active;
// Loaded from the configured seed by bus_reset. Zero is a fixed point: its parity is 0, so the
// state would stay 0.
uint16_t random_state;

namespace {

constexpr uint64_t LOG_INITIAL_RECORDS = 4096;
constexpr uint16_t RANDOM_TAPS = 0x98EC;  // bits 2, 3, 5, 6, 7, 11, 12, 15

// The buffer is kept and reused from one log to the next. Growing it may move it, so record
// pointers must not be held across later appends.
bus_access* log_records;
uint64_t log_count;
uint64_t log_capacity;
bool log_overflow_reported;

bool in_lspc(uint32_t a) { return (a & 0xFE0000) == 0x3C0000; }
bool in_palette(uint32_t a) { return a >= 0x400000 && a <= 0x7FFFFF; }
bool in_io(uint32_t a) { return a >= 0x300000 && a <= 0x3FFFFF; }
bool in_window(uint32_t a) { return a >= 0x200000 && a <= 0x2FFFFF; }

// The last window page when a register there keeps it off the page table.
bool in_banked_page(uint32_t a)
{
    // The size test also protects bank_byte, whose modulus would be zero for a program ROM of
    // exactly 1 MB.
    return a >> 16 == BUS_WINDOW_LAST_PAGE && bus_setup.program_rom_size > BUS_P1_SIZE;
}

bool is_random_register(uint32_t reg, uint32_t a)
{
    // Bit 0 is ignored, so a register at 0x2FFFF0 answers at 0x2FFFF1 too. The zero test keeps an
    // absent register from matching address 0.
    return reg && ((a ^ reg) & ~1u) == 0;
}

// Shifts left and feeds the parity of the tapped bits into bit 0, returning the state from before
// the step. From 0x0004 one tap is set, so it returns 0x0004 and leaves 0x0009.
uint16_t random_step()
{
    uint16_t old = random_state;
    uint16_t parity = uint16_t(__builtin_popcount(old & RANDOM_TAPS) & 1);
    random_state = uint16_t(old << 1 | parity);
    return old;
}

// The p2 byte the window shows at a, whatever the page table holds.
const uint8_t* bank_byte(uint32_t a)
{
    uint64_t p2_size = bus_setup.program_rom_size - BUS_P1_SIZE;
    // Must agree with map_bank_window, including the wrap. With 2 MB of p2 and bank_offset
    // 0x200000, address 0x2F0000 gives 0x2F0000 % 0x200000 = 0xF0000, hence image offset 0x1F0000.
    return bus_setup.program_rom + BUS_P1_SIZE + uint32_t(a + bank_offset - BUS_WINDOW_BASE) % p2_size;
}

uint16_t bank_word(uint32_t a)
{
    const uint8_t* p = bank_byte(a & ~1u);
    return uint16_t(p[0] << 8 | p[1]);
}

void log_append(uint8_t is_write, uint8_t size, uint32_t address, uint32_t value)
{
    if (log_count == log_capacity) {
        // Capacity goes from 0 to 4096, then 8192, and doubles from there.
        uint64_t capacity = log_capacity ? 2 * log_count : LOG_INITIAL_RECORDS;
        // The result goes to a separate pointer because a failed realloc leaves the old block
        // valid, and the records already taken must survive.
        void* grown = realloc(log_records, capacity * sizeof(bus_access));
        if (!grown) {
            // The replay then sees a short log and reports the block as differing.
            if (!log_overflow_reported)
                fprintf(stderr, "warning: out of memory for the bus access log, accesses dropped\n");
            log_overflow_reported = true;
            return;
        }
        log_records = static_cast<bus_access*>(grown);
        log_capacity = capacity;
    }
    log_records[log_count++] = bus_access{is_write, size, address, value};
}

// The order of tests matters. A random register may lie inside the banked page, and the LSPC range
// lies inside the I/O range, so the narrower match has to come first.
uint16_t bus_read16_dispatch(uint32_t a)
{
    if (is_random_register(bus_setup.random_address_a, a) ||
        is_random_register(bus_setup.random_address_b, a))
        return random_step();
    if (in_lspc(a))
        return lspc_read(a);
    if (in_palette(a))
        return palette_read(a);
    if (in_io(a)) {
        uint16_t high = io_read8(a);  // the even byte is read first
        return uint16_t(high << 8 | io_read8(a | 1));
    }
    if (in_banked_page(a))
        return bank_word(a);
    return 0xFFFF;
}

uint8_t bus_read8_dispatch(uint32_t a)
{
    if (is_random_register(bus_setup.random_address_a, a) ||
        is_random_register(bus_setup.random_address_b, a)) {
        // A byte read advances the generator just as a word read does, so two byte reads return
        // halves of two successive states.
        uint16_t old = random_step();
        return uint8_t(a & 1 ? old : old >> 8);
    }
    if (in_lspc(a) || in_palette(a)) {
        // Registers here are read as whole words, and the half is picked afterwards: from 0x1234
        // an even address gives 0x12, an odd one 0x34.
        uint16_t w = bus_read16_dispatch(a & ~1u);
        return uint8_t(a & 1 ? w : w >> 8);
    }
    if (in_io(a))
        return io_read8(a);
    if (in_banked_page(a))
        return *bank_byte(a);
    return 0xFF;
}

void bus_write8_dispatch(uint32_t a, uint8_t byte)
{
    if (in_lspc(a)) {
        lspc_write(a & ~1u, uint16_t(byte * 0x101));  // the LSPC sees the byte in both halves
    } else if (in_palette(a)) {
        // Palette writes take whole words, so the other half is read and merged. With 0x1234
        // stored, byte 0xAB gives 0xAB34 at an even address and 0x12AB at an odd one.
        uint16_t old = palette_read(a & ~1u);
        uint16_t word = a & 1 ? uint16_t((old & 0xFF00) | byte) : uint16_t(byte << 8 | (old & 0x00FF));
        palette_write(a & ~1u, word);
    } else if (in_io(a)) {
        io_write8(a, byte);
    } else if (in_window(a)) {
        // The address keeps bit 0 and the value has only 8 bits, so descriptor bit positions 8-15
        // read as 0 for a byte write.
        bank_switch_write(a, byte);
    }
}

// Addresses that match no range, such as p1 ROM or locked backup RAM, fall through and the write
// has no effect.
void bus_write16_dispatch(uint32_t a, uint16_t word)
{
    if (in_lspc(a)) {
        lspc_write(a, word);
    } else if (in_palette(a)) {
        palette_write(a, word);
    } else if (in_io(a)) {
        io_write8(a, uint8_t(word >> 8));  // the even byte first
        io_write8(a | 1, uint8_t(word));
    } else if (in_window(a)) {
        bank_switch_write(a, word);
    }
}

uint8_t* saved_read_page(uint32_t a) { return saved_page_table[BUS_READ_PAGES + (a >> 16)]; }
uint8_t* saved_write_page(uint32_t a) { return saved_page_table[a >> 16]; }

}  // namespace

// A null live page means nothing while logging, so the saved table decides between memory and
// device. The record is appended after the read because it needs the value.
uint8_t bus_read8_slow(uint32_t address)
{
    uint32_t a = address & 0xFFFFFF;
    if (!bus_log_active)
        return bus_read8_dispatch(a);
    const uint8_t* page = saved_read_page(a);
    uint8_t value = page ? page[a & 0xFFFF] : bus_read8_dispatch(a);
    log_append(0, 1, address, value);
    return value;
}

uint16_t bus_read16_slow(uint32_t address)
{
    uint32_t a = address & 0xFFFFFE;
    if (!bus_log_active)
        return bus_read16_dispatch(a);
    const uint8_t* page = saved_read_page(a);
    uint16_t value;
    if (page) {
        const uint8_t* p = page + (a & 0xFFFF);
        value = uint16_t(p[0] << 8 | p[1]);
    } else {
        value = bus_read16_dispatch(a);
    }
    log_append(0, 2, address, value);
    return value;
}

void bus_write8_slow(uint32_t address, uint32_t value)
{
    uint32_t a = address & 0xFFFFFF;
    uint8_t byte = uint8_t(value);
    if (bus_log_active) {
        // Writes are recorded before they take effect, with the address as passed in rather than
        // the reduced one.
        log_append(1, 1, address, byte);
        if (uint8_t* page = saved_write_page(a)) {
            page[a & 0xFFFF] = byte;
            return;
        }
    }
    bus_write8_dispatch(a, byte);
}

void bus_write16_slow(uint32_t address, uint32_t value)
{
    uint32_t a = address & 0xFFFFFE;
    uint16_t word = uint16_t(value);
    if (bus_log_active) {
        log_append(1, 2, address, word);
        if (uint8_t* page = saved_write_page(a)) {
            uint8_t* p = page + (a & 0xFFFF);
            p[0] = uint8_t(word >> 8);
            p[1] = uint8_t(word);
            return;
        }
    }
    bus_write16_dispatch(a, word);
}

// Never steps the random generator, calls a device or adds a record. A random register in the
// banked page shows the bank data beneath it, and device areas give 0xFFFF.
uint16_t bus_peek16(uint32_t address)
{
    uint32_t a = address & 0xFFFFFE;
    uint8_t** table = bus_log_active ? saved_page_table : page_table;
    if (const uint8_t* page = table[BUS_READ_PAGES + (a >> 16)]) {
        const uint8_t* p = page + (a & 0xFFFF);
        return uint16_t(p[0] << 8 | p[1]);
    }
    if (in_banked_page(a))
        return bank_word(a);
    return 0xFFFF;
}

// Must not be nested: a second call would copy the emptied live table over the saved map.
void bus_log_begin()
{
    log_count = 0;
    bus_log_active = 1;
    memcpy(saved_page_table, page_table, sizeof page_table);
    // Null entries in both halves send every inline read and write to the slow functions.
    memset(page_table, 0, sizeof page_table);
}

uint64_t bus_log_end(const bus_access** records_out)
{
    bus_log_active = 0;
    // Bank switches, vector changes and backup RAM locking during the log went to the saved table,
    // so copying it back keeps them.
    memcpy(page_table, saved_page_table, sizeof page_table);
    *records_out = log_records;
    // The records still belong to the log and are overwritten once the next one starts; the
    // pointer is null if nothing was ever recorded.
    return log_count;
}
