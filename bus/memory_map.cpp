// The 68000 address space as 64 KB pages:
//   0x000000-0x00FFFF  vector page (system vectors) or the program ROM's start
//   0x010000-0x0FFFFF  first program ROM (p1), repeated when under 1 MB
//   0x100000-0x1FFFFF  work RAM, 64 KB mirrored 16 times
//   0x200000-0x2FFFFF  second program ROM (p2) bank window; writes switch the bank
//   0x300000-0x3FFFFF  I/O area, LSPC registers at 0x3C0000-0x3DFFFF (slow path)
//   0x400000-0x7FFFFF  palette RAM (slow path)
//   0x800000-0xBFFFFF  unmapped
//   0xC00000-0xCFFFFF  system ROM, 128 KB mirrored 8 times
//   0xD00000-0xDFFFFF  backup RAM, 64 KB mirrored 16 times, write-locked at reset
//   0xE00000-0xFFFFFF  unmapped
#include <cstring>

#include "bus/bus_internal.h"

uint8_t* page_table[2 * BUS_PAGE_COUNT];
uint8_t* saved_page_table[2 * BUS_PAGE_COUNT];
uint8_t work_ram[BUS_PAGE_SIZE];
uint8_t backup_ram[BUS_PAGE_SIZE];
uint8_t vector_page[BUS_PAGE_SIZE];
uint32_t bank_offset;
bus_config bus_setup;

namespace {

constexpr int VECTOR_BYTES = 128;            // the 32 exception vectors of the system ROM
constexpr uint32_t WORK_RAM_FIRST_PAGE = 0x10;
constexpr uint32_t WINDOW_FIRST_PAGE = 0x20;
constexpr uint32_t SYSTEM_ROM_FIRST_PAGE = 0xC0;
constexpr uint32_t BACKUP_RAM_FIRST_PAGE = 0xD0;
constexpr uint32_t MIRROR_PAGES = 16;        // a 1 MB block of 64 KB pages

// ROM pages sit in the read half only, so nothing ever writes through them.
uint8_t* rom_page(const uint8_t* image, uint64_t offset)
{
    return const_cast<uint8_t*>(image + offset);
}

bool in_window_page(uint32_t address)
{
    return address >> 16 == BUS_WINDOW_LAST_PAGE;
}

}  // namespace

void memory_map_init(const bus_config* config)
{
    bus_setup = *config;
    memset(page_table, 0, sizeof page_table);

    uint64_t p1_size = bus_setup.program_rom_size < BUS_P1_SIZE ? bus_setup.program_rom_size
                                                                 : BUS_P1_SIZE;
    for (uint32_t k = 0; k < MIRROR_PAGES; k++)
        page_table[BUS_READ_PAGES + k] =
            rom_page(bus_setup.program_rom, (uint64_t(k) * BUS_PAGE_SIZE) % p1_size);

    for (uint32_t k = 0; k < MIRROR_PAGES; k++) {
        page_table[WORK_RAM_FIRST_PAGE + k] = work_ram;
        page_table[BUS_READ_PAGES + WORK_RAM_FIRST_PAGE + k] = work_ram;
    }

    for (uint32_t k = 0; k < MIRROR_PAGES; k++)
        page_table[BUS_READ_PAGES + SYSTEM_ROM_FIRST_PAGE + k] =
            rom_page(bus_setup.system_rom, (k & 1) * BUS_PAGE_SIZE);

    if (bus_setup.backup_ram_present)
        for (uint32_t k = 0; k < MIRROR_PAGES; k++)
            page_table[BUS_READ_PAGES + BACKUP_RAM_FIRST_PAGE + k] = backup_ram;

    memcpy(vector_page, bus_setup.program_rom, BUS_PAGE_SIZE);
    memcpy(vector_page, bus_setup.system_rom, VECTOR_BYTES);

    bus_reset();
}

void bus_reset()
{
    bank_offset = 0;
    random_state = bus_setup.random_seed;
    map_bank_window();
    select_vector_table(1);
    backup_ram_lock(1);
}

void select_vector_table(int on)
{
    active_page_table()[BUS_READ_PAGES] = on ? vector_page : rom_page(bus_setup.program_rom, 0);
}

void backup_ram_lock(int lock)
{
    uint8_t* page = bus_setup.backup_ram_present && !lock ? backup_ram : nullptr;
    uint8_t** table = active_page_table();
    for (uint32_t k = 0; k < MIRROR_PAGES; k++)
        table[BACKUP_RAM_FIRST_PAGE + k] = page;
}

void map_bank_window()
{
    uint8_t** table = active_page_table();
    uint64_t size = bus_setup.program_rom_size;
    for (uint32_t i = 0; i < MIRROR_PAGES; i++) {
        uint64_t offset;
        if (size > BUS_P1_SIZE)
            offset = BUS_P1_SIZE + uint32_t(bank_offset + i * BUS_PAGE_SIZE) % (size - BUS_P1_SIZE);
        else
            offset = (uint64_t(i) * BUS_PAGE_SIZE) % size;
        table[BUS_READ_PAGES + WINDOW_FIRST_PAGE + i] = rom_page(bus_setup.program_rom, offset);
    }
    // A random-number register in the last window page needs every read of
    // that page to reach the slow path, which serves the bank data around it.
    if (in_window_page(bus_setup.random_address_a) || in_window_page(bus_setup.random_address_b))
        table[BUS_READ_PAGES + BUS_WINDOW_LAST_PAGE] = nullptr;
}

void bank_switch_write(uint32_t address, uint32_t value)
{
    uint32_t reg = bus_setup.bank_register;
    bool hit = reg ? (address == reg || address == reg + 1) : (address >= 0x2FFFF0 && address <= 0x2FFFFF);
    if (!hit || bus_setup.program_rom_size <= BUS_P1_SIZE)
        return;

    const bank_descriptor* d = bus_setup.bank_descriptor;
    if (d && d->values) {
        uint32_t word = value & 0xFFFF;
        uint32_t index = 0;
        for (int i = 0; i < 6; i++) {
            uint8_t bit = d->bit_positions[i];
            index = index << 1 | (bit < 16 ? (word >> bit) & 1 : 0);
        }
        bank_offset = index < d->count ? d->values[index] : 0;
    } else {
        bank_offset = (value & 7) << 20;  // one of eight 1 MB banks
    }
    map_bank_window();
}
