// The sound board: memory map, ports and bank selects, latches and NMI rules,
// catch-up, the YM2610 timer model, the sample ring and the mix.
#include <gtest/gtest.h>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include "machine/machine.h"
#include "sound/sound_internal.h"

namespace {

// A 128 KB M1 image whose bytes tell their own offset, with a program at 0.
std::vector<uint8_t> m1(0x20000);
std::vector<uint8_t> system_sound(0x20000);

class sound_board : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (size_t i = 0; i < m1.size(); i++)
            m1[i] = uint8_t(i >> 8 ^ i);
        memset(system_sound.data(), 0, system_sound.size());  // NOPs
        cpu_state.cycle_count = 0;
        sound_rom_system = 1;
        sound_init(m1.data(), m1.size(), system_sound.data(), nullptr, nullptr, 0);
        sound_select_rom(0);
    }
    // Places a Z80 program at 0 of the M1 image (the reset address).
    void program(std::initializer_list<uint8_t> bytes)
    {
        size_t i = 0;
        for (uint8_t b : bytes)
            m1[i++] = b;
    }
    // Runs the Z80 for exactly one instruction.
    void step() { z80_run_instruction(&sound_z80); }
};

TEST_F(sound_board, memory_map_windows_and_ram)
{
    EXPECT_EQ(z80_mem_read(nullptr, 0xF000), m1[0xF000]);  // windows start at their own address
    EXPECT_EQ(z80_mem_read(nullptr, 0x8123), m1[0x8123]);
    uint8_t before = z80_mem_read(nullptr, 0x0000);
    z80_mem_write(nullptr, 0x0000, uint8_t(~before));
    EXPECT_EQ(z80_mem_read(nullptr, 0x0000), before);  // ROM ignores writes
    z80_mem_write(nullptr, 0xF800, 0x5A);
    EXPECT_EQ(z80_mem_read(nullptr, 0xF800), 0x5A);
    EXPECT_EQ(z80_ram[0], 0x5A);

    z80_bank_select(3, 0x1C000);  // 128 KB M1: the window shows 0x1C000-0x1FFFF
    EXPECT_EQ(z80_mem_read(nullptr, 0x8000), m1[0x1C000]);
    EXPECT_EQ(z80_mem_read(nullptr, 0xBFFF), m1[0x1FFFF]);
    z80_bank_select(0, 0x3F800);  // masked to 18 bits, then taken modulo the size
    EXPECT_EQ(z80_mem_read(nullptr, 0xF000), m1[0x3F800 % 0x20000]);
}

// What the Z80 reads at every address, through its direct pages where the board
// mapped one and through the callback elsewhere, against the memory map's rule
// ROM[((mask & bank) + offset) mod size], for odd sizes and banks past the end.
TEST(sound_memory_map, direct_pages_and_callback_agree_with_the_rule)
{
    struct { uint32_t size; uint32_t banks[4]; } cases[] = {
        {0x20000, {0xF000, 0xE000, 0xC000, 0x8000}},
        {0x12345, {0x12000, 0x11800, 0x3F000, 0x10000}},  // windows run past the end
        {0x2C00, {0x2800, 0x1000, 0x2000, 0x4000}},       // smaller than a window
        {0x80000, {0x40000, 0x7F000, 0x3E000, 0x7C000}},  // the mask cuts the bank
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> rom(c.size), sys(0x20000, 0);
        for (size_t i = 0; i < rom.size(); i++)
            rom[i] = uint8_t(i * 7 + (i >> 9));
        cpu_state.cycle_count = 0;
        sound_rom_system = 1;
        sound_init(rom.data(), rom.size(), sys.data(), nullptr, nullptr, 0);
        sound_select_rom(0);
        for (int n = 0; n < 4; n++)
            z80_bank_select(n, c.banks[n]);
        uint32_t mask = (c.size - 1) & 0x3FFFF;
        const uint16_t window_base[4] = {0xF000, 0xE000, 0xC000, 0x8000};
        int mismatches = 0;
        for (uint32_t a = 0; a < 0xF800; a++) {
            uint64_t at = a;
            for (int n = 0; n < 4; n++)
                if (a >= window_base[n] && (n == 0 || a < window_base[n - 1]))
                    at = (mask & c.banks[n]) + (a - window_base[n]);
            uint8_t want = rom[at % c.size];
            const uint8_t* page = sound_z80.read_pages[a >> Z80_PAGE_BITS];
            uint8_t got = page ? page[a & (Z80_PAGE_SIZE - 1)] : z80_mem_read(nullptr, uint16_t(a));
            mismatches += got != want;
        }
        EXPECT_EQ(mismatches, 0) << "M1 size " << c.size;
        sound_z80.write_pages[0xF8FF >> Z80_PAGE_BITS][0xF8FF & (Z80_PAGE_SIZE - 1)] = 0x66;
        EXPECT_EQ(z80_mem_read(nullptr, 0xF8FF), 0x66);  // RAM pages are the board's RAM
        EXPECT_EQ(sound_z80.write_pages[0], nullptr);     // ROM writes reach the callback
    }
    sound_select_rom(1);
}

