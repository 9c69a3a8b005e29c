// Recording fakes of the video and sound functions the bus calls, and of the
// watchdog hook the driver fills in.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct peer_call {
    std::string name;
    uint32_t arg0;
    uint32_t arg1;
    bool operator==(const peer_call&) const = default;
};

extern std::vector<peer_call> peer_calls;
extern uint16_t fake_palette[4096];   // what palette_read/palette_write see
extern uint8_t fake_sound_reply;      // returned by sound_reply_read

uint16_t fake_lspc_word(uint32_t address);  // what lspc_read returns
void fakes_clear();
