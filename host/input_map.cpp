// Keyboard and controller state to input_state, and the small pieces of window
// arithmetic; free of SDL calls so the tables can be tested directly.
#include <SDL2/SDL_scancode.h>
#include "host/host_internal.h"

namespace {

struct key_binding {
    SDL_Scancode scancode;
    int byte;
    uint8_t bit;  // 0: the byte takes the key's state
};

// By scancode, i.e. by physical key position.
const key_binding key_map[] = {
    {SDL_SCANCODE_UP, INPUT_P1, INPUT_UP},       {SDL_SCANCODE_DOWN, INPUT_P1, INPUT_DOWN},
    {SDL_SCANCODE_LEFT, INPUT_P1, INPUT_LEFT},   {SDL_SCANCODE_RIGHT, INPUT_P1, INPUT_RIGHT},
    {SDL_SCANCODE_Z, INPUT_P1, INPUT_A},         {SDL_SCANCODE_X, INPUT_P1, INPUT_B},
    {SDL_SCANCODE_C, INPUT_P1, INPUT_C},         {SDL_SCANCODE_V, INPUT_P1, INPUT_D},
    {SDL_SCANCODE_1, INPUT_P1_START, 0},         {SDL_SCANCODE_2, INPUT_P2_START, 0},
    {SDL_SCANCODE_3, INPUT_P1_SELECT, 0},        {SDL_SCANCODE_5, INPUT_COIN1, 0},
    {SDL_SCANCODE_6, INPUT_COIN2, 0},            {SDL_SCANCODE_9, INPUT_SERVICE, 0},
    {SDL_SCANCODE_F2, INPUT_TEST, 0},
};

// Stick deflection past this (strictly) counts as a direction.
const int stick_threshold = 12000;

// Audio queue bounds in bytes (4 bytes per stereo frame at 55,555 Hz).
const uint32_t queue_ceiling = 26640;  // about 120 ms: beyond it a frame's samples are dropped
const uint32_t queue_floor = 6660;     // about 30 ms: below it silence tops the queue up

}  // namespace

void keyboard_map(const uint8_t* key_state, input_state* input)
{
    for (const key_binding& k : key_map) {
        uint8_t held = key_state[k.scancode] ? 1 : 0;
        if (k.bit)
            input->bytes[k.byte] |= held ? k.bit : 0;
        else
            input->bytes[k.byte] = held;
    }
}

void pad_map(const pad_snapshot* pad, uint8_t* bits, uint8_t* start, uint8_t* coin,
             uint8_t* select)
{
    uint8_t b = 0;
    if (pad->up || pad->stick_y < -stick_threshold) b |= INPUT_UP;
    if (pad->down || pad->stick_y > stick_threshold) b |= INPUT_DOWN;
    if (pad->left || pad->stick_x < -stick_threshold) b |= INPUT_LEFT;
    if (pad->right || pad->stick_x > stick_threshold) b |= INPUT_RIGHT;
    if (pad->a) b |= INPUT_A;
    if (pad->b) b |= INPUT_B;
    if (pad->x) b |= INPUT_C;
    if (pad->y) b |= INPUT_D;
    *bits |= b;
    *start |= pad->start;
    *coin |= pad->back;
    *select |= pad->left_shoulder;
}

screen_rect fullscreen_box(int w, int h)
{
    int c = 4 * h / 3;
    if (w >= c)
        return {(w - c) / 2, 0, c, h};
    int d = 3 * w / 4;
    return {0, (h - d) / 2, w, d};
}

int audio_silence_bytes(uint32_t queued_bytes)
{
    if (queued_bytes > queue_ceiling)
        return -1;
    if (queued_bytes < queue_floor)
        return int((queue_floor - queued_bytes) & ~3u);
    return 0;
}