TEST_F(sound_board, bank_select_takes_the_high_byte_from_a_or_b)
{
    // IN A,(0x08) with A = 0x1E: bank 0 = 0x1E x 2 KB = 0xF000.
    program({0xDB, 0x08, 0xED, 0x40});  // IN A,(08); IN B,(C)
    sound_z80.a = 0x1E;
    z80_banks[0] = 0;
    step();
    EXPECT_EQ(z80_banks[0], 0xF000u);
    // IN B,(C) with C = 0x0B and B = 0x02: bank 3 = 2 x 16 KB = 0x8000.
    sound_z80.c = 0x0B;
    sound_z80.b = 0x02;
    z80_banks[3] = 0;
    step();
    EXPECT_EQ(z80_banks[3], 0x8000u);
}

TEST_F(sound_board, nmi_rises_once_per_command)
{
    z80_port_out(&sound_z80, 0x08, 0);  // enable
    sound_command_write(0x11);
    EXPECT_EQ(sound_z80.status_bits.nmi_pending, 1);
    sound_z80.status_bits.nmi_pending = 0;
    sound_command_write(0x22);  // line still high: no second NMI
    EXPECT_EQ(sound_z80.status_bits.nmi_pending, 0);
    EXPECT_EQ(sound_latches.command, 0x22);

    EXPECT_EQ(z80_port_in(&sound_z80, 0x00), 0x22);  // reading clears pending and the line
    EXPECT_EQ(sound_latches.command_pending, 0);
    z80_port_out(&sound_z80, 0x08, 0);
    EXPECT_EQ(sound_z80.status_bits.nmi_pending, 0);  // nothing pending: enabling raises nothing

    z80_port_out(&sound_z80, 0x18, 0);  // disable
    sound_command_write(0x33);
    EXPECT_EQ(sound_z80.status_bits.nmi_pending, 0);
    z80_port_out(&sound_z80, 0x08, 0);  // enabling with a command pending raises it
    EXPECT_EQ(sound_z80.status_bits.nmi_pending, 1);
}

TEST_F(sound_board, reply_latch_and_port_table)
{
    z80_port_out(&sound_z80, 0x0C, 0x9A);
    EXPECT_EQ(sound_reply_read(), 0x9A);
    z80_port_out(&sound_z80, 0x04, 0x24);  // address latch, part 0
    z80_port_out(&sound_z80, 0x05, 0x77);
    EXPECT_EQ(ym_regs.regs[0][0x24], 0x77);
    EXPECT_EQ(z80_port_in(&sound_z80, 0x05), 0x77);
    z80_port_out(&sound_z80, 0x06, 0x10);  // part 1
    z80_port_out(&sound_z80, 0x07, 0x55);
    EXPECT_EQ(ym_regs.regs[1][0x10], 0x55);
    for (int port : {0x01, 0x02, 0x03, 0x07, 0x0C, 0x0D, 0x0E, 0x0F})
        EXPECT_EQ(z80_port_in(&sound_z80, uint8_t(port)), 0) << "port " << port;
    sound_latches.command = 0x44;
    z80_port_out(&sound_z80, 0x00, 0x99);  // clears the command latch only
    EXPECT_EQ(sound_latches.command, 0);
}

TEST_F(sound_board, catch_up_runs_to_a_third_of_the_68000_clock)
{
    // NOPs (4 T-states) from address 0.
    memset(m1.data(), 0, 0x100);
    cpu_state.cycle_count = 3 * 1000 + 2;  // target 1000 T-states
    sound_sync();
    EXPECT_EQ(z80_clock, 1000);
    EXPECT_EQ(sound_z80.pc, 250);
    cpu_state.cycle_count = 3 * 1001;  // not a whole instruction: overshoot carries
    sound_sync();
    EXPECT_EQ(z80_clock, 1004);
    cpu_state.cycle_count = 3 * 1003;
    sound_sync();
    EXPECT_EQ(z80_clock, 1004);  // already past: nothing runs
}

