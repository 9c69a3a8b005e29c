/*
 * Provides the memory map and bus functions that the engine tests link against. Plain arrays stand
 * behind a table of 64 KB pages, one half for writes and one for reads, and an access whose page
 * is null goes to a slow function that records it and hands device writes to a hook. Logging uses
 * the same path: bus_log_begin saves the table and empties it, so that accesses through it arrive
 * at the slow functions, and bus_log_end puts it back. A test calls fake_machine_reset first, as
 * the table starts out empty.
 */
#include "engine/tests/fake_machine.h"

#include <cstring>

#include "engine/engine_internal.h"
#include "machine/machine.h"

uint8_t* page_table[2 * BUS_PAGE_COUNT];
static uint8_t* saved_pages[2 * BUS_PAGE_COUNT];  // the live map while logging
uint32_t bank_offset;
static int logging;

uint8_t fake_low[0x100000];
uint8_t fake_ram[0x10000];
uint8_t fake_window[0x100000];
uint8_t fake_system[0x20000];
std::vector<slow_access> slow_accesses;
void (*device_write_hook)(uint32_t address, uint32_t value);

static std::vector<bus_access> log_records;

void fake_machine_reset()
{
    memset(fake_low, 0, sizeof fake_low);
    memset(fake_ram, 0, sizeof fake_ram);
    memset(fake_window, 0, sizeof fake_window);
    memset(fake_system, 0, sizeof fake_system);
    memset(page_table, 0, sizeof page_table);
    for (int k = 0; k < 16; k++) {
        page_table[k] = fake_low + k * 0x10000;
        page_table[BUS_READ_PAGES + k] = fake_low + k * 0x10000;
        // The same 64 KB appears 16 times across 0x100000-0x1FFFFF.
        page_table[0x10 + k] = fake_ram;
        page_table[BUS_READ_PAGES + 0x10 + k] = fake_ram;
        // Window and system ROM get read pages but no write pages, so bus writes to them go to the
        // slow path.
        page_table[BUS_READ_PAGES + 0x20 + k] = fake_window + k * 0x10000;
        // 128 KB repeats through 0xC00000-0xCFFFFF: 0xC20400 has k = 2, so it reads the same byte
        // as 0xC00400.
        page_table[BUS_READ_PAGES + 0xC0 + k] = fake_system + (k & 1) * 0x10000;
    }
    cpu_state = cpu_state_record{};
    bank_offset = 0;
    irq_pending = 0;
    slow_accesses.clear();
    device_write_hook = nullptr;
    native_blocks = native_instructions = interpreted_instructions = 0;
    miss_count = 0;
    verify_enabled = 0;
}

static uint8_t* read_byte(uint32_t address)
{
    address &= 0xFFFFFF;
    uint8_t* page = page_table[BUS_READ_PAGES + (address >> 16)];
    return page ? page + (address & 0xFFFF) : nullptr;
}

// Goes through the read page even to store, which lets tests fill memory the bus cannot write. The
// address must have a read page, and both bytes must lie in it.
void put16(uint32_t address, uint16_t value)
{
    uint8_t* p = read_byte(address);
    p[0] = uint8_t(value >> 8);
    p[1] = uint8_t(value);
}

void put32(uint32_t address, uint32_t value)
{
    put16(address, uint16_t(value >> 16));
    put16(address + 2, uint16_t(value));
}

uint16_t get16(uint32_t address)
{
    uint8_t* p = read_byte(address);
    return uint16_t(p[0] << 8 | p[1]);
}

uint32_t get32(uint32_t address)
{
    return uint32_t(get16(address)) << 16 | get16(address + 2);
}

void put_code(uint32_t address, std::initializer_list<uint16_t> words)
{
    for (uint16_t w : words) {
        put16(address, w);
        address += 2;
    }
}

// ---- the bus slow paths and access log, as far as the engine uses them ----

static uint8_t* log_page(uint32_t address, int write)
{
    // Looks in the saved map, because page_table is empty while logging.
    uint8_t* page = saved_pages[(write ? 0 : BUS_READ_PAGES) + ((address & 0xFFFFFF) >> 16)];
    return page ? page + (address & 0xFFFF) : nullptr;
}

uint8_t bus_read8_slow(uint32_t address)
{
    // Unmapped reads return all ones.
    uint8_t value = 0xFF;
    if (logging) {
        if (uint8_t* p = log_page(address, 0))
            value = p[0];
        log_records.push_back({0, 1, address, value});
    }
    slow_accesses.push_back({0, 1, address, value});
    return value;
}

uint16_t bus_read16_slow(uint32_t address)
{
    uint16_t value = 0xFFFF;
    if (logging) {
        if (uint8_t* p = log_page(address, 0))
            value = uint16_t(p[0] << 8 | p[1]);
        log_records.push_back({0, 2, address, value});
    }
    slow_accesses.push_back({0, 2, address, value});
    return value;
}

void bus_write8_slow(uint32_t address, uint32_t value)
{
    if (logging) {
        // Logged before it is carried out, whether or not the address has a page.
        log_records.push_back({1, 1, address, value & 0xFF});
        if (uint8_t* p = log_page(address, 1)) {
            p[0] = uint8_t(value);
            // A write that has a page ends here, so logging does not make it look like a device
            // access.
            return;
        }
    }
    slow_accesses.push_back({1, 1, address, value & 0xFF});
    if (device_write_hook)
        device_write_hook(address, value & 0xFF);
}

void bus_write16_slow(uint32_t address, uint32_t value)
{
    if (logging) {
        log_records.push_back({1, 2, address, value & 0xFFFF});
        if (uint8_t* p = log_page(address, 1)) {
            p[0] = uint8_t(value >> 8);
            p[1] = uint8_t(value);
            return;
        }
    }
    slow_accesses.push_back({1, 2, address, value & 0xFFFF});
    if (device_write_hook)
        device_write_hook(address, value & 0xFFFF);
}

uint16_t bus_peek16(uint32_t address)
{
    address &= 0xFFFFFE;
    // A peek leaves no record, and during logging it has to use the saved map to find any memory.
    uint8_t* const* table = logging ? saved_pages : page_table;
    const uint8_t* page = table[BUS_READ_PAGES + (address >> 16)];
    return page ? uint16_t(page[address & 0xFFFF] << 8 | page[(address & 0xFFFF) + 1]) : 0xFFFF;
}

void bus_log_begin()
{
    log_records.clear();
    logging = 1;
    // The copy must come before the clearing, or the live map would be lost.
    memcpy(saved_pages, page_table, sizeof page_table);
    memset(page_table, 0, sizeof page_table);
}

uint64_t bus_log_end(const bus_access** records_out)
{
    logging = 0;
    // Restores the map as it was at bus_log_begin. The records handed out stay in place until the
    // next begin clears them.
    memcpy(page_table, saved_pages, sizeof page_table);
    *records_out = log_records.data();
    return log_records.size();
}
