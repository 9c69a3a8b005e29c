// The host: window, keyboard and game controllers, sound output, frame pacing,
// the ffmpeg recording pipe and the WAV and PNG writers. Only this folder uses SDL.
#pragma once
#include <cstdint>
#include "machine/input_state.h"

// host.cpp: the front end the driver calls
void host_preinit();                                   // nothing to do before the options are read
int host_init(const char* title, int scale, int fullscreen, int headless,
              const char* record_path);                // 0, or -1 after an "error: " line
void host_mute();                                      // queue nothing to the audio device
int wav_open(const char* path);                        // 0, or -1 after "error: cannot write ..."
int host_frame(const uint32_t* pixels, input_state* input);  // 1 to go on, 0 to quit
void audio_output(const int16_t* samples, int frames); // to the WAV file and the audio queue
int host_shutdown();       // finish the recording and the WAV, close the window; -1 when an
                           // output could not be written whole (its "error: " line printed)
void host_discard();       // after a failed start-up: the outputs are dropped, the old files stay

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

// png.cpp: screenshots
int png_write(const char* path, const uint32_t* pixels, int width, int height);  // 0, or -1
