// State shared by the bus's own files, not part of its public interface.
#pragma once
#include <cstdint>

#include "bus/bus.h"

constexpr uint32_t BUS_WINDOW_BASE = 0x200000;   // p2 bank window 0x200000-0x2FFFFF
constexpr uint32_t BUS_WINDOW_LAST_PAGE = 0x2F;  // the page that may hold random-number registers

extern bus_config bus_setup;     // memory_map_init's copy of the configuration
extern uint16_t random_state;    // shared by both random-number registers

// The table that map changes go to: the saved one while logging.
inline uint8_t** active_page_table()
{
    return bus_log_active ? saved_page_table : page_table;
}

// rtc.cpp
void rtc_reset();                         // power-on state, time loaded from the host
void rtc_control_write(uint8_t value);    // bit 0 data, bit 1 clock, bit 2 strobe
uint8_t rtc_status_bits();                // bit 6 time pulse, bit 7 data out
