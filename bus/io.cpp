// The I/O area, 0x300000-0x3FFFFF outside the LSPC, decoded in 128 KB blocks
// and by address bit 0. Word accesses arrive as two byte calls, even first.
//   0x300000  player 1 (even), test button (odd, address bit 7 set); watchdog kick (odd write)
//   0x320000  sound reply / command (even), coins, service and calendar status (odd)
//   0x340000  player 2 (even)
//   0x380000  start and select buttons, system type (even); calendar control (odd write)
//   0x3A0000  system latches (odd writes)
#include <cstring>

#include "bus/bus_internal.h"
#include "machine/machine.h"
#include "sound/sound.h"
#include "video/video.h"

namespace {

constexpr uint32_t BLOCK_MASK = 0xFE0000;  // 128 KB decoding blocks
constexpr uint32_t BLOCK_P1 = 0x300000;
constexpr uint32_t BLOCK_SOUND = 0x320000;
constexpr uint32_t BLOCK_P2 = 0x340000;
constexpr uint32_t BLOCK_SYSTEM = 0x380000;
constexpr uint32_t BLOCK_LATCHES = 0x3A0000;
constexpr uint32_t RTC_CONTROL = 0x51;     // low 7 address bits of the calendar control port

input_state io_inputs;
int32_t system_type;

bool pressed(int index) { return io_inputs.bytes[index] != 0; }

// Test button on bit 7, active low; bits 0-5 set, bit 6 clear.
uint8_t test_byte()
{
    return pressed(INPUT_TEST) ? 0x3F : 0xBF;
}

uint8_t status_byte()
{
    uint8_t value = 0x3F;
    if (pressed(INPUT_COIN1))
        value &= uint8_t(~0x01);
    if (pressed(INPUT_COIN2))
        value &= uint8_t(~0x02);
    if (pressed(INPUT_SERVICE))
        value &= uint8_t(~0x04);
    return value | rtc_status_bits();
}

uint8_t system_byte()
{
    uint8_t value = 0x7F;
    if (pressed(INPUT_P1_START))
        value &= uint8_t(~0x01);
    if (pressed(INPUT_P1_SELECT))
        value &= uint8_t(~0x02);
    if (pressed(INPUT_P2_START))
        value &= uint8_t(~0x04);
    if (pressed(INPUT_P2_SELECT))
        value &= uint8_t(~0x08);
    if (system_type)
        value |= 0x80;
    return value;
}

// Eight one-bit latches: bits 1-3 of the address pick the latch, bit 4 clear sets it.
void system_latch_write(uint32_t address)
{
    int on = address & 0x10 ? 0 : 1;
    switch ((address >> 1) & 7) {
    case 1:
        select_vector_table(on);
        break;
    case 5:  // system fix and sound ROMs, or the cartridge's
        video_select_fix(on);
        sound_select_rom(on);
        break;
    case 6:
        backup_ram_lock(on);
        break;
    case 7:
        palette_set_bank(on);
        break;
    default:
        break;
    }
}

}  // namespace

uint8_t io_read8(uint32_t address)
{
    bool odd = address & 1;
    switch (address & BLOCK_MASK) {
    case BLOCK_P1:
        if (!odd)
            return uint8_t(~io_inputs.bytes[INPUT_P1]);
        return address & 0x80 ? test_byte() : 0xFF;
    case BLOCK_SOUND:
        return odd ? status_byte() : sound_reply_read();
    case BLOCK_P2:
        return odd ? 0xFF : uint8_t(~io_inputs.bytes[INPUT_P2]);
    case BLOCK_SYSTEM:
        return odd ? 0xFF : system_byte();
    default:
        return 0xFF;
    }
}

void io_write8(uint32_t address, uint8_t value)
{
    bool odd = address & 1;
    switch (address & BLOCK_MASK) {
    case BLOCK_P1:
        if (odd)
            machine_hooks.watchdog_kick();
        break;
    case BLOCK_SOUND:
        if (!odd)
            sound_command_write(value);
        break;
    case BLOCK_SYSTEM:
        if (odd && (address & 0x7F) == RTC_CONTROL)
            rtc_control_write(value);
        break;
    case BLOCK_LATCHES:
        if (odd)
            system_latch_write(address);
        break;
    default:
        break;
    }
}

void io_set_inputs(const input_state* state)
{
    io_inputs = *state;
}

void io_reset(int32_t type)
{
    system_type = type;
    memset(&io_inputs, 0, sizeof io_inputs);
    rtc_reset();
}
