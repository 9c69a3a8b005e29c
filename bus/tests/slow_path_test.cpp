// Slow-path decoding, random-number registers, the access log and bus_peek16.
#include <gtest/gtest.h>

#include <iterator>

#include "bus/tests/machine.h"

namespace {

using calls = std::vector<peer_call>;

struct read_case {
    int size;
    uint32_t address;
    uint32_t value;
    calls expected;
};

TEST(BusSlowPath, ReadOfEachDecodedRegion)
{
    test_machine m(3 * MB);
    input_state in{};
    in.bytes[INPUT_P1] = INPUT_RIGHT | INPUT_A;
    in.bytes[INPUT_P2] = INPUT_UP;
    io_reset(1);
    io_set_inputs(&in);
    cpu_state.cycle_count = 0;

    // The lspc and palette areas are read as whole words: a byte read fetches the word at the even
    // address and takes its high byte for an even address, its low byte for an odd one, so
    // 0x3C0003 picks 0x02 from 0xA002. The palette repeats every 0x2000 bytes, which puts 0x7FE002
    // on word 1.
    const read_case cases[] = {
        {2, 0x3C0000, 0xA000, {{"lspc_read", 0x3C0000, 0}}},
        {2, 0x3DFFFE, 0xAFFE, {{"lspc_read", 0x3DFFFE, 0}}},
        {1, 0x3C0003, 0x02, {{"lspc_read", 0x3C0002, 0}}},
        {1, 0x3C0002, 0xA0, {{"lspc_read", 0x3C0002, 0}}},
        {2, 0x400000, 0x1234, {{"palette_read", 0x400000, 0}}},
        {1, 0x400001, 0x34, {{"palette_read", 0x400000, 0}}},
        {1, 0x7FE002, 0x12, {{"palette_read", 0x7FE002, 0}}},  // mirrors the word at 0x400002
        {2, 0x300000, 0xE7FF, {}},                     // ~P1, then the odd byte
        {2, 0x340000, 0xFEFF, {}},
        {2, 0x320000, 0x563F, {{"sound_reply_read", 0, 0}}},
        {1, 0x320000, 0x56, {{"sound_reply_read", 0, 0}}},
        {1, 0x3FFFFF, 0xFF, {}},
        {2, 0x800000, 0xFFFF, {}},
        {1, 0xE00001, 0xFF, {}},
    };
    for (const read_case& c : cases) {
        fakes_clear();
        fake_palette[0] = 0x1234;
        fake_palette[1] = 0x1299;
        fake_sound_reply = 0x56;
        uint32_t got = c.size == 1 ? bus_read8_slow(c.address) : bus_read16_slow(c.address);
        EXPECT_EQ(got, c.value) << std::hex << c.address;
        EXPECT_EQ(peer_calls, c.expected) << std::hex << c.address;
    }
}

struct write_case {
    int size;
    uint32_t address;
    uint32_t value;
    calls expected;
};

TEST(BusSlowPath, WritesReachDevicesInTheirForms)
{
    test_machine m(3 * MB);
    // A byte written to the lspc area goes out on both halves of the word, 0x12 as 0x1212. A
    // palette byte is merged into the current word, hence the read first: 0x1234 with 0xAB at the
    // odd address gives 0x12AB. The watchdog sits on the odd byte, and the sound command is the
    // high byte of its word.
    const write_case cases[] = {
        {1, 0x3C0003, 0x12, {{"lspc_write", 0x3C0002, 0x1212}}},
        {2, 0x3C000A, 0xBEEF, {{"lspc_write", 0x3C000A, 0xBEEF}}},
        {1, 0x400001, 0xAB, {{"palette_read", 0x400000, 0}, {"palette_write", 0x400000, 0x12AB}}},
        {1, 0x400000, 0xAB, {{"palette_read", 0x400000, 0}, {"palette_write", 0x400000, 0xAB34}}},
        {2, 0x400002, 0x5678, {{"palette_write", 0x400002, 0x5678}}},
        {2, 0x300000, 0x0001, {{"watchdog_kick", 0, 0}}},  // through the odd byte
        {1, 0x300000, 0x01, {}},
        {2, 0x320000, 0x3400, {{"sound_command_write", 0x34, 0}}},
        {2, 0x800000, 0x1234, {}},
        {1, 0x050000, 0x12, {}},
    };
    for (const write_case& c : cases) {
        fakes_clear();
        fake_palette[0] = 0x1234;
        if (c.size == 1)
            bus_write8_slow(c.address, c.value);
        else
            bus_write16_slow(c.address, c.value);
        EXPECT_EQ(peer_calls, c.expected) << std::hex << c.address;
    }
    EXPECT_EQ(bus_read16(0x050000), m.program_word(0x050000));
}

// Reference generator written from the tap list, bit by bit.
uint16_t reference_step(uint16_t* state)
{
    // The new bit 0 is the parity of the tapped bits, and the caller gets the state from before
    // the step. 0x0004 has only bit 2 set, a tap, so p is 1 and the next state is 0x0009.
    static const int taps[] = {2, 3, 5, 6, 7, 11, 12, 15};
    uint16_t old = *state;
    int p = 0;
    for (int t : taps)
        p ^= (old >> t) & 1;
    *state = uint16_t(old << 1 | p);
    return old;
}

TEST(BusSlowPath, RandomRegisterInWindowPage)
{
    test_machine m(3 * MB, [](bus_config* c) {
        c->random_address_a = 0x2FFFEA;
        c->random_seed = 0x0001;
    });
    // The register's page has no direct read page, so that reads reach the slow path and step the
    // generator; the page before it stays direct.
    EXPECT_EQ(page_table[BUS_READ_PAGES + 0x2F], nullptr);
    EXPECT_NE(page_table[BUS_READ_PAGES + 0x2E], nullptr);
    const uint16_t words[] = {0x0001, 0x0002, 0x0004, 0x0009};
    for (uint16_t w : words)
        EXPECT_EQ(bus_read16(0x2FFFEA), w);
    // Byte reads step too: after 0x0009 comes 0x0013, whose low byte is read, then 0x0026, whose
    // high byte is 0.
    EXPECT_EQ(bus_read8(0x2FFFEB), 0x13);  // low byte of the state, which then steps
    EXPECT_EQ(bus_read8(0x2FFFEA), 0x00);  // high byte of 0x0026
    EXPECT_EQ(bus_read16(0x2F0000), m.program_word(MB + 0xF0000));
    EXPECT_EQ(bus_read8(0x2FFFED), m.program[MB + 0xFFFED]);
    EXPECT_EQ(bus_peek16(0x2FFFEA), m.program_word(MB + 0xFFFEA));  // no step, bank data
    EXPECT_EQ(bus_read16(0x2FFFEA), 0x004C);

    bus_write8(0x2FFFF0, 0x01);
    // A bank switch remaps the window but must leave this page null, or the register would vanish
    // behind ROM.
    EXPECT_EQ(page_table[BUS_READ_PAGES + 0x2F], nullptr);
    EXPECT_EQ(bus_read16(0x2F0000), m.program_word(2 * MB + 0xF0000));
    // Reset starts the sequence again from random_seed.
    bus_reset();
    EXPECT_EQ(bus_read16(0x2FFFEA), 0x0001);
}

TEST(BusSlowPath, RandomSequenceFromSeedSharedByBothRegisters)
{
    test_machine m(3 * MB, [](bus_config* c) {
        c->random_address_a = 0x800010;
        c->random_address_b = 0x2FFFE0;
        c->random_seed = 0xACE1;
    });
    uint16_t state = 0xACE1;
    for (int i = 0; i < 2000; i++) {
        uint16_t want = reference_step(&state);
        uint32_t got;
        // Both registers step one shared state. Byte reads fill the other half from want, so the
        // comparison tests just the byte that was read.
        switch (i % 4) {
        case 0: got = bus_read16(0x800010); break;
        case 1: got = bus_read16(0x2FFFE0); break;
        case 2: got = bus_read8(0x800011) | (want & 0xFF00); break;
        default: got = bus_read8(0x2FFFE0) << 8 | (want & 0xFF); break;
        }
        ASSERT_EQ(got, want) << "step " << i;
    }
}

TEST(BusSlowPath, RandomRegisterWithoutSecondProgramRom)
{
    test_machine m(MB, [](bus_config* c) {
        c->random_address_a = 0x2FFFEA;
        c->random_seed = 0x0001;
    });
    // With a 1 MB image the register's page reads as open bus apart from the register itself,
    // while page 0x2E still shows the first ROM.
    EXPECT_EQ(bus_read16(0x2F0000), 0xFFFF);
    EXPECT_EQ(bus_read8(0x2F0001), 0xFF);
    EXPECT_EQ(bus_read16(0x2FFFEA), 0x0001);
    EXPECT_EQ(bus_read16(0x2E0000), m.program_word(0xE0000));
}

TEST(BusSlowPath, LogRecordsAccessesInOrder)
{
    test_machine m(3 * MB);
    bus_log_begin();
    bus_write16(0x100000, 0x1234);
    uint32_t r1 = bus_read16(0x100000);
    uint32_t r2 = bus_read8(0x800001);
    bus_write8(0x3C0001, 0x12);
    uint32_t r3 = bus_read16(0x200000);
    bus_write16(0x000000, 0x5555);
    EXPECT_EQ(peer_calls, (calls{{"lspc_write", 0x3C0000, 0x1212}}));

    const bus_access* records;
    uint64_t count = bus_log_end(&records);
    // The log keeps each access as the caller made it: 0x12 at 0x3C0001, though the device got
    // 0x1212 at 0x3C0000.
    const bus_access want[] = {
        {1, 2, 0x100000, 0x1234},
        {0, 2, 0x100000, r1},
        {0, 1, 0x800001, r2},
        {1, 1, 0x3C0001, 0x12},
        {0, 2, 0x200000, r3},
        {1, 2, 0x000000, 0x5555},
    };
    ASSERT_EQ(count, std::size(want));
    for (size_t i = 0; i < count; i++) {
        EXPECT_EQ(records[i].is_write, want[i].is_write) << i;
        EXPECT_EQ(records[i].size, want[i].size) << i;
        EXPECT_EQ(records[i].address, want[i].address) << i;
        EXPECT_EQ(records[i].value, want[i].value) << i;
    }
    // The expected records reuse r1 to r3, so the values themselves are checked here.
    EXPECT_EQ(r1, 0x1234u);
    EXPECT_EQ(r2, 0xFFu);
    EXPECT_EQ(r3, m.program_word(MB));
    EXPECT_EQ(work_ram[0], 0x12);
    EXPECT_EQ(bus_read16(0x000000), m.system_word(0));  // the ROM write was only logged
    EXPECT_NE(page_table[BUS_READ_PAGES + 0x10], nullptr);

    bus_log_begin();  // the next block starts empty
    bus_read8(0x100000);
    EXPECT_EQ(bus_log_end(&records), 1u);
}

TEST(BusSlowPath, LogGrowsPastInitialCapacity)
{
    test_machine m(3 * MB);
    bus_log_begin();
    // i stays below 0x8000, so the mask changes nothing and record i has address 0x100000 + 2 * i.
    for (uint32_t i = 0; i < 9000; i++)
        bus_write16(0x100000 + 2 * (i & 0x7FFF), i);
    const bus_access* records;
    uint64_t count = bus_log_end(&records);
    ASSERT_EQ(count, 9000u);
    // These indices lie on both sides of 4096 and 8192, so records lost or shifted while the
    // buffer grows would show.
    for (uint32_t i : {0u, 4095u, 4096u, 8191u, 8192u, 8999u}) {
        EXPECT_EQ(records[i].address, 0x100000 + 2 * i) << i;
        EXPECT_EQ(records[i].value, i & 0xFFFF) << i;
    }
}

TEST(BusSlowPath, PeekHasNoSideEffects)
{
    test_machine m(3 * MB);
    // Device areas and open bus give a fixed 0xFFFF without asking the device, so a peek cannot
    // disturb it.
    const uint32_t quiet[] = {0x3C0000, 0x300000, 0x320000, 0x400000, 0x800000};
    for (uint32_t a : quiet)
        EXPECT_EQ(bus_peek16(a), 0xFFFF) << std::hex << a;
    EXPECT_TRUE(peer_calls.empty());
    EXPECT_EQ(bus_peek16(0x000004), m.system_word(4));
    // An odd address is rounded down to its word.
    EXPECT_EQ(bus_peek16(0x010001), m.program_word(0x010000));

    bus_log_begin();
    EXPECT_EQ(bus_peek16(0x200000), m.program_word(MB));  // through the saved table
    const bus_access* records;
    // The peek went through without adding a record, unlike bus_read16 under logging.
    EXPECT_EQ(bus_log_end(&records), 0u);
}

}  // namespace