TEST_F(sound_board, select_rom_keeps_the_latches_and_resets_the_board)
{
    sound_latches.command = 0x12;
    sound_latches.reply = 0x34;
    z80_ram[5] = 1;
    sound_select_rom(1);
    EXPECT_EQ(sound_rom_system, 1);
    EXPECT_EQ(sound_latches.command, 0x12);
    EXPECT_EQ(sound_latches.reply, 0x34);
    EXPECT_EQ(z80_ram[5], 0);
    EXPECT_EQ(sound_z80.pc, 0);
    z80_ram[5] = 1;
    sound_select_rom(1);  // already selected: nothing happens
    EXPECT_EQ(z80_ram[5], 1);
}

TEST_F(sound_board, timer_flag_interrupts_the_z80)
{
    program({0xED, 0x56, 0xFB, 0x00, 0x00, 0x00});  // IM 1; EI; NOP...
    m1[0x38] = 0x76;                                  // HALT in the handler
    step();
    step();
    step();  // the NOP after EI
    EXPECT_EQ(sound_z80.pc, 4);
    ym_regs.ym_timer_flags = 1;  // timer A has expired
    cpu_state.cycle_count = 3 * (z80_clock + 4);
    sound_sync();  // the pending bit is set before the next instruction; taken after it
    EXPECT_EQ(sound_z80.pc, 0x38);
}

TEST_F(sound_board, timer_expiry_during_catch_up_interrupts_after_the_next_instruction)
{
    memset(m1.data(), 0, 0x100);
    program({0xED, 0x56, 0xFB, 0x00});  // IM 1; EI; NOP; NOPs from 4
    m1[0x38] = 0x76;
    step();
    step();
    step();
    ym_regs.regs[0][0x24] = 0xFF;
    ym_regs.regs[0][0x25] = 0x03;  // period 72
    ym_write_timer_control(0x05);  // load and enable A at z80_clock 0: expires at 72
    cpu_state.cycle_count = 3 * 200;
    sound_sync();
    // The NOP ending at 72 finds it expired; the pending bit is set before the
    // NOP at address 22, and the interrupt taken after it pushes 23.
    EXPECT_EQ(ym_regs.ym_timer_flags, 1);
    EXPECT_EQ(sound_z80.sp, 0xFFFD);
    EXPECT_EQ(z80_ram[0x7FD] | z80_ram[0x7FE] << 8, 23);
    EXPECT_EQ(ym_regs.timer_a_expiry, 72 * (z80_clock / 72 + 1));
}

// The rule the catch-up keeps, one instruction at a time: the interrupt line
// from the timer flags before every instruction, the timers brought up to
// date after it.
void catch_up_step_by_step()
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

std::vector<int64_t> board_state()
{
    const z80_cpu& z = sound_z80;
    uint8_t status;
    memcpy(&status, &z.status_bits, 1);
    std::vector<int64_t> v = {z80_clock, int64_t(z.cyc), int64_t(z.step_cyc), z.pc, z.sp, z.ix, z.iy,
                              z.wz, z.a, z.b, z.c, z.d, z.e, z.h, z.l, z.r, z.i, z.flag_bits,
                              z.ei_delay, z.im, status, ym_regs.ym_timer_flags,
                              ym_regs.ym_timer_control, ym_regs.timer_a_expiry,
                              ym_regs.timer_b_expiry, sound_latches.nmi_line,
                              sound_latches.command_pending, sound_latches.nmi_enable,
                              sound_latches.reply, sound_latches.command, audio_ring.samples_made,
                              int64_t(audio_ring.fill)};
    v.insert(v.end(), z80_ram, z80_ram + sizeof z80_ram);
    return v;
}

