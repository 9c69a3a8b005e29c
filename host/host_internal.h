// The window side, shared by the host's sources and its tests; not for other folders.
#pragma once
#include <csetjmp>
#include <cstdint>

#include "host/host.h"

struct SDL_Window;
struct SDL_SysWMmsg;

// window.cpp: SDL window, input, audio queue and pacing (never used headless)
int window_open(const char* title, int scale, int fullscreen);
int window_frame(const uint32_t* pixels, input_state* input);
void audio_queue(const int16_t* samples, int frames);
int window_close();  // -1 when the display was lost during the run (its line printed)

// display.cpp: the window's X11 side (nothing when SDL runs elsewhere)
void display_open_begin();  // before SDL's first connection: the X handlers in place, and a fault
                            // of the GL driver on a lost connection taken as the lost display
void display_open_end();    // once the window is made, or failed
void display_watch(SDL_Window* window);          // once it exists, and again once the renderer is made
void display_note(const SDL_SysWMmsg* message);  // each window-system event
void display_check_window();                     // asks the server whether the window still exists
int display_window_gone();                       // 1 once it was destroyed from outside
void display_return_to(std::jmp_buf* back);      // longjmp there when the display is lost; null: not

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
