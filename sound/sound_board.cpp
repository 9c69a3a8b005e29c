// The sound board around the Z80: ROM windows, RAM and ports, the two latches
// shared with the 68000 and the NMI a command raises, and the catch-up that runs
// the Z80 against the 68000 clock.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "sound/sound_internal.h"

z80_cpu sound_z80;
int64_t z80_clock;
int32_t sound_rom_system = 1;
uint32_t z80_banks[4];
uint8_t z80_ram[2048];
sound_latch_state sound_latches;

namespace {

const uint32_t system_sound_size = 0x20000;
const uint32_t bank_reset[4] = {0xF000, 0xE000, 0xC000, 0x8000};
const uint32_t bank_step[4] = {0x800, 0x1000, 0x2000, 0x4000};  // window sizes
const int traced_commands_max = 400;
const uint8_t opcode_in_a_n = 0xDB;

const uint8_t* m1_image;
uint64_t m1_image_size;
const uint8_t* system_sound_image;

int trace;
int traced_commands;
int64_t last_traced_frame = -1;

uint8_t rom_read(uint32_t bank_offset, uint32_t window_offset, int use_bank)
{
    const uint8_t* rom = sound_rom_system ? system_sound_image : m1_image;
    uint64_t size = sound_rom_system ? system_sound_size : m1_image_size;
    if (size == 0)
        return 0xFF;  // no M1 image: nothing to read, and no division by zero
    uint32_t mask = sound_rom_system ? system_sound_size - 1 : uint32_t(size - 1) & 0x3FFFF;
    uint64_t at = use_bank ? (mask & bank_offset) + window_offset : window_offset;
    return rom[at % size];
}

void nmi_line_update()
{
    if (sound_latches.nmi_enable && sound_latches.command_pending) {
        if (!sound_latches.nmi_line)
            z80_raise_nmi(&sound_z80);
        sound_latches.nmi_line = 1;
    } else {
        sound_latches.nmi_line = 0;
    }
}

// IN A,(n) puts A on the high address lines, the (C) forms B; the core passes only
// the low byte, so the instruction is looked at again.
uint8_t port_high_byte(z80_cpu* cpu)
{
    uint8_t opcode = z80_mem_read(nullptr, uint16_t(cpu->pc - 2));
    return opcode == opcode_in_a_n ? cpu->a : cpu->b;
}

void catch_up()
{
    int64_t target = cpu_state.cycle_count / CPU_CYCLES_PER_Z80_TSTATE;
    while (z80_clock < target) {
        sound_z80.status_bits.irq_pending = (ym_regs.ym_timer_flags & 3) ? 1 : 0;
        uint64_t before = sound_z80.cyc;
        z80_run_instruction(&sound_z80);
        z80_clock += int64_t(sound_z80.cyc - before);
        ym_timers_update();
    }
}

void install_callbacks()
{
    sound_z80.read_memory = z80_mem_read;
    sound_z80.write_memory = z80_mem_write;
    sound_z80.read_port = z80_port_in;
    sound_z80.write_port = z80_port_out;
    sound_z80.context = nullptr;
}

}  // namespace

uint8_t z80_mem_read(void*, uint16_t address)
{
    if (address < 0x8000)
        return rom_read(0, address, 0);
    if (address < 0xC000)
        return rom_read(z80_banks[3], address & 0x3FFF, 1);
    if (address < 0xE000)
        return rom_read(z80_banks[2], address & 0x1FFF, 1);
    if (address < 0xF000)
        return rom_read(z80_banks[1], address & 0x0FFF, 1);
    if (address < 0xF800)
        return rom_read(z80_banks[0], address & 0x07FF, 1);
    return z80_ram[address & 0x7FF];
}

void z80_mem_write(void*, uint16_t address, uint8_t value)
{
    if (address >= 0xF800)
        z80_ram[address & 0x7FF] = value;
}

uint8_t z80_port_in(z80_cpu* cpu, uint8_t port)
{
    switch (port & 0x0F) {
    case 0x0:
        sound_latches.command_pending = 0;
        sound_latches.nmi_line = 0;
        return sound_latches.command;
    case 0x4:
        ym_timers_update();
        return ym_regs.ym_timer_flags;
    case 0x5:
        ym_timers_update();
        return ym_regs.regs[0][ym_regs.address_latch[0]];
    case 0x6:
        ym_timers_update();
        audio_ring_fill();
        return ym_read(2);
    case 0x7:
        ym_timers_update();
        return 0;
    case 0x8: case 0x9: case 0xA: case 0xB: {
        int n = port & 3;
        z80_banks[n] = uint32_t(port_high_byte(cpu)) * bank_step[n];
        return 0;
    }
    default:
        return 0;
    }
}

