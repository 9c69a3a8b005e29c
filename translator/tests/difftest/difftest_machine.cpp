// The differential test's machine: bus/ as the program builds it, with
// deterministic stand-ins for the video, sound and driver functions it calls.
#include "translator/tests/difftest/difftest_machine.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "machine/machine.h"
#include "sound/sound.h"
#include "video/video.h"
#include "engine/engine.h"

// Backs the palette, video and sound registers with one plain struct, devices, so that what a
// block does to them can be copied and compared like memory. Reads and writes land in the small
// functions below, which work on devices and, for the video registers, also on the CPU's cycle
// count and the shortenings list. machine_init has to run first, since it builds the memory map
// and zeroes the devices. After that machine_save and machine_load move the state out and back,
// and machine_difference compares two saved copies.
device_state devices;
std::vector<shortening> shortenings;

// ---- the devices the slow paths reach ----

uint16_t palette_read(uint32_t address)
{
    // Address bits 1 to 12 give the word, so the 4096 words repeat every $2000 bytes: offsets
    // $0002 and $2002 both reach word 1 of the current bank.
    return devices.palette[devices.palette_bank][(address >> 1) & 0xFFF];
}

void palette_write(uint32_t address, uint16_t value)
{
    devices.palette[devices.palette_bank][(address >> 1) & 0xFFF] = value;
}

// Keeping bit 0 alone holds the index inside the two palette banks, whatever value is written.
void palette_set_bank(int value) { devices.palette_bank = value & 1; }
void video_select_fix(int value) { devices.fix_select = uint8_t(value); }
void sound_select_rom(int on) { devices.sound_rom = uint8_t(on); }
void sound_command_write(uint8_t command) { devices.sound_command = command; }

// Each read moves the reply on, so a read made twice shows.
uint8_t sound_reply_read()
{
    uint8_t reply = devices.sound_reply;
    // The step runs 0, 1, 6, 31, 156, 13 and so on modulo 256. No value maps to itself, so two
    // reads in a row differ.
    devices.sound_reply = uint8_t(reply * 5 + 1);
    return reply;
}

// Eight word registers: VRAM address, VRAM data (the port steps by the
// modulo), modulo, mode (reads a line counter from the cycle count), a timer
// that lowers the slice end, two plain registers.
uint16_t lspc_read(uint32_t address)
{
    switch ((address >> 1) & 7) {
    case 0: return devices.vram_address;
    // A read leaves the address where it is; the write to this port is what steps it.
    case 1: return devices.vram[devices.vram_address & 0xFFF];
    case 2: return devices.vram_modulo;
    // At cycle 7680 the line is 10, which reads as $0500 plus the low seven bits of the mode. The
    // result depends on cycle_count, so a block must have stored its cycles before a read comes
    // here.
    case 3: return uint16_t((cpu_state.cycle_count / 768 % 264) << 7 | (devices.lspc_mode & 0x7F));
    default: return devices.lspc_spare;
    }
}

void lspc_write(uint32_t address, uint16_t value)
{
    switch ((address >> 1) & 7) {
    case 0: devices.vram_address = value; break;
    case 1:
        devices.vram[devices.vram_address & 0xFFF] = value;
        devices.vram_address = uint16_t(devices.vram_address + devices.vram_modulo);
        break;
    case 2: devices.vram_modulo = value; break;
    case 3: devices.lspc_mode = value; break;
    case 4: {
        // The low ten bits put the new slice end 0 to 1023 cycles ahead: $0405 means 5 cycles from
        // now. The pair is recorded because check_block needs to know from which cycle the earlier
        // end applies.
        int64_t target = cpu_state.cycle_count + (value & 0x3FF);
        shortenings.push_back({cpu_state.cycle_count, target});
        cpu_shorten_slice(target);
        break;
    }
    default: devices.lspc_spare = value; break;
    }
}

// ---- set-up and snapshots ----

static void count_kick() { devices.watchdog_kicks++; }

void machine_init(const uint8_t* program, const uint8_t* system)
{
    bus_config config{};
    config.program_rom = program;
    config.program_rom_size = DT_PROGRAM_SIZE;
    config.system_rom = system;
    config.backup_ram_present = 1;
    config.random_address_a = DT_RANDOM_REGISTER;
    config.random_seed = 0x1234;
    memory_map_init(&config);
    io_reset(1);
    machine_hooks.watchdog_kick = count_kick;  // no interrupt is ever raised: irq_pending stays 0
    machine_reset_devices();
}

void machine_reset_devices()
{
    // The struct holds nothing but integers, so clearing its bytes is enough; the vector of
    // shortenings lies outside it and is emptied separately.
    memset(&devices, 0, sizeof devices);
    shortenings.clear();
}

void machine_save(machine_snapshot* out)
{
    out->cpu = cpu_state;
    memcpy(out->work_ram, work_ram, sizeof work_ram);
    memcpy(out->backup_ram, backup_ram, sizeof backup_ram);
    // The table is copied as pointers, not as the memory behind them, so a snapshot is good only
    // while the map it was taken from stands.
    memcpy(out->pages, page_table, sizeof page_table);
    out->bank_offset = bank_offset;
    out->random_state = random_state;
    out->rtc = rtc_state;
    out->devices = devices;
}

