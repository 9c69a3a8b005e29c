// I/O area: inputs, system status, system latches and the calendar chip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "bus/tests/machine.h"

namespace {

using calls = std::vector<peer_call>;

constexpr uint32_t RTC_PORT = 0x380051;

struct input_case {
    const char* name;
    int pressed[3];   // input_state byte indices set to nonzero, -1 = none
    uint8_t p1_bits;
    int32_t type;
    uint32_t address;
    uint8_t value;
};

TEST(BusIo, InputsAndStatus)
{
    // Buttons read active low, so pressing one clears its bit: INPUT_RIGHT | INPUT_A turns 0xFF
    // into 0xE7. The test button clears bit 7 (0xBF to 0x3F), and type 0 clears bit 7 of the
    // system byte.
    const input_case cases[] = {
        {"p1 idle", {-1, -1, -1}, 0, 1, 0x300000, 0xFF},
        {"p1 odd", {-1, -1, -1}, 0, 1, 0x300001, 0xFF},
        {"test idle", {-1, -1, -1}, 0, 1, 0x300081, 0xBF},
        {"p2 idle", {-1, -1, -1}, 0, 1, 0x340000, 0xFF},
        {"p2 odd", {-1, -1, -1}, 0, 1, 0x340001, 0xFF},
        {"system idle", {-1, -1, -1}, 0, 1, 0x380000, 0xFF},
        {"system odd", {-1, -1, -1}, 0, 1, 0x380001, 0xFF},
        {"status idle", {-1, -1, -1}, 0, 1, 0x320001, 0x3F},
        {"undecoded", {-1, -1, -1}, 0, 1, 0x3E0000, 0xFF},
        {"p1 right+A", {-1, -1, -1}, INPUT_RIGHT | INPUT_A, 1, 0x300000, 0xE7},
        {"p1 mirror", {-1, -1, -1}, INPUT_D, 1, 0x31FFFE, 0x7F},
        {"test pressed", {INPUT_TEST, -1, -1}, 0, 1, 0x300081, 0x3F},
        {"test mirror", {INPUT_TEST, -1, -1}, 0, 1, 0x31FF81, 0x3F},
        {"coin2+service", {INPUT_COIN2, INPUT_SERVICE, -1}, 0, 1, 0x320001, 0x39},
        {"coin1", {INPUT_COIN1, -1, -1}, 0, 1, 0x33FFFF, 0x3E},
        {"starts", {INPUT_P1_START, INPUT_P2_SELECT, -1}, 0, 1, 0x380000, 0xF6},
        {"selects", {INPUT_P1_SELECT, INPUT_P2_START, -1}, 0, 1, 0x380000, 0xF9},
        {"system type 0", {-1, -1, -1}, 0, 0, 0x380000, 0x7F},
        {"p2 bits", {INPUT_P2, -1, -1}, 0, 1, 0x340000, 0xFE},  // byte 1 set to 1 = up
    };
    test_machine m(MB);
    // Status bits 6-7 follow the cycle counter; at 0 both are clear, which gives the idle status
    // 0x3F.
    cpu_state.cycle_count = 0;
    for (const input_case& c : cases) {
        io_reset(c.type);
        input_state in{};
        in.bytes[INPUT_P1] = c.p1_bits;
        for (int index : c.pressed)
            if (index >= 0)
                in.bytes[index] = 1;
        io_set_inputs(&in);
        EXPECT_EQ(io_read8(c.address), c.value) << c.name;
    }
}

TEST(BusIo, TimePulseAndOneHertzDataBit)
{
    test_machine m(MB);
    io_reset(1);
    // Each bit is the parity of cycle / half period, with 93750 for bit 6 after io_reset and
    // 6000000 for bit 7. At 5999999 the quotients are 63 and 0, giving 0x40; at 6000000 they are
    // 64 and 1, giving 0x80.
    const struct {
        int64_t cycle;
        uint8_t bits;  // bits 6-7 of the status byte
    } cases[] = {
        {0, 0x00}, {93749, 0x00}, {93750, 0x40}, {187499, 0x40}, {187500, 0x00},
        {5999999, 0x40}, {6000000, 0x80}, {6000000 + 93750, 0xC0}, {12000000, 0x00},
    };
    for (const auto& c : cases) {
        cpu_state.cycle_count = c.cycle;
        EXPECT_EQ(io_read8(0x320001) & 0xC0, c.bits) << c.cycle;
    }
    cpu_state.cycle_count = 0;
}

struct latch_case {
    uint32_t address;
    calls expected;
    int vectors;   // 1 system vector page, 0 cartridge's, -1 unchanged
    int locked;    // backup RAM write pages null, -1 unchanged
};

TEST(BusIo, SystemLatchesDispatch)
{
    // Bits 1-4 of an odd address choose the action. In the rows that act, bit 4 clear means 1 and
    // bit 4 set means 0: 0x3A000B passes 1 to video_select_fix, 0x3A001B passes 0.
    const latch_case cases[] = {
        {0x3A0003, {}, 1, -1},
        {0x3A0013, {}, 0, -1},
        {0x3BFFF3, {}, 0, -1},  // any odd address with the same bits 1-4
        {0x3A0001, {}, -1, -1},
        {0x3A0011, {}, -1, -1},
        {0x3A0002, {}, -1, -1},  // even: nothing
        {0x3A0012, {}, -1, -1},
        {0x3A000B, {{"video_select_fix", 1, 0}, {"sound_select_rom", 1, 0}}, -1, -1},
        {0x3A001B, {{"video_select_fix", 0, 0}, {"sound_select_rom", 0, 0}}, -1, -1},
        {0x3A000D, {}, -1, 1},
        {0x3A001D, {}, -1, 0},
        {0x3A000F, {{"palette_set_bank", 1, 0}}, -1, -1},
        {0x3A001F, {{"palette_set_bank", 0, 0}}, -1, -1},
        {0x3A0005, {}, -1, -1},
        {0x3A0019, {}, -1, -1},
    };
    for (const latch_case& c : cases) {
        test_machine m(MB);
        select_vector_table(c.vectors == 1 ? 0 : 1);  // start from the other state
        backup_ram_lock(c.locked == 1 ? 0 : 1);
        uint8_t* page0 = page_table[BUS_READ_PAGES];
        uint8_t* backup = page_table[0xD0];
        fakes_clear();
        // The address alone carries the latch value: the same 0x5A goes to the rows that expect 1
        // and to those that expect 0.
        bus_write8(c.address, 0x5A);
        EXPECT_EQ(peer_calls, c.expected) << std::hex << c.address;
        if (c.vectors < 0)
            EXPECT_EQ(page_table[BUS_READ_PAGES], page0) << std::hex << c.address;
        else
            EXPECT_EQ(page_table[BUS_READ_PAGES] == vector_page, c.vectors == 1) << std::hex << c.address;
        if (c.locked < 0)
            EXPECT_EQ(page_table[0xD0], backup) << std::hex << c.address;
        else
            EXPECT_EQ(page_table[0xD0] == nullptr, c.locked == 1) << std::hex << c.address;
    }
}

// ---- calendar ----

void rtc_clock_bit(uint32_t port, int data)
{
    // Bit 0 is data, bit 1 the clock and bit 2 the strobe. Data is set up with the clock low, then
    // the clock rises and the chip takes the bit on that edge.
    io_write8(port, uint8_t(data));
    io_write8(port, uint8_t(data | 2));
}

void rtc_command(int command)
{
    // The command goes in lowest bit first: 3 is sent as 1, 1, 0, 0. Four clocks push all old bits
    // out of the 4-bit command register.
    for (int i = 0; i < 4; i++)
        rtc_clock_bit(RTC_PORT, (command >> i) & 1);
    // The rising strobe latches the command; dropping it again lets the next command make a new
    // edge.
    io_write8(RTC_PORT, 4);
    io_write8(RTC_PORT, 0);
}

int from_bcd(uint64_t v) { return int((v >> 4 & 0xF) * 10 + (v & 0xF)); }

class BusRtc : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tz = getenv("TZ");
        saved_tz = tz ? tz : "";
        // An unset TZ differs from an empty one, so TearDown needs this flag to know whether to
        // restore or unset it.
        had_tz = tz != nullptr;
        setenv("TZ", "XYZ-3", 1);  // three hours ahead of UTC, no daylight saving
        tzset();
        cpu_state.cycle_count = 0;
        io_reset(1);
    }
    void TearDown() override
    {
        if (had_tz)
            setenv("TZ", saved_tz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    test_machine m{MB};
    std::string saved_tz;
    bool had_tz = false;
};

TEST_F(BusRtc, ReadTimeLayoutIsLocalTimeInBcd)
{
    uint64_t t;
    struct tm utc;
    for (;;) {  // retry if the second changed between the two clock reads
        time_t now = time(nullptr);
        t = rtc_read_time();
        if (time(nullptr) != now)
            continue;
        // Adding 3 * 3600 = 10800 seconds and splitting the result as UTC yields the expected
        // local fields without using the zone conversion under test.
        time_t shifted = now + 3 * 3600;
        gmtime_r(&shifted, &utc);
        break;
    }
    EXPECT_EQ(from_bcd(t & 0xFF), utc.tm_sec);
    EXPECT_EQ(from_bcd(t >> 8 & 0xFF), utc.tm_min);
    EXPECT_EQ(from_bcd(t >> 16 & 0xFF), utc.tm_hour);
    EXPECT_EQ(from_bcd(t >> 24 & 0xFF), utc.tm_mday);
    EXPECT_EQ(int(t >> 32 & 0xF), utc.tm_wday);
    // Month and weekday take one hex digit each, so December is 0xC rather than two BCD digits.
    EXPECT_EQ(int(t >> 36 & 0xF), utc.tm_mon + 1);
    EXPECT_EQ(from_bcd(t >> 40 & 0xFF), utc.tm_year % 100);
    EXPECT_EQ(t >> 48, 0u);
}

TEST_F(BusRtc, TimeReadThenShiftOut)
{
    uint64_t loaded;
    for (;;) {  // retry if the clock ticked during the command
        uint64_t before = rtc_read_time();
        rtc_state.time_register = 0;
        rtc_command(3);
        if (rtc_read_time() != before)
            continue;
        loaded = rtc_state.time_register;
        EXPECT_EQ(loaded, before);
        break;
    }
    EXPECT_EQ(rtc_state.command, 3);

    rtc_command(1);
    EXPECT_EQ(rtc_state.command, 1);
    EXPECT_EQ(rtc_state.time_register, loaded);  // shifting the command in did not shift the time
    // Model of the 48-bit register: each clock drops bit 0 and puts the data bit in at bit 47.
    uint64_t reg = loaded;
    const int data[] = {1, 0, 1, 1, 0};
    for (int d : data) {
        // The output must be read before the clock, which discards bit 0. Seconds of 0x25 would
        // come out as 1, 0, 1, 0, 0 over these five clocks.
        EXPECT_EQ(io_read8(0x320001) >> 7, reg & 1);  // seconds first, lowest bit first
        rtc_clock_bit(RTC_PORT, d);
        reg = reg >> 1 | uint64_t(d) << 47;
        EXPECT_EQ(rtc_state.time_register, reg);
    }
}

TEST_F(BusRtc, PulseCommands)
{
    // Half periods are in whole cycles; at 12000000 cycles a second, 93750 makes a 64 Hz pulse and
    // 6000000 a one-second period. Row order matters: the last four expect the 360000000 set by
    // command 11.
    const struct {
        int command;
        int64_t half_period;
    } cases[] = {
        {4, 93750}, {5, 23437}, {6, 2929}, {7, 1464},
        {8, 6000000}, {9, 60000000}, {10, 180000000}, {11, 360000000},
        {0, 360000000}, {2, 360000000}, {12, 360000000}, {15, 360000000},  // keep the last one
    };
    for (const auto& c : cases) {
        rtc_command(c.command);
        EXPECT_EQ(rtc_state.command, c.command);
        EXPECT_EQ(rtc_state.pulse_half_period, c.half_period) << c.command;
    }
    rtc_command(7);
    cpu_state.cycle_count = 1464;
    EXPECT_EQ(io_read8(0x320001) & 0x40, 0x40);
    cpu_state.cycle_count = 2928;
    EXPECT_EQ(io_read8(0x320001) & 0x40, 0);
    cpu_state.cycle_count = 0;
}

TEST_F(BusRtc, ClockWithStrobeShiftsUnderOldCommand)
{
    rtc_command(1);
    uint64_t reg = rtc_state.time_register;
    // The shift register holds 0001; the new bit enters at bit 3 and the 1 falls out.
    io_write8(RTC_PORT, 0x7);  // data 1, rising clock and rising strobe together
    EXPECT_EQ(rtc_state.time_register, reg >> 1 | uint64_t(1) << 47);  // shifted in shift mode
    // 0001 shifted right with a 1 put in at bit 3 gives 1000, command 8. The clock therefore acts
    // before the strobe; strobing first would have latched 1 again.
    EXPECT_EQ(rtc_state.command, 0x8);
    EXPECT_EQ(rtc_state.pulse_half_period, 6000000);
}

TEST_F(BusRtc, ControlPortDecoding)
{
    const struct {
        uint32_t port;
        bool acts;
    } cases[] = {{0x380051, true}, {0x3800D1, true}, {0x39FF51, true}, {0x380050, false}, {0x380053, false}};
    for (const auto& c : cases) {
        // The reset brings the pulse back to 93750, so a port that ignores the writes shows that
        // value instead of the previous row's 1464.
        io_reset(1);
        for (int i = 0; i < 4; i++)
            rtc_clock_bit(c.port, (7 >> i) & 1);
        io_write8(c.port, 4);
        io_write8(c.port, 0);
        EXPECT_EQ(rtc_state.pulse_half_period, c.acts ? 1464 : 93750) << std::hex << c.port;
    }
}

}  // namespace
