// Functions of the video, sound and driver folders that the bus calls.
#pragma once
#include <cstdint>

#include "driver/driver.h"  // watchdog_kick
#include "video/video.h"    // lspc_read/write, palette_read/write/set_bank, video_select_fix

#if __has_include("sound/sound.h")
#include "sound/sound.h"
#else
void sound_select_rom(int on);            // 1 system sound ROM, 0 the game's M1 ROM
void sound_command_write(uint8_t command);
uint8_t sound_reply_read();
#endif
