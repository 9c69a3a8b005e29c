// A small machine for the bus tests: deterministic ROM images and a map built from them.
#pragma once
#include <cstdint>
#include <vector>

#include "bus/bus_internal.h"
#include "bus/tests/fakes.h"

struct test_machine {
    std::vector<uint8_t> program;
    std::vector<uint8_t> system;
    bus_config config{};

    // Fills the images with distinct bytes, clears RAM and fakes, builds the map.
    explicit test_machine(uint64_t program_size, void (*adjust)(bus_config*) = nullptr);

    uint16_t program_word(uint64_t offset) const { return uint16_t(program[offset] << 8 | program[offset + 1]); }
    uint16_t system_word(uint64_t offset) const { return uint16_t(system[offset] << 8 | system[offset + 1]); }
};

constexpr uint64_t MB = 0x100000;
