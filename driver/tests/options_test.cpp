#include <climits>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/driver.h"
#include "driver/tests/usage_text.h"

namespace {

const std::string usage_text = expected_usage("kelvane");

struct parsed {
    int result;
    run_options options;
    std::string err;
};

// The options point into the arguments, so these live to the end of the tests.
std::deque<std::string> kept_arguments;

parsed parse(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    kept_arguments.push_back("kelvane");
    argv.push_back(kept_arguments.back().data());
    for (const std::string& a : args) {
        kept_arguments.push_back(a);
        argv.push_back(kept_arguments.back().data());
    }
    argv.push_back(nullptr);
    parsed p;
    testing::internal::CaptureStderr();
    p.result = parse_options(int(argv.size()) - 1, argv.data(), &p.options);
    p.err = testing::internal::GetCapturedStderr();
    return p;
}

TEST(Options, DefaultsWithoutArguments)
{
    std::vector<char*> argv = {const_cast<char*>("kelvane"), nullptr};
    run_options o;
    EXPECT_EQ(parse_options(1, argv.data(), &o), 0);
    EXPECT_STREQ(o.rom_path, "roms");
    EXPECT_EQ(o.bios_path, nullptr);
    EXPECT_STREQ(o.bios_file, "sp-s2.sp1");
    EXPECT_EQ(o.frames, -1);
    EXPECT_EQ(o.scale, 3);
    EXPECT_EQ(o.headless + o.interp + o.verify + o.fullscreen + o.mute, 0);
    EXPECT_EQ(o.screenshot_count, 0);
    EXPECT_EQ(o.record_path, nullptr);
}

TEST(Options, EveryOptionTakesItsValue)
{
    static char storage[][24] = {"kelvane", "--rom-path", "r", "--bios-path", "b", "--bios", "f",
                                 "--headless", "--record", "x.mp4", "--frames", "12",
                                 "--screenshot", "3:s.png", "--input", "in.txt", "--interp",
                                 "--verify", "--dump-misses", "m.txt", "--scale", "-2",
                                 "--fullscreen", "--wav", "w.wav", "--mute", "--frames", "7"};
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back(s);
    run_options o;
    ASSERT_EQ(parse_options(int(argv.size()), argv.data(), &o), 0);
    EXPECT_STREQ(o.rom_path, "r");
    EXPECT_STREQ(o.bios_path, "b");
    EXPECT_STREQ(o.bios_file, "f");
    EXPECT_STREQ(o.record_path, "x.mp4");
    EXPECT_STREQ(o.input_path, "in.txt");
    EXPECT_STREQ(o.dump_misses_path, "m.txt");
    EXPECT_STREQ(o.wav_path, "w.wav");
    EXPECT_EQ(o.frames, 7);  // a repeated value option overwrites
    EXPECT_EQ(o.scale, -2);
    EXPECT_EQ(o.headless & o.interp & o.verify & o.fullscreen & o.mute, 1);
    ASSERT_EQ(o.screenshot_count, 1);
    EXPECT_EQ(o.screenshots[0].frame, 3);
    EXPECT_STREQ(o.screenshots[0].path, "s.png");
}

TEST(Options, ValueIsTakenWhateverItLooksLike)
{
    parsed p = parse({"--rom-path", "--headless"});
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.options.headless, 0);
    EXPECT_EQ(p.err, "");
}

TEST(Options, UsageErrorsPrintTheUsageAndGive2)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--frames"},                   // value option with no value
        {"bare"},
        {"--frames=5"},                 // joined value is no option
        {"bare", "--help"},             // the first non-option decides
        {"-help"},
        {"--HEADLESS"},
        {"--screenshot", "12"},         // no colon
    };
    for (const auto& args : cases) {
        parsed p = parse(args);
        EXPECT_EQ(p.result, 2) << args[0];
        EXPECT_EQ(p.err, usage_text) << args[0];
    }
}

TEST(Options, HelpExitsWithZeroAfterTheUsage)
{
    for (const char* flag : {"--help", "-h"}) {
        std::vector<char*> argv = {const_cast<char*>("kelvane"), const_cast<char*>(flag),
                                   const_cast<char*>("bare"), nullptr};
        run_options o;
        EXPECT_EXIT(parse_options(3, argv.data(), &o), testing::ExitedWithCode(0),
                    "--mute                no sound from the window");
    }
}

TEST(Options, ScreenshotValues)
{
    parsed p = parse({"--screenshot", ":a.png", "--screenshot", "12:a:b", "--screenshot", "5:",
                      "--screenshot", " -3x:q"});
    ASSERT_EQ(p.result, 0);
    ASSERT_EQ(p.options.screenshot_count, 4);
    EXPECT_EQ(p.options.screenshots[0].frame, 0);
    EXPECT_EQ(p.options.screenshots[1].frame, 12);
    EXPECT_EQ(p.options.screenshots[3].frame, -3);
    EXPECT_EQ(p.options.screenshots[2].path[0], '\0');
}

TEST(Options, SixtyFourScreenshotsFitTheSixtyFifthDoesNot)
{
    std::vector<std::string> args;
    for (int i = 0; i < MAX_SCREENSHOTS; i++) {
        args.push_back("--screenshot");
        args.push_back(std::to_string(i) + ":f.png");
    }
    EXPECT_EQ(parse(args).result, 0);
    args.push_back("--screenshot");
    args.push_back("64:f.png");
    parsed p = parse(args);
    EXPECT_EQ(p.result, 2);
    EXPECT_EQ(p.err, usage_text);
}

TEST(Options, NumbersSaturateAtTheLimits)
{
    parsed p = parse({"--frames", "99999999999999999999999", "--scale", "99999999999",
                      "--screenshot", "-99999999999999999999999:x"});
    ASSERT_EQ(p.result, 0);
    EXPECT_EQ(p.options.frames, LONG_MAX);
    EXPECT_EQ(p.options.scale, INT_MAX);
    EXPECT_EQ(p.options.screenshots[0].frame, LONG_MIN);
    p = parse({"--frames", "abc", "--scale", " 4x"});
    EXPECT_EQ(p.options.frames, 0);
    EXPECT_EQ(p.options.scale, 4);
}

}  // namespace