// The catch-up runs the core to the next timer expiry and ends a run at a
// timer-control write or a raised NMI. Against the rule kept one instruction
// at a time, a program with two fast timers, a handler that takes the still
// set flag again after its EI, HALT in the main loop, YM writes and status
// reads, and NMIs from commands leaves the Z80, its RAM, the timers, the
// latches and every sample the same after each call from the 68000 side.
TEST_F(sound_board, catch_up_keeps_the_line_of_every_instruction)
{
    struct outcome {
        std::vector<std::vector<int64_t>> states;
        std::vector<int16_t> samples;
    };
    auto place = [](uint16_t at, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes)
            m1[at++] = b;
    };
    auto drive = [&](bool step_by_step) {
        memset(&audio_ring, 0, sizeof audio_ring);  // a board reset keeps what the ring holds
        SetUp();
        place(0x0000, {0xF3, 0xC3, 0x71, 0x00});  // DI; JP 0x0071
        // 0x38: PUSH AF; LD A,(0xF813); INC A; LD (0xF813),A; AND 3; JR Z,+3;
        // EI; NOP (the flag still set: taken again); DI; then 0x27 = 0x3F (both
        // timers kept, both flags reset); POP AF; EI; RETI.
        place(0x0038, {0xF5, 0x3A, 0x13, 0xF8, 0x3C, 0x32, 0x13, 0xF8, 0xE6, 0x03, 0x28, 0x03,
                       0xFB, 0x00, 0xF3, 0x3E, 0x27, 0xD3, 0x04, 0x3E, 0x3F, 0xD3, 0x05, 0xF1,
                       0xFB, 0xED, 0x4D});
        // 0x66: PUSH AF; IN A,(0); LD (0xF814),A; OUT (0x0C),A; POP AF; RETN.
        place(0x0066, {0xF5, 0xDB, 0x00, 0x32, 0x14, 0xF8, 0xD3, 0x0C, 0xF1, 0xED, 0x45});
        // 0x71: IM 1; LD SP,0xFFF0; timer A count 0x3F8 (576 T-states), timer B
        // 0xFF (1,152), 0x27 = 0x0F through the routine at 0xB0; OUT (0x08),A
        // (NMI on); EI.
        place(0x0071, {0xED, 0x56, 0x31, 0xF0, 0xFF, 0x01, 0x24, 0xFE, 0xCD, 0xB0, 0x00, 0x01,
                       0x25, 0x00, 0xCD, 0xB0, 0x00, 0x01, 0x26, 0xFF, 0xCD, 0xB0, 0x00, 0x01,
                       0x27, 0x0F, 0xCD, 0xB0, 0x00, 0xD3, 0x08, 0xFB});
        // 0x91: LD HL,0xF810; INC (HL); IN A,(4); LD (0xF811),A; IN A,(6); the
        // pass count into SSG register 8; every eighth pass HALT; JR 0x91.
        place(0x0091, {0x21, 0x10, 0xF8, 0x34, 0xDB, 0x04, 0x32, 0x11, 0xF8, 0xDB, 0x06, 0x0E,
                       0x08, 0x46, 0xCD, 0xB0, 0x00, 0x3A, 0x12, 0xF8, 0x3C, 0x32, 0x12, 0xF8,
                       0xE6, 0x07, 0x20, 0xE4, 0x76, 0x18, 0xE1});
        // 0xB0: register C = B on part 0.
        place(0x00B0, {0x79, 0xD3, 0x04, 0x78, 0xD3, 0x05, 0xC9});
        outcome o;
        for (int k = 1; k <= 120; k++) {
            cpu_state.cycle_count += 3 * (k * 2731 % 9000) + 1;
            if (step_by_step)
                catch_up_step_by_step();  // the calls below find nothing left to run
            if (k % 7 == 0) {
                sound_command_write(uint8_t(k));
            } else if (k % 5 == 0) {
                sound_reply_read();
            } else if (k % 3 == 0) {
                std::vector<int16_t> out(2 * AUDIO_RING_FRAMES);
                int n = sound_pull(out.data(), int(AUDIO_RING_FRAMES));
                o.samples.insert(o.samples.end(), out.begin(), out.begin() + 2 * n);
            } else {
                sound_sync();
            }
            o.states.push_back(board_state());
        }
        return o;
    };
    outcome steps = drive(true);
    outcome runs = drive(false);
    ASSERT_EQ(steps.states.size(), runs.states.size());
    for (size_t k = 0; k < steps.states.size(); k++)
        ASSERT_TRUE(steps.states[k] == runs.states[k]) << "after call " << k + 1;
    EXPECT_TRUE(steps.samples == runs.samples);
    EXPECT_GT(steps.samples.size(), 5000u);
    EXPECT_EQ(sound_latches.reply, 119);  // the NMI handler answered the last command
    EXPECT_GT(int(z80_ram[0x13]) + int(z80_ram[0x12]), 0);  // the handler and the main loop ran
}