void machine_load(const machine_snapshot& in)
{
    cpu_state = in.cpu;
    memcpy(work_ram, in.work_ram, sizeof work_ram);
    memcpy(backup_ram, in.backup_ram, sizeof backup_ram);
    memcpy(page_table, in.pages, sizeof page_table);
    bank_offset = in.bank_offset;
    random_state = in.random_state;
    rtc_state = in.rtc;
    devices = in.devices;
    // Shortenings are not part of a snapshot. Emptying the list here drops those of the first
    // native run, so that check_block finds only those of the replayed one.
    shortenings.clear();
}

namespace {

std::string text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string text(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

// Stops at the first unequal byte and reports its 68000 address: offset $20 in work RAM is shown
// as $100020.
std::string memory_difference(const char* name, uint32_t base, const uint8_t* a, const uint8_t* b, size_t size)
{
    for (size_t i = 0; i < size; i++)
        if (a[i] != b[i])
            return text("%s byte $%06X: %02X and %02X", name, unsigned(base + i), a[i], b[i]);
    return "";
}

}  // namespace

// The order of the tests decides what is reported: CPU state first, then RAM, page table, bank and
// devices. A message about a RAM byte therefore means that registers, flags and both counters
// already agreed.
std::string machine_difference(const machine_snapshot& x, const machine_snapshot& y)
{
    const cpu_state_record &a = x.cpu, &b = y.cpu;
    for (int r = 0; r < 8; r++) {
        if (a.d[r] != b.d[r]) return text("D%d %08X and %08X", r, a.d[r], b.d[r]);
        if (a.a[r] != b.a[r]) return text("A%d %08X and %08X", r, a.a[r], b.a[r]);
    }
    if (a.other_sp != b.other_sp) return text("other SP %08X and %08X", a.other_sp, b.other_sp);
    if (a.pc != b.pc) return text("PC %08X and %08X", a.pc, b.pc);
    // The composed register is compared, so the result does not hang on how the record stores its
    // flags.
    if (cpu_compose_sr(a) != cpu_compose_sr(b))
        return text("SR %04X and %04X", cpu_compose_sr(a), cpu_compose_sr(b));
    if (a.stopped != b.stopped) return text("stopped %d and %d", a.stopped, b.stopped);
    if (a.cycle_count != b.cycle_count)
        return text("cycle count %lld and %lld", (long long)a.cycle_count, (long long)b.cycle_count);
    if (a.instruction_count != b.instruction_count)
        return text("instruction count %llu and %llu", (unsigned long long)a.instruction_count,
                    (unsigned long long)b.instruction_count);
    if (a.target_cycle != b.target_cycle)
        return text("target cycle %lld and %lld", (long long)a.target_cycle, (long long)b.target_cycle);
    std::string d = memory_difference("work RAM", DT_WORK_RAM, x.work_ram, y.work_ram, sizeof x.work_ram);
    if (d.empty()) d = memory_difference("backup RAM", 0xD00000, x.backup_ram, y.backup_ram, sizeof x.backup_ram);
    if (!d.empty()) return d;
    // The write half of the table comes first and the read half follows. Pointers are compared, so
    // two pages with equal bytes at different places still count as different.
    for (int i = 0; i < 2 * BUS_PAGE_COUNT; i++)
        if (x.pages[i] != y.pages[i])
            return text("%s page $%02X", i < BUS_PAGE_COUNT ? "write" : "read", i & 0xFF);
    if (x.bank_offset != y.bank_offset) return text("bank offset %X and %X", x.bank_offset, y.bank_offset);
    if (x.random_state != y.random_state)
        return text("random-number state %04X and %04X", x.random_state, y.random_state);
    const rtc_record &r = x.rtc, &t = y.rtc;
    if (r.prev_clock != t.prev_clock || r.prev_strobe != t.prev_strobe || r.command_shift != t.command_shift ||
        r.command != t.command || r.time_register != t.time_register || r.pulse_half_period != t.pulse_half_period)
        return "calendar chip state";
    const device_state &p = x.devices, &q = y.devices;
    for (int bank = 0; bank < 2; bank++)
        for (int i = 0; i < 4096; i++)
            if (p.palette[bank][i] != q.palette[bank][i])
                return text("palette bank %d word %d: %04X and %04X", bank, i, p.palette[bank][i], q.palette[bank][i]);
    for (int i = 0; i < 4096; i++)
        if (p.vram[i] != q.vram[i]) return text("VRAM word %d: %04X and %04X", i, p.vram[i], q.vram[i]);
    if (p.palette_bank != q.palette_bank || p.vram_address != q.vram_address || p.vram_modulo != q.vram_modulo ||
        p.lspc_mode != q.lspc_mode || p.lspc_spare != q.lspc_spare || p.sound_reply != q.sound_reply ||
        p.sound_command != q.sound_command || p.fix_select != q.fix_select || p.sound_rom != q.sound_rom ||
        p.watchdog_kicks != q.watchdog_kicks)
        return "device registers";
    return "";
}