void z80_port_out(z80_cpu*, uint8_t port, uint8_t value)
{
    switch (port & 0x0F) {
    case 0x0:
        sound_latches.command = 0;
        break;
    case 0x4: case 0x5: case 0x6: case 0x7: {
        ym_timers_update();
        int part = (port >> 1) & 1;
        if ((port & 1) == 0) {
            ym_regs.address_latch[part] = value;
        } else {
            ym_regs.regs[part][ym_regs.address_latch[part]] = value;
            if (part == 0 && ym_regs.address_latch[0] == 0x27)
                ym_write_timer_control(value);
        }
        audio_ring_fill();
        ym_write(port & 3, value);
        break;
    }
    case 0x8:
        sound_latches.nmi_enable = (port & 0x10) ? 0 : 1;
        nmi_line_update();
        break;
    case 0xC:
        sound_latches.reply = value;
        break;
    default:
        break;
    }
}

int sound_init(const uint8_t* m1, uint64_t m1_size, const uint8_t* system_sound,
               uint8_t* const* v_roms, const uint64_t* v_sizes, int v_count)
{
    trace = getenv("NG_AUDIO_TRACE") != nullptr;
    ym_create(v_roms, v_sizes, v_count);
    m1_image = m1;
    m1_image_size = m1_size;
    system_sound_image = system_sound;
    sound_latches.command = 0;
    sound_latches.reply = 0;
    sound_reset();
    return 0;
}

void sound_reset()
{
    z80_reset(&sound_z80);
    install_callbacks();
    sound_z80.cyc = 0;
    memset(z80_ram, 0, sizeof z80_ram);
    memset(&ym_regs, 0, sizeof ym_regs);
    sound_latches.nmi_enable = 0;
    sound_latches.command_pending = 0;
    sound_latches.nmi_line = 0;
    memcpy(z80_banks, bank_reset, sizeof z80_banks);
    ym_regs.timer_a_expiry = INT64_MAX;
    ym_regs.timer_b_expiry = INT64_MAX;
    z80_clock = cpu_state.cycle_count / CPU_CYCLES_PER_Z80_TSTATE;  // time not yet run is dropped
    ym_reset();
    audio_ring.samples_made = z80_clock / TSTATES_PER_SAMPLE;
}

void sound_select_rom(int system)
{
    if (system == sound_rom_system)
        return;
    catch_up();
    if (trace)
        fprintf(stderr, "[audio] select %s frame %lld\n", system ? "BIOS" : "cart",
                (long long)(cpu_state.cycle_count / CYCLES_PER_FRAME));
    uint8_t command = sound_latches.command, reply = sound_latches.reply;
    sound_rom_system = system;
    sound_reset();
    sound_latches.command = command;
    sound_latches.reply = reply;
}

void sound_command_write(uint8_t command)
{
    catch_up();
    sound_latches.command = command;
    sound_latches.command_pending = 1;
    nmi_line_update();
    if (trace && traced_commands++ < traced_commands_max)
        fprintf(stderr, "[audio] cmd %02X frame %lld bios=%d\n", command,
                (long long)(cpu_state.cycle_count / CYCLES_PER_FRAME), sound_rom_system);
}

uint8_t sound_reply_read()
{
    catch_up();
    return sound_latches.reply;
}

void sound_sync()
{
    catch_up();
}

int sound_pull(int16_t* out, int max_frames)
{
    catch_up();
    audio_ring_fill();
    if (trace) {
        int64_t frame = cpu_state.cycle_count / CYCLES_PER_FRAME;
        if (frame != last_traced_frame && frame % 60 == 0) {
            fprintf(stderr,
                    "[audio] f=%lld pc=%04X bios=%d banks=%05X/%05X/%05X/%05X cmd=%02X rpy=%02X "
                    "ring=%zu n=%lld\n",
                    (long long)frame, sound_z80.pc, sound_rom_system, z80_banks[0], z80_banks[1],
                    z80_banks[2], z80_banks[3], sound_latches.command, sound_latches.reply,
                    size_t(audio_ring.fill), (long long)audio_ring.samples_made);
            last_traced_frame = frame;
        }
    }
    uint64_t n = uint64_t(max_frames) < audio_ring.fill ? uint64_t(max_frames) : audio_ring.fill;
    for (uint64_t i = 0; i < n; i++) {
        out[2 * i] = audio_ring.frames[audio_ring.read_index][0];
        out[2 * i + 1] = audio_ring.frames[audio_ring.read_index][1];
        audio_ring.read_index = (audio_ring.read_index + 1) % AUDIO_RING_FRAMES;
    }
    audio_ring.fill -= n;
    return int(n);
}
