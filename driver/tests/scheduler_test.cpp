/*
 * Runs cpu_run_until, the watchdog and machine_reset against fakes that log their calls, so a test
 * can read the schedule back from fake_calls. A test sets deadlines and fake behaviour, runs to a
 * target cycle, then compares the order of calls, the slice targets and the cycle of a call. The
 * state is global, so the fixture resets it before each test.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/driver_internal.h"
#include "machine/machine.h"
#include "driver/tests/fakes.h"

namespace {

const std::vector<std::string> reset_calls = {"bus_reset", "lspc_reset", "palette_set_bank",
                                              "video_select_fix", "sound_select_rom",
                                              "sound_reset", "cpu_reset"};

class Scheduler : public testing::Test {
protected:
    void SetUp() override
    {
        fake_reset();
        frame_start_cycle = 0;
        // The reset sets the watchdog deadline and irq_pending; its calls are then cleared, so
        // index 0 of the log is the first call a test causes.
        machine_reset();
        fake_calls.clear();
    }
    std::vector<int64_t> execute_targets()
    {
        std::vector<int64_t> targets;
        for (const fake_call& c : fake_calls)
            if (c.name == "cpu_execute")
                targets.push_back(c.arg);
        return targets;
    }
};

TEST_F(Scheduler, ResetSequenceOrderAndState)
{
    fake_reset();
    cpu_state.cycle_count = 5000;
    // Going from 3 to 4 shows that the reset replaces the pending bits; merging them would give 7.
    irq_pending = 3;
    machine_reset();
    EXPECT_EQ(fake_names(), reset_calls);
    EXPECT_EQ(fake_calls[2].arg, 0);  // palette bank 0
    EXPECT_EQ(fake_calls[3].arg, 1);  // system fix ROM
    EXPECT_EQ(fake_calls[4].arg, 1);  // system sound ROM
    EXPECT_EQ(irq_pending, 4);
    EXPECT_EQ(watchdog_deadline, 5000 + 1622015);
    EXPECT_EQ(cpu_state.cycle_count, 5000);
}

TEST_F(Scheduler, TargetAlreadyReachedRunsNothing)
{
    cpu_state.cycle_count = 1000;
    fake_timer_deadline = 10;      // overdue, yet not examined
    watchdog_deadline = 20;
    cpu_run_until(1000);
    cpu_run_until(5);
    EXPECT_TRUE(fake_calls.empty());
}

TEST_F(Scheduler, SlicesEndAtTheTimerDeadline)
{
    fake_timer_deadline = 1000;
    fake_timer_period = 1500;
    cpu_run_until(3000);
    EXPECT_EQ(fake_names(), (std::vector<std::string>{"cpu_execute", "lspc_timer_fire", "cpu_execute",
                                                      "lspc_timer_fire", "cpu_execute"}));
    // Each target is the nearer of the timer deadline and the end of the run: 1000, then 1000 +
    // 1500 = 2500, then 3000, because the next deadline is 4000.
    EXPECT_EQ(execute_targets(), (std::vector<int64_t>{1000, 2500, 3000}));
    EXPECT_EQ(fake_calls[1].cycle, 1000);  // the timer fires when its deadline is reached
    EXPECT_EQ(cpu_state.cycle_count, 3000);
}

TEST_F(Scheduler, OverdueTimerFiresOncePerPassUntilAhead)
{
    fake_timer_deadline = 100;
    fake_timer_period = 50;
    fake_overshoot = 160;  // the slice runs to 260: deadlines 100, 150, 200, 250 are all due
    // Four firings move the deadline from 100 to 300, which is also the end of the run, so the
    // second slice stops there and causes the fifth firing.
    cpu_run_until(300);
    EXPECT_EQ(fake_count("lspc_timer_fire"), 4 + 1);  // and 300 once the last slice passes it
    EXPECT_EQ(execute_targets().front(), 100);
    EXPECT_EQ(fake_count("cpu_execute"), 2);
    EXPECT_GE(cpu_state.cycle_count, 300);
}

TEST_F(Scheduler, TimerThatFiringDoesNotMoveCannotStopTheClock)
{
    fake_timer_deadline = 500;
    fake_timer_period = 0;
    // A period of 0 leaves the deadline at 500 after firing. A slice aimed at that past cycle
    // would make no progress, so the second must go to 2000.
    cpu_run_until(2000);
    EXPECT_EQ(cpu_state.cycle_count, 2000);
    EXPECT_EQ(execute_targets(), (std::vector<int64_t>{500, 2000}));
    EXPECT_EQ(fake_count("lspc_timer_fire"), 2);  // once per pass, no spinning
}

TEST_F(Scheduler, WatchdogExpiryResetsWithLevel3AlonePending)
{
    irq_pending = 3;  // vblank and timer pending
    cpu_state.instruction_count = 77;
    cpu_run_until(WATCHDOG_PERIOD + 100);
    std::vector<std::string> expected = {"cpu_execute"};
    expected.insert(expected.end(), reset_calls.begin(), reset_calls.end());
    expected.push_back("cpu_execute");
    EXPECT_EQ(fake_names(), expected);
    EXPECT_EQ(execute_targets(), (std::vector<int64_t>{WATCHDOG_PERIOD, WATCHDOG_PERIOD + 100}));
    EXPECT_EQ(fake_calls[1].cycle, WATCHDOG_PERIOD);  // the counter is not reset
    EXPECT_EQ(irq_pending, 4);
    EXPECT_EQ(watchdog_deadline, 2 * WATCHDOG_PERIOD);
    EXPECT_EQ(cpu_state.instruction_count, 77u);
}

TEST_F(Scheduler, KickDuringASliceKeepsTheSliceButPostponesTheReset)
{
    fake_execute_hook = [] {
        // This condition limits the hook to the first slice. The second aims at WATCHDOG_PERIOD +
        // 500, short of the postponed deadline at WATCHDOG_PERIOD + 1000.
        if (cpu_state.target_cycle == WATCHDOG_PERIOD) {
            cpu_state.cycle_count = 1000;
            watchdog_kick();
        }
    };
    cpu_run_until(WATCHDOG_PERIOD + 500);
    EXPECT_EQ(execute_targets(), (std::vector<int64_t>{WATCHDOG_PERIOD, WATCHDOG_PERIOD + 500}));
    EXPECT_EQ(fake_count("bus_reset"), 0);
    EXPECT_EQ(watchdog_deadline, 1000 + WATCHDOG_PERIOD);
}

TEST_F(Scheduler, GameThatNeverKicksIsResetAtTheLastCycleOfFrame7)
{
    for (int frame = 0; frame < 10; frame++)
        run_frame_lines();
    std::vector<fake_call> resets;
    for (const fake_call& c : fake_calls)
        if (c.name == "bus_reset")
            resets.push_back(c);
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0].cycle, 1622015);
    // The frame start has already moved on when the frame-end run reaches the deadline, hence 8
    // and not 7.
    EXPECT_EQ(resets[0].frame_start, 8 * CYCLES_PER_FRAME);  // in frame 7's frame-end run
    EXPECT_EQ(watchdog_deadline, 2 * 1622015);
}

}  // namespace
