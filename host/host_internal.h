// The window side, shared by the host's sources and its tests; not for other folders.
#pragma once
#include <cstdint>

#include "host/host.h"

// window.cpp: SDL window, input, audio queue and pacing (never used headless)
int window_open(const char* title, int scale, int fullscreen);
int window_frame(const uint32_t* pixels, input_state* input);
void audio_queue(const int16_t* samples, int frames);
void window_close();

// input_map.cpp: SDL state to input_state, kept free of SDL calls so it can be tested
struct pad_snapshot {
    uint8_t up, down, left, right, a, b, x, y, start, back, left_shoulder;  // buttons, 0 or 1
    int16_t stick_x, stick_y;                                               // left stick
};
void keyboard_map(const uint8_t* key_state, input_state* input);  // by SDL scancode
void pad_map(const pad_snapshot* pad, uint8_t* bits, uint8_t* start, uint8_t* coin,
             uint8_t* select);
struct screen_rect { int x, y, w, h; };
screen_rect fullscreen_box(int w, int h);               // 4:3 box centred in w x h
int audio_silence_bytes(uint32_t queued_bytes);         // -1: drop this frame's samples
