// One frame's input: filled by the host and the scripted input, read by the I/O area.
#pragma once
#include <cstdint>

// Byte indices into input_state::bytes; a nonzero byte means pressed.
enum : int {
    INPUT_P1 = 0,       // player 1 bits (see INPUT_UP..INPUT_D)
    INPUT_P2 = 1,       // player 2 bits
    INPUT_P1_START = 2,
    INPUT_P2_START = 3,
    INPUT_P1_SELECT = 4,
    INPUT_P2_SELECT = 5,
    INPUT_COIN1 = 6,
    INPUT_COIN2 = 7,
    INPUT_SERVICE = 8,
    INPUT_TEST = 9,
    INPUT_BYTES = 10,
};

// Bits of the two player bytes.
enum : uint8_t {
    INPUT_UP = 1 << 0,
    INPUT_DOWN = 1 << 1,
    INPUT_LEFT = 1 << 2,
    INPUT_RIGHT = 1 << 3,
    INPUT_A = 1 << 4,
    INPUT_B = 1 << 5,
    INPUT_C = 1 << 6,
    INPUT_D = 1 << 7,
};

struct input_state {
    uint8_t bytes[INPUT_BYTES];
};
