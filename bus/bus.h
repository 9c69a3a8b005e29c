// Memory bus and system I/O: the 68000's 24-bit address space as 64 KB pages,
// the slow paths behind unmapped pages, the access log used by verification,
// the I/O area and the calendar chip.
//
// Contents:
//   memory_map.cpp  page tables, ROM/RAM mapping, vector page, bank window
//   slow_path.cpp   slow-path decoding, random-number registers, access log
//   io.cpp          player inputs, system status, system latches, sound port
//   rtc.cpp         uPD4990A calendar chip
//   inline          fast-path accessors (one page load, then memory or slow path)
#pragma once
#include <cstdint>

#include "machine/input_state.h"
#include "machine/native.h"

// ---- memory_map.cpp ----

// A cartridge bank switch that picks its offset from a table.
struct bank_descriptor {
    const uint32_t* values;    // bank offsets in bytes; null = no descriptor
    uint32_t count;            // entries in values
    uint8_t bit_positions[6];  // bits of the written value forming index bits 5..0
};

// Built by the driver at start-up; memory_map_init keeps its own copy.
struct bus_config {
    const uint8_t* program_rom;        // p1 from offset 0, p2 banks from 0x100000
    uint64_t program_rom_size;         // bytes, a multiple of 64 KB
    const uint8_t* system_rom;         // 128 KB
    int32_t backup_ram_present;        // nonzero: backup RAM at 0xD00000
    const struct bank_descriptor* bank_descriptor;  // null = default bank switch
    uint32_t bank_register;            // 0 = default range 0x2FFFF0-0x2FFFFF
    uint32_t random_address_a;         // cartridge random-number registers, 0 = none
    uint32_t random_address_b;
    uint16_t random_seed;
};

extern uint32_t bank_offset;                           // p2 bank shown at 0x200000

void memory_map_init(const bus_config* config);         // build the whole map, then reset it
void bus_reset();                                       // bank 0, system vectors, backup RAM locked, seed

// ---- slow_path.cpp ----

// One access recorded while logging.
struct bus_access {
    uint8_t is_write;  // 1 write, 0 read
    uint8_t size;      // 1 byte, 2 word
    uint32_t address;  // as the slow path received it
    uint32_t value;    // byte or word read or written
};

uint16_t bus_peek16(uint32_t address);                  // word read without any side effect
void bus_log_begin();                                   // empty the live map, start logging
uint64_t bus_log_end(const bus_access** records_out);   // restore the map; records and count

// ---- io.cpp ----

void io_set_inputs(const input_state* state);           // once per frame
void io_reset(int32_t type);                            // start-up only; type 1 = MVS

// ---- inline fast paths ----
// One page load, then memory or the slow path. Addresses are reduced to 24 bits;
// word accesses drop bit 0. Longs are two words, the high word first.

inline uint32_t bus_read8(uint32_t address)
{
    address &= 0xFFFFFF;
    const uint8_t* page = page_table[BUS_READ_PAGES + (address >> 16)];
    return page ? page[address & 0xFFFF] : bus_read8_slow(address);
}

inline uint32_t bus_read16(uint32_t address)
{
    address &= 0xFFFFFE;
    const uint8_t* page = page_table[BUS_READ_PAGES + (address >> 16)];
    if (!page)
        return bus_read16_slow(address);
    const uint8_t* p = page + (address & 0xFFFF);
    return uint32_t(p[0]) << 8 | p[1];
}

inline uint32_t bus_read32(uint32_t address)
{
    uint32_t high = bus_read16(address);
    return high << 16 | bus_read16(address + 2);
}

inline void bus_write8(uint32_t address, uint32_t value)
{
    address &= 0xFFFFFF;
    uint8_t* page = page_table[address >> 16];
    if (page)
        page[address & 0xFFFF] = uint8_t(value);
    else
        bus_write8_slow(address, value & 0xFF);
}

inline void bus_write16(uint32_t address, uint32_t value)
{
    address &= 0xFFFFFE;
    uint8_t* page = page_table[address >> 16];
    if (!page) {
        bus_write16_slow(address, value & 0xFFFF);
        return;
    }
    uint8_t* p = page + (address & 0xFFFF);
    p[0] = uint8_t(value >> 8);
    p[1] = uint8_t(value);
}

inline void bus_write32(uint32_t address, uint32_t value)
{
    bus_write16(address, value >> 16);
    bus_write16(address + 2, value);
}