TEST_F(sound_board, timer_control_only_through_part_0)
{
    z80_clock = 500;
    z80_port_out(&sound_z80, 0x06, 0x27);  // part 1 has a register 0x27 too, but no timers
    z80_port_out(&sound_z80, 0x07, 0x05);
    EXPECT_EQ(ym_regs.regs[1][0x27], 0x05);
    EXPECT_EQ(ym_regs.ym_timer_control, 0);
    EXPECT_EQ(ym_regs.timer_a_expiry, INT64_MAX);

    for (auto [reg, value] : {std::pair<int, int>{0x24, 0xFF}, {0x25, 0x02}, {0x27, 0x05}}) {
        z80_port_out(&sound_z80, 0x04, uint8_t(reg));
        z80_port_out(&sound_z80, 0x05, uint8_t(value));
    }
    EXPECT_EQ(ym_regs.timer_a_expiry, 500 + 2 * 72);  // period (1024 - 1022) x 72
    EXPECT_EQ(z80_port_in(&sound_z80, 0x04), 0);
    z80_clock = 500 + 2 * 72;
    EXPECT_EQ(z80_port_in(&sound_z80, 0x14), 1);  // only the low 4 bits decode
}

TEST(sound_trace, three_lines_and_their_limits)
{
    std::vector<uint8_t> nops(0x20000, 0);
    cpu_state.cycle_count = 0;
    sound_rom_system = 1;
    setenv("NG_AUDIO_TRACE", "", 1);  // present, even empty, turns the trace on
    sound_init(nops.data(), nops.size(), nops.data(), nullptr, nullptr, 0);

    testing::internal::CaptureStderr();
    sound_select_rom(0);
    cpu_state.cycle_count = 2 * 202752 + 5;
    sound_command_write(0xAB);
    for (int i = 1; i < 400; i++)
        sound_command_write(0x5C);
    sound_command_write(0x77);  // the 401st command is not traced
    cpu_state.cycle_count = 60 * 202752;
    memset(&audio_ring, 0, sizeof audio_ring);
    sound_reset();  // skips the Z80 to the new time without running it
    z80_port_out(&sound_z80, 0x0C, 0x3E);
    int16_t out[2 * 16];
    sound_pull(out, 16);
    sound_pull(out, 16);  // same frame: traced once
    cpu_state.cycle_count = 61 * 202752;
    sound_pull(out, 16);  // not a multiple of 60
    sound_select_rom(1);
    sound_select_rom(1);  // no switch, no line
    std::string log = testing::internal::GetCapturedStderr();

    unsetenv("NG_AUDIO_TRACE");
    sound_init(nops.data(), nops.size(), nops.data(), nullptr, nullptr, 0);

    std::string expected = "[audio] select cart frame 0\n[audio] cmd AB frame 2 bios=0\n";
    for (int i = 1; i < 400; i++)
        expected += "[audio] cmd 5C frame 2 bios=0\n";
    expected +=
        "[audio] f=60 pc=0000 bios=0 banks=0F000/0E000/0C000/08000 cmd=77 rpy=3E ring=0 n=56320\n"
        "[audio] select BIOS frame 61\n";
    EXPECT_EQ(log, expected);
}

TEST(sound_board_without_m1, empty_m1_reads_open_bus)
{
    std::vector<uint8_t> rom(0x20000, 0);
    cpu_state.cycle_count = 0;
    sound_init(nullptr, 0, rom.data(), nullptr, nullptr, 0);
    sound_select_rom(0);
    EXPECT_EQ(z80_mem_read(nullptr, 0x0000), 0xFF);
    EXPECT_EQ(z80_mem_read(nullptr, 0x8000), 0xFF);
    sound_select_rom(1);
}

TEST(ym_mix, adds_the_ssg_and_clamps)
{
    struct { int32_t channel, ssg; int16_t result; } cases[] = {
        {30000, 5000, 32767}, {-32768, -1, -32768}, {1000, 234, 1234}, {-30000, 5000, -25000},
        {32767, 0, 32767},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ym_mix(c.channel, c.ssg), c.result) << c.channel << " + " << c.ssg;
}

