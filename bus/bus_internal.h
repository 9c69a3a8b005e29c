// State shared by the bus's own files and its tests, not part of its public interface.
#pragma once
#include <cstdint>

#include "bus/bus.h"

constexpr uint32_t BUS_PAGE_SIZE = 0x10000;       // 64 KB per page
constexpr uint32_t BUS_P1_SIZE = 0x100000;        // first program ROM; the p2 banks follow it
constexpr uint32_t BUS_WINDOW_BASE = 0x200000;    // p2 bank window 0x200000-0x2FFFFF
constexpr uint32_t BUS_WINDOW_LAST_PAGE = 0x2F;   // the page that may hold random-number registers

// memory_map.cpp
extern uint8_t* saved_page_table[2 * BUS_PAGE_COUNT];  // the live map while logging
extern uint8_t work_ram[BUS_PAGE_SIZE];
extern uint8_t backup_ram[BUS_PAGE_SIZE];
extern uint8_t vector_page[BUS_PAGE_SIZE];
void select_vector_table(int on);                       // page 0: 1 system vectors, 0 cartridge's
void backup_ram_lock(int lock);                         // 1 write-protect backup RAM, 0 writable
void map_bank_window();                                 // recompute 0x200000-0x2FFFFF from bank_offset
void bank_switch_write(uint32_t address, uint32_t value);  // a write into the window

// slow_path.cpp
extern int bus_log_active;                              // nonzero between log begin and end

// io.cpp
uint8_t io_read8(uint32_t address);                     // 0x300000-0x3FFFFF outside the LSPC
void io_write8(uint32_t address, uint8_t value);

extern bus_config bus_setup;     // memory_map_init's copy of the configuration
extern uint16_t random_state;    // shared by both random-number registers

// The table that map changes go to: the saved one while logging.
inline uint8_t** active_page_table()
{
    return bus_log_active ? saved_page_table : page_table;
}

// rtc.cpp: the uPD4990A calendar chip
struct rtc_record {
    uint32_t prev_clock;          // clock line of the last control write
    uint32_t prev_strobe;         // strobe line of the last control write
    uint8_t command_shift;        // 4-bit command shift register
    uint8_t command;              // current command 0-15; 1 = shift mode
    uint64_t time_register;       // 48-bit time and shift register
    int64_t pulse_half_period;    // time-pulse half period in 68000 cycles
};

extern rtc_record rtc_state;

uint64_t rtc_read_time();                 // host local time in time_register layout
void rtc_reset();                         // power-on state, time loaded from the host
void rtc_control_write(uint8_t value);    // bit 0 data, bit 1 clock, bit 2 strobe
uint8_t rtc_status_bits();                // bit 6 time pulse, bit 7 data out
