// The host: window, keyboard and game controllers, sound output, frame pacing,
// the ffmpeg recording pipe and the WAV and PNG writers. Only this folder uses SDL.
// What the driver calls; the window's own parts are in host_internal.h.
#pragma once
#include <cstdint>
#include "machine/input_state.h"

// host.cpp: the front end the driver calls
void host_preinit();                                   // first of all: no stop request seen yet
int host_init(const char* title, int scale, int fullscreen, int headless,
              const char* record_path);                // 0, or -1 after an "error: " line
void host_mute();                                      // queue nothing to the audio device
int wav_open(const char* path);                        // 0, or -1 after "error: cannot write ..."
int host_frame(const uint32_t* pixels, input_state* input);  // 1 to go on, 0 to quit
void audio_output(const int16_t* samples, int frames); // to the WAV file and the audio queue
int host_shutdown();       // finish the recording and the WAV, close the window; -1 when an
                           // output could not be written whole (its "error: " line printed)
void host_discard();       // after a failed start-up: the outputs are dropped, the old files stay
void host_kill_encoder_now();  // signal-safe: the encoder is killed and reaped, so it writes no more
void host_note_stop();         // signal-safe: from now on an encoder that makes no progress
                               // for a grace is given up on
void host_note_end();          // the run has ended: the same from the last frame on

// png.cpp: screenshots
int png_write(const char* path, const uint32_t* pixels, int width, int height);  // 0, or -1
