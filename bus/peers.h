// Functions of the video, sound and driver folders that the bus calls.
#pragma once

#include "driver/driver.h"  // watchdog_kick
#include "sound/sound.h"    // sound_select_rom, sound_command_write, sound_reply_read
#include "video/video.h"    // lspc_read/write, palette_read/write/set_bank, video_select_fix
