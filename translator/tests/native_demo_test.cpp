// The demo ROM set through the real program, natively: under --verify every
// native block replays in the interpreter without a mismatch, and the screens
// of a native run equal those of an --interp run pixel for pixel, but for one
// number. The runs see a host clock that stands still (fixed_time.cpp), since
// the demo shows the calendar chip's time and its timing follows the digits
// it prints.
//
// The number is the demo's count of timer interrupts in the last frame (263
// or 264, both of which it accepts). Native code takes interrupts between
// blocks and a block may run past the end of its slice, so an interrupt can
// come a little later than in the interpreter, which takes it between
// instructions; now and then the count of a frame differs by one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "demo/demo.h"
#include "demo/tests/png_read.h"

namespace {

constexpr int FRAMES = 3000;
constexpr int SHOT_FRAMES[] = {10, 100, 500, 1000, 2999};

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string shot_path(const std::string& name, int frame)
{
    return std::string(DEMO_TMP_DIR) + "/demo_" + name + "_" + std::to_string(frame) + ".png";
}

// Runs the program headless on the demo set; returns its stderr, and the exit status in *status.
std::string run(const std::string& name, const std::string& args, int* status)
{
    std::string log = std::string(DEMO_TMP_DIR) + "/demo_" + name + ".log";
    std::string cmd = std::string("ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" LD_PRELOAD=") +
                      FIXED_TIME_LIB + " " + KELVANE_BIN + " --headless --mute --rom-path " + DEMO_ROM_DIR +
                      " --frames " + std::to_string(FRAMES) + " " + args;
    for (int frame : SHOT_FRAMES) {
        remove(shot_path(name, frame).c_str());
        cmd += " --screenshot " + std::to_string(frame) + ":" + shot_path(name, frame);
    }
    *status = system((cmd + " 2>" + log).c_str());
    return slurp(log);
}

// The number of recompiled entry points the start line shows, or -1 when it is missing or says
// the run is interpreted.
long native_entries(const std::string& log)
{
    size_t at = log.find("[kelvane] gossduel: ");
    if (at == std::string::npos)
        return -1;
    std::string line = log.substr(at, log.find('\n', at) - at);
    long entries = -1;
    if (sscanf(line.c_str(), "[kelvane] gossduel: %ld recompiled entry points", &entries) != 1 ||
        line.find(", interpreter only") != std::string::npos)
        return -1;
    return entries;
}

// The four digits of the timer-interrupt count, right of its status block.
bool timer_count_digit(int x, int y)
{
    return y / 8 == demo::status_block_y(demo::status_timer) / 8 && x / 8 >= 10 && x / 8 < 14;
}

class NativeDemo : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (access(KELVANE_BIN, X_OK) != 0)
            GTEST_SKIP() << KELVANE_BIN << " is not built";
    }
};

TEST_F(NativeDemo, VerifyFindsNoMismatchInThreeThousandFrames)
{
    int status = -1;
    std::string log = run("verify", "--verify", &status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_GT(native_entries(log), 0) << log;
    size_t at = log.find("[verify] ");
    ASSERT_NE(at, std::string::npos) << log;
    unsigned long long blocks = 0, mismatches = 1;
    ASSERT_EQ(sscanf(log.c_str() + at, "[verify] %llu blocks checked, %llu mismatches", &blocks, &mismatches), 2)
        << log;
    EXPECT_GT(blocks, 0u) << log;
    EXPECT_EQ(mismatches, 0u) << log;
}

TEST_F(NativeDemo, ScreensEqualTheInterpretersPixelForPixel)
{
    int status = -1;
    std::string native_log = run("native", "", &status);
    ASSERT_EQ(status, 0) << native_log;
    EXPECT_GT(native_entries(native_log), 0) << native_log;
    std::string interp_log = run("interp", "--interp", &status);
    ASSERT_EQ(status, 0) << interp_log;
    for (int frame : SHOT_FRAMES) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        png_image native, interp;
        ASSERT_TRUE(png_read_rgb(shot_path("native", frame).c_str(), &native)) << native_log;
        ASSERT_TRUE(png_read_rgb(shot_path("interp", frame).c_str(), &interp)) << interp_log;
        ASSERT_EQ(native.pixels.size(), interp.pixels.size());
        int differ = 0, first = -1;
        for (size_t i = 0; i < native.pixels.size(); i++) {
            int x = int(i) % native.width, y = int(i) / native.width;
            if (native.pixels[i] != interp.pixels[i] && !timer_count_digit(x, y) && differ++ == 0)
                first = int(i);
        }
        EXPECT_EQ(differ, 0) << "the first at x " << first % native.width << ", y " << first / native.width;
    }
}

}  // namespace
