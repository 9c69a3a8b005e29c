// A label of an assembled or compiled test fixture (label_table.cmake).
#pragma once
#include <cstdint>

struct fixture_label {
    const char* name;
    uint32_t address;
};
