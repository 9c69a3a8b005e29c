// Unit tests of the Z80 core: interrupt acceptance and its costs, NMI, the EI
// delay, HALT, the unknown ED opcode line, and the rules that the outside
// vectors cannot see (bus access order, wz cases they do not reach).
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "z80/z80.h"

namespace {

struct bus_event {
    char kind;  // 'r' memory read, 'w' memory write, 'i' port in, 'o' port out
    uint16_t address;
    uint8_t value;
    bool operator==(const bus_event &) const = default;
};

struct fake_board {
    uint8_t memory[0x10000];
    std::vector<bus_event> log;
    uint8_t port_value = 0;
    uint8_t port_high_byte = 0;  // what the callback saw as the high byte (A)
    bool nmi_on_out = false;
};
fake_board board;

uint8_t read_memory(void *, uint16_t a)
{
    board.log.push_back({'r', a, board.memory[a]});
    return board.memory[a];
}
void write_memory(void *, uint16_t a, uint8_t v)
{
    board.log.push_back({'w', a, v});
    board.memory[a] = v;
}
uint8_t read_port(z80_cpu *cpu, uint8_t port)
{
    board.port_high_byte = cpu->a;
    board.log.push_back({'i', port, board.port_value});
    return board.port_value;
}
void write_port(z80_cpu *cpu, uint8_t port, uint8_t v)
{
    board.log.push_back({'o', uint16_t(cpu->b << 8 | port), v});
    if (board.nmi_on_out)
        z80_raise_nmi(cpu);
}

class Z80 : public ::testing::Test {
protected:
    z80_cpu cpu;
    void SetUp() override
    {
        memset(board.memory, 0, sizeof board.memory);
        board.log.clear();
        board.port_value = 0;
        board.nmi_on_out = false;
        z80_reset(&cpu);
        cpu.read_memory = read_memory;
        cpu.write_memory = write_memory;
        cpu.read_port = read_port;
        cpu.write_port = write_port;
    }
    void load(uint16_t at, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            board.memory[at++] = b;
    }
    // Runs one step and returns the T-states it took.
    uint64_t step()
    {
        uint64_t before = cpu.cyc;
        z80_run_instruction(&cpu);
        return cpu.cyc - before;
    }
    uint16_t top_of_stack() const
    {
        return uint16_t(board.memory[cpu.sp] | board.memory[uint16_t(cpu.sp + 1)] << 8);
    }
    uint8_t f() const { return z80_compose_f(cpu.flag_bits); }
};

TEST_F(Z80, ResetState)
{
    z80_cpu fresh;
    memset(&fresh, 0x5A, sizeof fresh);
    z80_reset(&fresh);
    EXPECT_EQ(fresh.read_memory, nullptr);
    EXPECT_EQ(fresh.write_port, nullptr);
    EXPECT_EQ(fresh.context, nullptr);
    EXPECT_EQ(fresh.a, 0xFF);
    EXPECT_EQ(z80_compose_f(fresh.flag_bits), 0xFF);
    EXPECT_EQ(fresh.sp, 0xFFFF);
    EXPECT_EQ(fresh.pc, 0);
    EXPECT_EQ(fresh.im, 0);
    EXPECT_EQ(fresh.cyc, 0u);
    EXPECT_EQ(fresh.alt_f, 0);
    EXPECT_EQ(fresh.status_bits.iff1, 0);
    EXPECT_EQ(fresh.status_bits.iff2, 0);
    EXPECT_EQ(fresh.status_bits.halted, 0);
    EXPECT_EQ(fresh.status_bits.irq_pending, 0);
    EXPECT_EQ(fresh.status_bits.nmi_pending, 0);
    for (unsigned page = 0; page < Z80_PAGE_COUNT; ++page) {
        EXPECT_EQ(fresh.read_pages[page], nullptr);
        EXPECT_EQ(fresh.write_pages[page], nullptr);
    }
}

// A direct page serves its accesses without a call; the pages around it still
// go through the callbacks, in the instruction's order.
TEST_F(Z80, DirectPagesBypassTheCallbacksOnlyWhereMapped)
{
    static uint8_t rom[Z80_PAGE_SIZE], ram[Z80_PAGE_SIZE];
    rom[0] = 0x2A;  // LD HL,(0x07FF): the word straddles the direct page 1 and page 2
    rom[1] = 0xFF;
    rom[2] = 0x07;
    rom[3] = 0xE5;  // PUSH HL into the direct RAM page 3
    rom[0x3FF] = 0x34;
    cpu.read_pages[1] = rom;  // 0x0400-0x07FF
    cpu.read_pages[3] = ram;
    cpu.write_pages[3] = ram;
    board.memory[0x0800] = 0x12;
    cpu.pc = 0x0400;
    cpu.sp = 0x1000;
    EXPECT_EQ(step(), 16u);
    EXPECT_EQ(cpu.h, 0x12);
    EXPECT_EQ(cpu.l, 0x34);
    std::vector<bus_event> want = {{'r', 0x0800, 0x12}};
    EXPECT_EQ(board.log, want);
    step();
    EXPECT_EQ(ram[0x3FE], 0x34);
    EXPECT_EQ(ram[0x3FF], 0x12);
    EXPECT_EQ(board.log, want);
}

TEST_F(Z80, FlagBitsAreTheBitReverseOfF)
{
    EXPECT_EQ(z80_compose_f(Z80_FLAG_S), 0x80);
    EXPECT_EQ(z80_compose_f(Z80_FLAG_Y), 0x20);
    EXPECT_EQ(z80_compose_f(Z80_FLAG_X), 0x08);
    EXPECT_EQ(z80_compose_f(Z80_FLAG_C), 0x01);
    for (unsigned v = 0; v < 256; ++v)
        EXPECT_EQ(z80_flag_bits_from_f(z80_compose_f(uint8_t(v))), v);
}

// Interrupt acceptance costs, per mode, after a NOP at 0x1000.
struct irq_case {
    uint8_t im;
    uint8_t irq_data;
    uint64_t step_tstates;  // NOP + acceptance (+ the mode 0 opcode)
    uint16_t new_pc;
    uint8_t r_advance;
};

class Z80Irq : public Z80, public ::testing::WithParamInterface<irq_case> {};

TEST_P(Z80Irq, AcceptanceCostAndTarget)
{
    const irq_case &k = GetParam();
    cpu.pc = 0x1000;
    cpu.sp = 0x8000;
    cpu.im = k.im;
    cpu.irq_data = k.irq_data;
    cpu.i = 0x40;
    load(0x40FE, {0x34, 0x12});  // mode 2 vector for irq_data 0xFE
    cpu.status_bits.iff1 = cpu.status_bits.iff2 = 1;
    cpu.status_bits.irq_pending = 1;
    uint8_t r_before = cpu.r;
    EXPECT_EQ(step(), k.step_tstates);
    EXPECT_EQ(cpu.pc, k.new_pc);
    EXPECT_EQ(top_of_stack(), 0x1001);  // the address after the interrupted NOP
    EXPECT_EQ(cpu.sp, 0x7FFE);
    EXPECT_EQ(uint8_t(cpu.r - r_before), k.r_advance);
    EXPECT_EQ(cpu.status_bits.iff1, 0);
    EXPECT_EQ(cpu.status_bits.iff2, 0);
    EXPECT_EQ(cpu.status_bits.irq_pending, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, Z80Irq,
                         ::testing::Values(irq_case{1, 0x00, 4 + 13, 0x0038, 2},
                                           irq_case{2, 0xFE, 4 + 19, 0x1234, 2},
                                           irq_case{0, 0xFF, 4 + 11 + 11, 0x0038, 3},  // RST 38h
                                           irq_case{0, 0xD7, 4 + 11 + 11, 0x0010, 3}));

TEST_F(Z80, Mode2TableWrapsAndReadsHighByteFirst)
{
    cpu.im = 2;
    cpu.i = 0xFF;
    cpu.irq_data = 0xFF;
    cpu.pc = 0x1000;
    cpu.sp = 0x8000;
    board.memory[0xFFFF] = 0x78;  // low byte
    board.memory[0x0000] = 0x56;  // high byte
    cpu.status_bits.iff1 = 1;
    cpu.status_bits.irq_pending = 1;
    step();
    EXPECT_EQ(cpu.pc, 0x5678);
    EXPECT_EQ(cpu.wz, 0x5678);
    // After the NOP fetch: the vector (high, low), then the push (low, high).
    std::vector<bus_event> want = {{'r', 0x1000, 0x00}, {'r', 0x0000, 0x56}, {'r', 0xFFFF, 0x78},
                                   {'w', 0x7FFE, 0x01}, {'w', 0x7FFF, 0x10}};
    EXPECT_EQ(board.log, want);
}

TEST_F(Z80, EiDelaysAcceptanceByOneInstruction)
{
    load(0, {0xFB, 0x00, 0x00});  // EI; NOP
    cpu.im = 1;
    cpu.status_bits.irq_pending = 1;
    EXPECT_EQ(step(), 4u);
    EXPECT_EQ(cpu.pc, 1);
    EXPECT_EQ(cpu.status_bits.iff1, 1);
    EXPECT_EQ(cpu.status_bits.iff2, 1);
    EXPECT_EQ(cpu.ei_delay, 0);
    EXPECT_EQ(step(), 4u + 13u);
    EXPECT_EQ(cpu.pc, 0x38);
    EXPECT_EQ(top_of_stack(), 2);
}

TEST_F(Z80, NmiDuringEiStepWaitsForTheNextStep)
{
    load(0, {0xFB, 0x00});
    cpu.sp = 0x8000;
    z80_raise_nmi(&cpu);  // seen only after the instruction, as from a port callback
    step();
    EXPECT_EQ(cpu.pc, 1);
    EXPECT_EQ(cpu.status_bits.nmi_pending, 1);
    EXPECT_EQ(step(), 4u + 11u);
    EXPECT_EQ(cpu.pc, 0x66);
    EXPECT_EQ(cpu.wz, 0x66);
    EXPECT_EQ(top_of_stack(), 2);
}

TEST_F(Z80, NmiTakesPrecedenceAndKeepsIff2)
{
    cpu.sp = 0x8000;
    cpu.im = 1;
    cpu.status_bits.iff1 = cpu.status_bits.iff2 = 1;
    cpu.status_bits.irq_pending = 1;
    z80_raise_nmi(&cpu);
    uint8_t r_before = cpu.r;
    EXPECT_EQ(step(), 4u + 11u);
    EXPECT_EQ(cpu.pc, 0x66);
    EXPECT_EQ(uint8_t(cpu.r - r_before), 2);
    EXPECT_EQ(cpu.status_bits.iff1, 0);
    EXPECT_EQ(cpu.status_bits.iff2, 1);
    EXPECT_EQ(cpu.status_bits.irq_pending, 1);
    EXPECT_EQ(cpu.status_bits.nmi_pending, 0);
    // The IRQ waits while IFF1 is clear; RETN brings IFF1 back from IFF2.
    load(0x66, {0xED, 0x45});
    EXPECT_EQ(step(), 14u + 13u);  // RETN, then the IRQ at its end
    EXPECT_EQ(cpu.pc, 0x38);
    EXPECT_EQ(top_of_stack(), 1);
}

TEST_F(Z80, IrqWithInterruptsDisabledStaysPending)
{
    cpu.im = 1;
    cpu.status_bits.irq_pending = 1;
    EXPECT_EQ(step(), 4u);
    EXPECT_EQ(cpu.pc, 1);
    EXPECT_EQ(cpu.status_bits.irq_pending, 1);
}

TEST_F(Z80, NmiRaisedByAPortWriteIsTakenAtTheEndOfThatStep)
{
    load(0, {0xD3, 0x08});  // OUT (0x08),A
    cpu.sp = 0x8000;
    board.nmi_on_out = true;
    EXPECT_EQ(step(), 11u + 11u);
    EXPECT_EQ(cpu.pc, 0x66);
    EXPECT_EQ(top_of_stack(), 2);
}

TEST_F(Z80, HaltRepeatsNopsWithoutReadingMemory)
{
    load(0x100, {0x76});
    cpu.pc = 0x100;
    cpu.sp = 0x8000;
    step();
    EXPECT_EQ(cpu.status_bits.halted, 1);
    EXPECT_EQ(cpu.pc, 0x101);
    board.log.clear();
    uint8_t r_before = cpu.r;
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(step(), 4u);
    EXPECT_TRUE(board.log.empty());
    EXPECT_EQ(cpu.pc, 0x101);
    EXPECT_EQ(uint8_t(cpu.r - r_before), 10);
    // An interrupt ends the halt; the return address is after the HALT.
    cpu.im = 1;
    cpu.status_bits.iff1 = 1;
    cpu.status_bits.irq_pending = 1;
    EXPECT_EQ(step(), 4u + 13u);
    EXPECT_EQ(cpu.status_bits.halted, 0);
    EXPECT_EQ(top_of_stack(), 0x101);
}

// The run loop to a deadline. A port write raises an NMI when A & 7 is 0; the
// host holds the IRQ line as a level, high in every fourth interval; the
// handler reads R and takes the line again right after its EI; the main loop
// halts after each DJNZ round. Run to the end of each interval, the loop
// leaves the record, the memory, the bus log and the time of every port write
// exactly as single steps do.
std::vector<uint64_t> port_write_times;
void write_port_nmi_on_multiple_of_8(z80_cpu *cpu, uint8_t port, uint8_t v)
{
    write_port(cpu, port, v);
    port_write_times.push_back(cpu->step_cyc);
    if ((v & 7) == 0)
        z80_raise_nmi(cpu);
}

TEST_F(Z80, RunToDeadlinesMatchesSingleSteps)
{
    struct outcome {
        z80_cpu cpu;
        std::vector<bus_event> log;
        std::vector<uint64_t> port_write_times;
        std::vector<uint8_t> memory;
        int halted_intervals;
    };
    auto drive = [this](bool use_run) {
        SetUp();
        load(0x00, {0x31, 0x00, 0x80,   // LD SP,0x8000
                    0xED, 0x56,         // IM 1
                    0xFB,               // EI
                    0x3C,               // loop: INC A
                    0xD3, 0x10,         // OUT (0x10),A
                    0x32, 0x00, 0x90,   // LD (0x9000),A
                    0x10, 0xF8,         // DJNZ loop
                    0x76,               // HALT
                    0x18, 0xF5});       // JR loop
        load(0x38, {0xF5,               // PUSH AF
                    0xED, 0x5F,         // LD A,R
                    0x32, 0x01, 0x90,   // LD (0x9001),A
                    0xFB,               // EI
                    0xF1,               // POP AF
                    0xED, 0x4D});       // RETI
        load(0x66, {0x32, 0x02, 0x90,   // LD (0x9002),A
                    0xED, 0x45});       // RETN
        cpu.write_port = write_port_nmi_on_multiple_of_8;
        port_write_times.clear();
        int halted_intervals = 0;
        for (uint64_t k = 1; k <= 240; ++k) {
            uint64_t deadline = 700 * k;
            bool line = k % 4 == 1;
            while (cpu.cyc < deadline) {
                cpu.status_bits.irq_pending = line;
                if (use_run)
                    z80_run(&cpu, deadline);
                else
                    z80_run_instruction(&cpu);
            }
            halted_intervals += cpu.status_bits.halted;
        }
        outcome o{cpu, board.log, port_write_times,
                  std::vector<uint8_t>(board.memory, board.memory + sizeof board.memory),
                  halted_intervals};
        o.cpu.deadline = o.cpu.check_at = 0;  // the run loop's own bookkeeping
        return o;
    };
    outcome steps = drive(false);
    outcome run = drive(true);
    EXPECT_EQ(memcmp(&steps.cpu, &run.cpu, sizeof steps.cpu), 0);
    EXPECT_EQ(steps.cpu.cyc, run.cpu.cyc);
    EXPECT_EQ(steps.cpu.r, run.cpu.r);
    EXPECT_EQ(steps.cpu.pc, run.cpu.pc);
    EXPECT_TRUE(steps.log == run.log) << steps.log.size() << " and " << run.log.size() << " accesses";
    EXPECT_TRUE(steps.port_write_times == run.port_write_times);
    EXPECT_TRUE(steps.memory == run.memory);
    // The program went everywhere it was meant to.
    EXPECT_GT(steps.halted_intervals, 10);
    EXPECT_NE(steps.memory[0x9001], 0);  // the IRQ handler ran
    EXPECT_NE(steps.memory[0x9002], 0);  // the NMI handler ran
}

// A halted Z80 reaches the deadline in one go: the NOPs' T-states and R counts
// (bit 7 kept across the wrap of the count), nothing read.
TEST_F(Z80, HaltedRunCountsItsNopsAtOnce)
{
    load(0x100, {0x76});
    cpu.pc = 0x100;
    cpu.r = 0xFE;
    z80_run(&cpu, 1);
    EXPECT_EQ(cpu.status_bits.halted, 1);
    EXPECT_EQ(cpu.cyc, 4u);
    board.log.clear();
    z80_run(&cpu, 4 + 4 * 200 + 1);  // 201 NOPs: the last one passes the deadline
    EXPECT_EQ(cpu.cyc, 4u + 4 * 201);
    EXPECT_EQ(cpu.step_cyc, 4u + 4 * 200);
    EXPECT_EQ(cpu.r, uint8_t(0x80 | ((0x7F + 201) & 0x7F)));
    EXPECT_EQ(cpu.pc, 0x101);
    EXPECT_TRUE(board.log.empty());
    z80_run(&cpu, cpu.cyc);  // already there: nothing runs
    EXPECT_EQ(cpu.cyc, 4u + 4 * 201);
}

// A callback's z80_end_run and an accepted interrupt each end the run after
// their step; callbacks see the time the step began.
uint64_t seen_step_cyc;
void write_port_ending_run(z80_cpu *cpu, uint8_t port, uint8_t v)
{
    write_port(cpu, port, v);
    seen_step_cyc = cpu->step_cyc;
    z80_end_run(cpu);
}

TEST_F(Z80, RunEndsAfterEndRunAndAfterAnAcceptedInterrupt)
{
    load(0, {0x00, 0xD3, 0x07, 0x00, 0xFB, 0x00, 0x00});  // NOP; OUT (7),A; NOP; EI; NOP; NOP
    cpu.write_port = write_port_ending_run;
    cpu.sp = 0x8000;
    z80_run(&cpu, 1000);
    EXPECT_EQ(cpu.pc, 3);
    EXPECT_EQ(cpu.cyc, 4u + 11);
    EXPECT_EQ(seen_step_cyc, 4u);
    cpu.im = 1;
    cpu.status_bits.irq_pending = 1;
    z80_run(&cpu, 1000);  // NOP, EI, the NOP after it, then the interrupt
    EXPECT_EQ(cpu.pc, 0x38);
    EXPECT_EQ(cpu.cyc, 4u + 11 + 4 + 4 + 4 + 13);
    EXPECT_EQ(top_of_stack(), 6);
}

TEST_F(Z80, RefreshCounterKeepsBit7)
{
    cpu.r = 0x85;
    for (int k = 0; k < 128; ++k)
        step();
    EXPECT_EQ(cpu.r, 0x85);
    load(128, {0xED, 0x5F});  // LD A,R counts both of its bytes
    step();
    EXPECT_EQ(cpu.a, 0x87);
}

TEST_F(Z80, LoadARightAfterResetReadsTwo)
{
    load(0, {0xED, 0x5F});
    step();
    EXPECT_EQ(cpu.a, 2);
}

// Undefined ED codes: reported once per code in a run, 8 T-states, R + 2, nothing
// else changes.
TEST_F(Z80, UnknownEdOpcodesAreReportedOnceAndSkipped)
{
    for (uint8_t op : {0x4E, 0x6E, 0x77, 0x7F, 0x00, 0xFF, 0x4E, 0x00}) {
        static bool seen[256];
        SetUp();
        load(0, {0xED, op});
        cpu.im = 2;
        z80_cpu before = cpu;
        testing::internal::CaptureStderr();
        EXPECT_EQ(step(), 8u);
        std::string line = testing::internal::GetCapturedStderr();
        char want[32];
        snprintf(want, sizeof want, "unknown ED opcode: %02X\n", op);
        EXPECT_EQ(line, seen[op] ? "" : want);
        seen[op] = true;
        EXPECT_EQ(cpu.pc, 2);
        EXPECT_EQ(cpu.r, 2);
        EXPECT_EQ(cpu.im, 2);
        EXPECT_EQ(cpu.flag_bits, before.flag_bits);
        EXPECT_EQ(cpu.a, before.a);
        EXPECT_EQ(cpu.wz, before.wz);
    }
}

// 16-bit operands and memory reads take the higher address first; writes the lower.
TEST_F(Z80, BusAccessOrder)
{
    load(0, {0x2A, 0x00, 0x90});  // LD HL,(0x9000)
    load(0x9000, {0x11, 0x22});
    step();
    std::vector<bus_event> want = {{'r', 0, 0x2A}, {'r', 2, 0x90}, {'r', 1, 0x00},
                                   {'r', 0x9001, 0x22}, {'r', 0x9000, 0x11}};
    EXPECT_EQ(board.log, want);
    EXPECT_EQ(cpu.wz, 0x9001);

    board.log.clear();
    load(3, {0xE3});  // EX (SP),HL
    cpu.sp = 0x8000;
    load(0x8000, {0x33, 0x44});
    step();
    want = {{'r', 3, 0xE3}, {'r', 0x8001, 0x44}, {'r', 0x8000, 0x33},
            {'w', 0x8000, 0x11}, {'w', 0x8001, 0x22}};
    EXPECT_EQ(board.log, want);
    EXPECT_EQ(cpu.h, 0x44);
    EXPECT_EQ(cpu.wz, 0x4433);
}

TEST_F(Z80, PortWzNineBitRule)
{
    load(0, {0xD3, 0xFF, 0xDB, 0xFF});  // OUT (0xFF),A; IN A,(0xFF)
    cpu.a = 0x12;
    step();
    EXPECT_EQ(cpu.wz, 0x1300);
    cpu.a = 0x13;
    board.port_value = 0x99;
    step();
    EXPECT_EQ(board.port_high_byte, 0x13);  // the callback sees A before the input
    EXPECT_EQ(cpu.a, 0x99);
    EXPECT_EQ(cpu.wz, 0x1300);
}

TEST_F(Z80, PrefixWithoutIndexForm)
{
    load(0, {0xDD, 0xDD, 0x21, 0x34, 0x12});  // the last prefix wins
    EXPECT_EQ(step(), 18u);
    EXPECT_EQ(cpu.r, 3);
    EXPECT_EQ(cpu.ix, 0x1234);
    EXPECT_EQ(cpu.pc, 5);

    SetUp();
    load(0, {0xDD, 0x76});
    EXPECT_EQ(step(), 8u);
    EXPECT_EQ(cpu.status_bits.halted, 1);
    EXPECT_EQ(cpu.r, 2);

    SetUp();
    load(0, {0xFD, 0x66, 0x02});  // LD H,(IY+2): the plain H
    cpu.iy = 0x5000;
    board.memory[0x5002] = 0xAB;
    EXPECT_EQ(step(), 19u);
    EXPECT_EQ(cpu.h, 0xAB);
    EXPECT_EQ(cpu.iy, 0x5000);
    EXPECT_EQ(cpu.wz, 0x5002);
}

TEST_F(Z80, IndexCbCopiesTheResultToARegister)
{
    load(0, {0xDD, 0xCB, 0xFF, 0x00, 0xDD, 0xCB, 0xFF, 0x06});
    cpu.ix = 0x5001;
    board.memory[0x5000] = 0x81;
    EXPECT_EQ(step(), 23u);  // RLC (IX-1),B
    EXPECT_EQ(cpu.b, 0x03);
    EXPECT_EQ(board.memory[0x5000], 0x03);
    EXPECT_EQ(cpu.r, 2);
    EXPECT_EQ(cpu.wz, 0x5000);
    uint8_t b = cpu.b;
    EXPECT_EQ(step(), 23u);  // RLC (IX-1)
    EXPECT_EQ(board.memory[0x5000], 0x06);
    EXPECT_EQ(cpu.b, b);
}

TEST_F(Z80, BlockInstructionsRepeatCosts)
{
    load(0x100, {0xED, 0xB0});  // LDIR, BC = 2
    cpu.pc = 0x100;
    cpu.b = 0;
    cpu.c = 2;
    cpu.wz = 0x7777;
    EXPECT_EQ(step(), 21u);
    EXPECT_EQ(cpu.pc, 0x100);
    EXPECT_EQ(cpu.wz, 0x101);
    cpu.wz = 0x7777;
    EXPECT_EQ(step(), 16u);
    EXPECT_EQ(cpu.pc, 0x102);
    EXPECT_EQ(cpu.wz, 0x7777);
    EXPECT_EQ(cpu.flag_bits & Z80_FLAG_PV, 0);

    SetUp();
    load(0x100, {0xED, 0xBB});  // OTDR, B = 2
    cpu.pc = 0x100;
    cpu.b = 2;
    cpu.c = 0x0C;
    cpu.h = 0x90;
    EXPECT_EQ(step(), 21u);
    EXPECT_EQ(cpu.pc, 0x100);
    EXPECT_EQ(cpu.flag_bits & Z80_FLAG_Z, 0);
    EXPECT_EQ(step(), 16u);
    EXPECT_EQ(cpu.pc, 0x102);
    EXPECT_NE(cpu.flag_bits & Z80_FLAG_Z, 0);
    EXPECT_EQ(cpu.wz, uint16_t(0x000C - 2));
    // The port saw B before each decrement.
    EXPECT_EQ(board.log[3], (bus_event{'o', 0x020C, 0}));

    SetUp();
    load(0x100, {0xED, 0xB1});  // CPIR that matches at once
    cpu.pc = 0x100;
    cpu.a = 0x42;
    cpu.c = 5;
    cpu.h = 0x90;
    board.memory[0x9000] = 0x42;
    cpu.wz = 0x1000;
    EXPECT_EQ(step(), 16u);
    EXPECT_NE(cpu.flag_bits & Z80_FLAG_Z, 0);
    EXPECT_EQ(cpu.wz, 0x1002);
}

// Flag rules of this core, on short programs.
struct flag_case {
    const char *name;
    std::vector<uint8_t> code;
    uint8_t a_before, f_before;
    uint8_t a_after, f_after;
};

class Z80Flags : public Z80, public ::testing::WithParamInterface<flag_case> {};

TEST_P(Z80Flags, Result)
{
    const flag_case &k = GetParam();
    for (size_t n = 0; n < k.code.size(); ++n)
        board.memory[n] = k.code[n];
    cpu.a = k.a_before;
    cpu.flag_bits = z80_flag_bits_from_f(k.f_before);
    cpu.sp = 0x8000;
    load(0x8000, {0x28, 0xFF});
    while (cpu.pc < k.code.size())
        step();
    EXPECT_EQ(cpu.a, k.a_after) << k.name;
    EXPECT_EQ(f(), k.f_after) << k.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Z80Flags,
    ::testing::Values(
        flag_case{"CP takes X and Y from the operand", {0xFE, 0x28}, 0x28, 0x00, 0x28, 0x6A},
        flag_case{"SCF takes X and Y from A", {0x37}, 0x28, 0xC4, 0x28, 0xED},
        flag_case{"CCF takes X and Y from A", {0x3F}, 0x00, 0x29, 0x00, 0x10},
        flag_case{"DAA after ADD", {0xC6, 0x99, 0x27}, 0x01, 0x00, 0x00, 0x55},
        flag_case{"SLL sets bit 0", {0x06, 0x80, 0xCB, 0x30, 0x78}, 0x00, 0x00, 0x01, 0x01},
        flag_case{"POP AF", {0xF1}, 0x00, 0x00, 0xFF, 0x28},
        flag_case{"NEG of 0x80", {0xED, 0x44}, 0x80, 0x00, 0x80, 0x87}));

TEST_F(Z80, ConditionalTimingAndWz)
{
    load(0, {0x20, 0x10});  // JR NZ with Z set: not taken
    cpu.wz = 0x4444;
    EXPECT_EQ(step(), 7u);
    EXPECT_EQ(cpu.pc, 2);
    EXPECT_EQ(cpu.wz, 0x4444);
    cpu.flag_bits = 0;
    load(2, {0x20, 0x10});  // taken
    EXPECT_EQ(step(), 12u);
    EXPECT_EQ(cpu.pc, 0x14);
    EXPECT_EQ(cpu.wz, 0x14);

    cpu.flag_bits = Z80_FLAG_Z;
    load(0x14, {0xC4, 0x00, 0x30});  // CALL NZ with Z set
    cpu.sp = 0x8000;
    EXPECT_EQ(step(), 10u);
    EXPECT_EQ(cpu.pc, 0x17);
    EXPECT_EQ(cpu.sp, 0x8000);
    EXPECT_EQ(cpu.wz, 0x3000);

    load(0x17, {0x3A, 0x00, 0x20, 0xCB, 0x6E});  // LD A,(0x2000); BIT 5,(HL)
    step();
    step();
    EXPECT_EQ(cpu.flag_bits & Z80_FLAG_Y, Z80_FLAG_Y);  // bit 13 of wz 0x2001
    EXPECT_EQ(cpu.flag_bits & Z80_FLAG_X, 0);

    load(0x1C, {0xFD, 0xE9});  // JP (IY) sets wz; JP (HL) does not
    cpu.iy = 0x0040;
    step();
    EXPECT_EQ(cpu.pc, 0x40);
    EXPECT_EQ(cpu.wz, 0x40);
    load(0x40, {0xE9});
    cpu.h = 0x01;
    cpu.l = 0x00;
    step();
    EXPECT_EQ(cpu.pc, 0x100);
    EXPECT_EQ(cpu.wz, 0x40);
}

}  // namespace
