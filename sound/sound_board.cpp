// The sound board around the Z80: ROM windows, RAM and ports, the two latches
// shared with the 68000 and the NMI a command raises, and the catch-up that runs
// the Z80 against the 68000 clock.
#include <algorithm>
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
const int traced_commands_max = 400;
const uint8_t opcode_in_a_n = 0xDB;
const uint16_t ram_address = 0xF800;

const uint8_t* m1_image;
uint64_t m1_image_size;
const uint8_t* system_sound_image;

// While the catch-up runs the core, z80_clock stands at the run's start: the
// clock of an access is offset + the core's step_cyc.
bool z80_running;
int64_t z80_clock_offset;

int trace;
int traced_commands;
int64_t last_traced_frame = -1;

// The ROM the Z80 sees, chosen at every board reset, and where each window starts
// in it: the fixed window 0x0000-0x7FFF starts at 0, a banked one at
// ((mask & bank) mod size), worked out when the bank is selected.
const uint8_t* rom_image;
uint64_t rom_size;
uint32_t rom_mask;

struct rom_window {
    uint16_t address;  // first Z80 address; a bank at reset shows the ROM there
    uint16_t size;     // a bank is selected in steps of the window's size
};
const rom_window fixed_window = {0x0000, 0x8000};
const rom_window bank_windows[4] = {{0xF000, 0x800}, {0xE000, 0x1000}, {0xC000, 0x2000},
                                    {0x8000, 0x4000}};
uint64_t bank_window_start[4];

// ROM[(start + offset) mod size]; the window runs past the end of the image
// only for sizes that are not a multiple of it, so the division is kept for
// images smaller than a window.
uint8_t rom_window_read(uint64_t start, uint32_t offset)
{
    if (rom_size == 0)
        return 0xFF;  // no M1 image: nothing to read, and no division by zero
    uint64_t at = start + offset;
    if (at >= rom_size) {
        at -= rom_size;
        if (at >= rom_size)
            at %= rom_size;
    }
    return rom_image[at];
}

// Points the core's direct pages of one window at the ROM where a whole page
// lies inside the image; a page that wraps past the end stays with the callback.
void map_rom_window(const rom_window& window, uint64_t start)
{
    for (uint32_t delta = 0; delta < window.size; delta += Z80_PAGE_SIZE) {
        const uint8_t* page = nullptr;
        if (rom_size != 0) {
            uint64_t at = (start + delta) % rom_size;
            if (at + Z80_PAGE_SIZE <= rom_size)
                page = rom_image + at;
        }
        sound_z80.read_pages[(window.address + delta) >> Z80_PAGE_BITS] = page;
    }
}

void map_bank(int n)
{
    bank_window_start[n] = rom_size ? (rom_mask & z80_banks[n]) % rom_size : 0;
    map_rom_window(bank_windows[n], bank_window_start[n]);
}

// The selected ROM, its windows and the RAM, after every board reset.
void map_memory()
{
    rom_image = sound_rom_system ? system_sound_image : m1_image;
    rom_size = sound_rom_system ? system_sound_size : m1_image_size;
    rom_mask = sound_rom_system ? system_sound_size - 1 : uint32_t(rom_size - 1) & 0x3FFFF;
    map_rom_window(fixed_window, 0);
    for (int n = 0; n < 4; n++)
        map_bank(n);
    for (uint32_t at = 0; at < sizeof z80_ram; at += Z80_PAGE_SIZE) {
        unsigned page = (ram_address + at) >> Z80_PAGE_BITS;
        sound_z80.read_pages[page] = z80_ram + at;
        sound_z80.write_pages[page] = z80_ram + at;
    }
}

void nmi_line_update()
{
    if (sound_latches.nmi_enable && sound_latches.command_pending) {
        if (!sound_latches.nmi_line) {
            z80_raise_nmi(&sound_z80);
            z80_end_run(&sound_z80);
        }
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

// Ports and timers touched during an instruction see the Z80 time at its start.
void sync_clock_to_step()
{
    if (z80_running)
        z80_clock = z80_clock_offset + int64_t(sound_z80.step_cyc);
}

// The core runs to the earlier of the target and the next timer expiry, so the
// interrupt line, set from the timer flags before each run, is what it would be
// before every instruction: nothing else changes the flags but a write to the
// timer control, which ends the run, and an accepted interrupt ends it too. The
// timers are brought up to date after each run.
void catch_up()
{
    int64_t target = cpu_state.cycle_count / CPU_CYCLES_PER_Z80_TSTATE;
    z80_running = true;
    while (z80_clock < target) {
        sound_z80.status_bits.irq_pending = (ym_regs.ym_timer_flags & 3) ? 1 : 0;
        // Every run makes at least one step.
        int64_t stop = std::max(std::min(target, ym_timer_next_expiry), z80_clock + 1);
        z80_clock_offset = z80_clock - int64_t(sound_z80.cyc);
        z80_run(&sound_z80, sound_z80.cyc + uint64_t(stop - z80_clock));
        z80_clock = z80_clock_offset + int64_t(sound_z80.cyc);
        ym_timers_update();
    }
    z80_running = false;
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

// What the core's direct pages do not cover comes here: the ROM pages that wrap
// past the end of an odd-sized image, an empty M1, writes to ROM, and the bank
// select's look at the instruction.
uint8_t z80_mem_read(void*, uint16_t address)
{
    if (address < 0x8000)
        return rom_window_read(0, address);
    if (address < 0xC000)
        return rom_window_read(bank_window_start[3], address & 0x3FFF);
    if (address < 0xE000)
        return rom_window_read(bank_window_start[2], address & 0x1FFF);
    if (address < 0xF000)
        return rom_window_read(bank_window_start[1], address & 0x0FFF);
    if (address < ram_address)
        return rom_window_read(bank_window_start[0], address & 0x07FF);
    return z80_ram[address & 0x7FF];
}

void z80_mem_write(void*, uint16_t address, uint8_t value)
{
    if (address >= ram_address)
        z80_ram[address & 0x7FF] = value;
}

void z80_bank_select(int n, uint32_t offset)
{
    z80_banks[n] = offset;
    map_bank(n);
}

uint8_t z80_port_in(z80_cpu* cpu, uint8_t port)
{
    sync_clock_to_step();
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
        z80_bank_select(n, uint32_t(port_high_byte(cpu)) * bank_windows[n].size);
        return 0;
    }
    default:
        return 0;
    }
}

void z80_port_out(z80_cpu* cpu, uint8_t port, uint8_t value)
{
    sync_clock_to_step();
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
            if (part == 0 && ym_regs.address_latch[0] == 0x27) {
                ym_write_timer_control(value);
                z80_end_run(cpu);  // the flags and the next expiry may have changed
            }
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
    sound_latches.nmi_enable = 0;
    sound_latches.command_pending = 0;
    sound_latches.nmi_line = 0;
    for (int n = 0; n < 4; n++)
        z80_banks[n] = bank_windows[n].address;
    map_memory();
    ym_timers_reset();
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
