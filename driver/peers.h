// Functions of the other folders that the driver calls.
#pragma once
#include <cstdint>

#include "bus/bus.h"        // memory_map_init, bus_reset, io_reset, io_set_inputs, cpu_state
#include "engine/engine.h"  // exec_init, cpu_execute, cpu_reset, exec_set_verify, stats
#include "host/host.h"      // host_*, wav_open, audio_output, png_write
#include "video/video.h"    // lspc_*, palette_set_bank, video_*, render_line, irq_pending

#if __has_include("sound/sound.h")
#include "sound/sound.h"
#else
int sound_init(const uint8_t* m1_rom, uint64_t m1_size, const uint8_t* system_sound_rom,
               uint8_t* const* v_roms, const uint64_t* v_sizes, int v_count);
void sound_reset();
void sound_select_rom(int on);                          // 1 system sound ROM, 0 the M1 ROM
void sound_sync();                                      // catch the Z80 up to the 68000
int sound_pull(int16_t* buffer, int max_frames);        // stereo frames written
void sound_shutdown();
#endif
