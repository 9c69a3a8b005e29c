// A small test machine for the engine: flat memory behind the page table,
// recording slow paths with a device hook, and an entry table builder. It
// stands in for the bus; the processor state and the interrupt lines are the
// machine layer's own.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "bus/bus.h"

// Pages 0x00-0x0F: read/write test memory (vectors and code); 0x10-0x1F work
// RAM; 0x20-0x2F the bank window (read only); 0xC0-0xCF system ROM mirrors
// (read only). Everything else goes to the slow paths.
extern uint8_t fake_low[0x100000];
extern uint8_t fake_ram[0x10000];
extern uint8_t fake_window[0x100000];
extern uint8_t fake_system[0x20000];

struct slow_access {
    int is_write, size;
    uint32_t address, value;
};
extern std::vector<slow_access> slow_accesses;
extern void (*device_write_hook)(uint32_t address, uint32_t value);  // called on slow writes

void fake_machine_reset();                        // map pages, zero memory, state and counters
void put16(uint32_t address, uint16_t value);     // into whatever buffer maps address (read side)
void put32(uint32_t address, uint32_t value);
uint16_t get16(uint32_t address);
uint32_t get32(uint32_t address);
void put_code(uint32_t address, std::initializer_list<uint16_t> words);
