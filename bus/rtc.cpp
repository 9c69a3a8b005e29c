// The uPD4990A calendar chip, as far as the system ROM's clock needs it:
// commands shifted in on the clock line and taken on the strobe, the time
// loaded from the host clock, the time register shifted out, the time pulse.
#include <ctime>

#include "bus/bus_internal.h"
#include "machine/machine.h"  // CPU_CLOCK_HZ

rtc_record rtc_state;

namespace {

enum : uint8_t {
    RTC_SHIFT = 1,        // time register shifts with the clock, data out shows bit 0
    RTC_TIME_READ = 3,    // load the time register from the clock
    RTC_PULSE_64HZ = 4,   // 4-7: pulse of 64, 256, 2048, 4096 Hz
    RTC_PULSE_1S = 8,     // 8-11: pulse of 1, 10, 30, 60 seconds
};

constexpr int64_t PULSE_HZ[4] = {64, 256, 2048, 4096};
constexpr int64_t PULSE_SECONDS[4] = {1, 10, 30, 60};
constexpr int64_t HALF_SECOND = CPU_CLOCK_HZ / 2;                 // 1 Hz data-out square wave
constexpr int64_t RESET_HALF_PERIOD = CPU_CLOCK_HZ / 64 / 2;      // 64 Hz: 93,750 cycles
constexpr int TIME_REGISTER_TOP = 47;                             // 48-bit register

uint64_t bcd(int value)
{
    return uint64_t(value / 10 << 4 | value % 10);
}

void take_command()
{
    rtc_state.command = rtc_state.command_shift & 0xF;
    uint8_t c = rtc_state.command;
    if (c == RTC_TIME_READ)
        rtc_state.time_register = rtc_read_time();
    else if (c >= RTC_PULSE_64HZ && c < RTC_PULSE_1S)
        rtc_state.pulse_half_period = CPU_CLOCK_HZ / PULSE_HZ[c - RTC_PULSE_64HZ] / 2;
    else if (c >= RTC_PULSE_1S && c < RTC_PULSE_1S + 4)
        rtc_state.pulse_half_period = PULSE_SECONDS[c - RTC_PULSE_1S] * HALF_SECOND;
}

}  // namespace

void rtc_reset()
{
    rtc_state.prev_clock = 0;
    rtc_state.prev_strobe = 0;
    rtc_state.command_shift = 0;
    rtc_state.command = 0;
    rtc_state.pulse_half_period = RESET_HALF_PERIOD;
    rtc_state.time_register = rtc_read_time();
}

void rtc_control_write(uint8_t value)
{
    uint32_t data = value & 1;
    uint32_t clock = (value >> 1) & 1;
    uint32_t strobe = (value >> 2) & 1;

    // A clock edge in the same write as a strobe edge shifts under the old command.
    if (clock && !rtc_state.prev_clock) {
        rtc_state.command_shift = uint8_t(rtc_state.command_shift >> 1 | data << 3);
        if (rtc_state.command == RTC_SHIFT)
            rtc_state.time_register = rtc_state.time_register >> 1 | uint64_t(data) << TIME_REGISTER_TOP;
    }
    if (strobe && !rtc_state.prev_strobe)
        take_command();
    rtc_state.prev_clock = clock;
    rtc_state.prev_strobe = strobe;
}

uint8_t rtc_status_bits()
{
    int64_t now = cpu_state.cycle_count;
    uint8_t pulse = uint8_t((now / rtc_state.pulse_half_period) & 1);
    uint8_t data = rtc_state.command == RTC_SHIFT ? uint8_t(rtc_state.time_register & 1)
                                                  : uint8_t((now / HALF_SECOND) & 1);
    return uint8_t(pulse << 6 | data << 7);
}

uint64_t rtc_read_time()
{
    time_t now = time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);  // on failure the fields stay zero, never garbage
    return bcd(local.tm_sec) | bcd(local.tm_min) << 8 | bcd(local.tm_hour) << 16 |
           bcd(local.tm_mday) << 24 | uint64_t(local.tm_wday & 0xF) << 32 |
           uint64_t((local.tm_mon + 1) & 0xF) << 36 | bcd(local.tm_year % 100) << 40;
}
