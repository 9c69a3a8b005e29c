/*
 * Stands in for the bus's video, sound and watchdog peers and appends each call to peer_calls, so
 * tests can check which calls were made, in what order and with which arguments. Reads return
 * predictable data: LSPC words derive from the address, while palette words come from a small
 * array that writes update. Call fakes_clear before each test, since it empties this shared state
 * and installs the watchdog hook.
 */
#include "bus/tests/fakes.h"

#include <cstring>

#include "machine/machine.h"
#include "sound/sound.h"
#include "video/video.h"

std::vector<peer_call> peer_calls;
uint16_t fake_palette[4096];
uint8_t fake_sound_reply;

namespace {

// In place of the driver's watchdog, installed as the machine's hook.
void record_watchdog_kick()
{
    peer_calls.push_back({"watchdog_kick", 0, 0});
}

}  // namespace

void fakes_clear()
{
    peer_calls.clear();
    machine_hooks.watchdog_kick = record_watchdog_kick;
    memset(fake_palette, 0, sizeof fake_palette);
    fake_sound_reply = 0;
}

uint16_t fake_lspc_word(uint32_t address)
{
    // The low 12 address bits show through: 0x3C0002 gives 0xA002.
    return uint16_t(0xA000 | (address & 0xFFF));
}

uint16_t lspc_read(uint32_t address)
{
    peer_calls.push_back({"lspc_read", address, 0});
    return fake_lspc_word(address);
}

void lspc_write(uint32_t address, uint16_t value)
{
    peer_calls.push_back({"lspc_write", address, value});
}

uint16_t palette_read(uint32_t address)
{
    peer_calls.push_back({"palette_read", address, 0});
    // Indexes by word and repeats every 8 KB, so 0x400002 and 0x402002 both use entry 1.
    return fake_palette[(address >> 1) & 0xFFF];
}

void palette_write(uint32_t address, uint16_t value)
{
    peer_calls.push_back({"palette_write", address, value});
    fake_palette[(address >> 1) & 0xFFF] = value;
}

void palette_set_bank(int value)
{
    peer_calls.push_back({"palette_set_bank", uint32_t(value), 0});
}

void video_select_fix(int value)
{
    peer_calls.push_back({"video_select_fix", uint32_t(value), 0});
}

void sound_select_rom(int on)
{
    peer_calls.push_back({"sound_select_rom", uint32_t(on), 0});
}

void sound_command_write(uint8_t command)
{
    peer_calls.push_back({"sound_command_write", command, 0});
}

uint8_t sound_reply_read()
{
    peer_calls.push_back({"sound_reply_read", 0, 0});
    return fake_sound_reply;
}
