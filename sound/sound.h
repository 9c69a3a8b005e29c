// The sound board: the Z80 with its ROM windows, RAM and ports, the command and
// reply latches the 68000 sees, the catch-up of the Z80 to the 68000 clock, the
// YM2610's timers, the chip adapter and the ring of output frames. What the
// 68000 side calls; the board's own state is in sound_internal.h.
#pragma once
#include <cstdint>

int sound_init(const uint8_t* m1, uint64_t m1_size, const uint8_t* system_sound,
               uint8_t* const* v_roms, const uint64_t* v_sizes, int v_count);  // always 0
void sound_reset();                          // board reset; keeps the latches and the ring
void sound_select_rom(int system);           // 1: system sound ROM, 0: M1; resets the board
void sound_command_write(uint8_t command);   // the 68000's write to 0x320000
uint8_t sound_reply_read();                  // the 68000's read of 0x320000
void sound_sync();                           // runs the Z80 up to the 68000's time
int sound_pull(int16_t* out, int max_frames); // the frame's samples; returns the stereo frames written
void sound_shutdown();                       // nothing: everything lives to the end