TEST(ym_timers, periods_loads_flags_and_resets)
{
    ym_timers_reset();
    z80_clock = 1000;
    ym_regs.regs[0][0x24] = 0xFF;
    ym_regs.regs[0][0x25] = 0x03;  // period 72
    ym_write_timer_control(0x05);  // load A, enable flag A
    EXPECT_EQ(ym_regs.timer_a_expiry, 1072);
    z80_clock = 1000 + 72 * 10;
    ym_timers_update();
    EXPECT_EQ(ym_regs.ym_timer_flags, 1);
    EXPECT_EQ(ym_regs.timer_a_expiry, 1000 + 72 * 11);  // whole periods from the start

    ym_write_timer_control(0x05);  // load bit already set: no restart
    EXPECT_EQ(ym_regs.timer_a_expiry, 1000 + 72 * 11);
    ym_write_timer_control(0x15);  // reset flag A; B's load bit 0 stops it
    EXPECT_EQ(ym_regs.ym_timer_flags, 0);
    EXPECT_EQ(ym_regs.timer_b_expiry, INT64_MAX);
    ym_write_timer_control(0x00);
    EXPECT_EQ(ym_regs.timer_a_expiry, INT64_MAX);
    ym_write_timer_control(0x01);  // restarts from now, flag not enabled
    EXPECT_EQ(ym_regs.timer_a_expiry, z80_clock + 72);
    z80_clock += 1000;
    ym_timers_update();
    EXPECT_EQ(ym_regs.ym_timer_flags, 0);
    ym_write_timer_control(0x05);  // enabling later does not flag the past expiry
    EXPECT_EQ(ym_regs.ym_timer_flags, 0);

    ym_regs.regs[0][0x26] = 0;
    ym_write_timer_control(0x02);
    EXPECT_EQ(ym_regs.timer_b_expiry, z80_clock + 294912);
}

// ADPCM-A channel 0 plays 256-byte units first..last; the sign of its output tells
// which V ROM piece the chip was given.
int adpcm_a_output_sign(int first_unit, int last_unit)
{
    const uint8_t writes[][2] = {{0x01, 0x3F}, {0x08, 0xDF}, {0x10, uint8_t(first_unit)}, {0x18, 0},
                                 {0x20, uint8_t(last_unit)}, {0x28, 0}, {0x00, 0x01}};
    for (const auto& w : writes) {
        ym_write(2, w[0]);
        ym_write(3, w[1]);
    }
    int16_t frames[96][2];
    ym_generate(frames, 96);
    int positive = 0, negative = 0;
    for (const auto& f : frames) {
        positive |= f[0] > 0;
        negative |= f[0] < 0;
    }
    ym_write(2, 0x00);
    ym_write(3, 0x81);  // stop the channel
    return positive && !negative ? 1 : negative && !positive ? -1 : 0;
}

TEST(ym_adapter, v_rom_pieces_form_one_space_in_file_order)
{
    // Rising nibbles, then falling ones: a read that found nothing (0) would rise too.
    std::vector<uint8_t> first(256, 0x11), second(256, 0x88);
    uint8_t* pieces[2] = {first.data(), second.data()};
    uint64_t sizes[2] = {256, 256};
    ym_create(pieces, sizes, 2);
    EXPECT_EQ(adpcm_a_output_sign(1, 1), -1);  // address 256 is the first byte of the second piece
    EXPECT_EQ(adpcm_a_output_sign(0, 0), 1);
    ym_create(nullptr, nullptr, 0);
}

TEST(audio_ring, overflow_keeps_the_newest_frames)
{
    memset(&audio_ring, 0, sizeof audio_ring);
    z80_clock = 20000 * TSTATES_PER_SAMPLE;
    audio_ring_fill();
    EXPECT_EQ(audio_ring.fill, AUDIO_RING_FRAMES);
    EXPECT_EQ(audio_ring.read_index, 3616u);
    EXPECT_EQ(audio_ring.samples_made, 20000);
}

TEST(audio_ring, pull_takes_only_what_is_held)
{
    cpu_state.cycle_count = 0;
    std::vector<uint8_t> rom(0x20000, 0);
    sound_init(rom.data(), rom.size(), rom.data(), nullptr, nullptr, 0);
    memset(&audio_ring, 0, sizeof audio_ring);
    sound_reset();
    int16_t out[4096 * 2];
    EXPECT_EQ(sound_pull(out, 4096), 0);  // no 68000 time has passed
    cpu_state.cycle_count = 3 * 72 * 100;
    EXPECT_EQ(sound_pull(out, 4096), 100);
    EXPECT_EQ(sound_pull(out, 4096), 0);
}

}  // namespace
