/*
 * Runs parse_options on made-up command lines and checks its return value, the options it fills in
 * and the exact text it prints. Most tests go through parse(), which copies the words into storage
 * that outlives the call and captures stderr around it. A line that is taken returns 0 and a usage
 * error returns 2, with one error line followed by the usage text. Help is different, as it ends
 * the process, so that test runs the parser in a child process and reads its stdout back from a
 * file.
 */
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "driver/driver_internal.h"
#include "driver/tests/romset.h"  // read_text
#include "driver/tests/usage_text.h"

namespace {

// Built with the same program name that the tests pass as argv[0], and compared whole, so any
// change to the usage text has to be made in expected_usage as well.
const std::string usage_text = expected_usage("kelvane");

// What one run of the parser gave: its return value, the options it filled in and all it wrote to
// stderr.
struct parsed {
    int result;
    run_options options;
    std::string err;
};

// The options point into the arguments, so these live to the end of the tests.
std::deque<std::string> kept_arguments;

// Runs the parser on args, with the program name put in front, so callers list only the words
// after it.
parsed parse(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    // Adding at the end of a deque leaves the existing strings where they are, so pointers taken
    // earlier stay good. A vector could move them as it grows, and a short string often keeps its
    // characters inside the object that moves.
    kept_arguments.push_back("kelvane");
    argv.push_back(kept_arguments.back().data());
    for (const std::string& a : args) {
        kept_arguments.push_back(a);
        argv.push_back(kept_arguments.back().data());
    }
    // argv ends with a null pointer, as main's does, and the count passed below leaves it out.
    argv.push_back(nullptr);
    parsed p;
    // Only the parser call runs between starting and ending the capture, so err holds nothing but
    // its output.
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
    // The sum is 0 when none of the five flags is set.
    EXPECT_EQ(o.headless + o.interp + o.verify + o.fullscreen + o.mute, 0);
    EXPECT_EQ(o.screenshot_count, 0);
    EXPECT_EQ(o.record_path, nullptr);
}

// Gives every option once in a single command line, so a value stored in the wrong field shows up.
TEST(Options, EveryOptionTakesItsValue)
{
    // Writable and static, because argv takes char* and the options keep pointing into these
    // buffers. Each row holds 23 characters and a NUL; a longer word would not compile.
    static char storage[][24] = {"kelvane", "--rom-path", "r", "--bios-path", "b", "--bios", "f",
                                 "--headless", "--record", "x.mp4", "--frames", "12",
                                 "--screenshot", "3:s.png", "--input", "in.txt", "--interp",
                                 "--verify", "--dump-misses", "m.txt", "--scale", "2",
                                 "--fullscreen", "--wav", "w.wav", "--mute"};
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
    EXPECT_EQ(o.frames, 12);
    EXPECT_EQ(o.scale, 2);
    // The bitwise AND is 1 only if all five flags have their lowest bit set, so one missing flag
    // makes it 0.
    EXPECT_EQ(o.headless & o.interp & o.verify & o.fullscreen & o.mute, 1);
    ASSERT_EQ(o.screenshot_count, 1);
    EXPECT_EQ(o.screenshots[0].frame, 3);
    EXPECT_STREQ(o.screenshots[0].path, "s.png");
}

// Covers the edges of what is accepted: both ends of the 64-bit range, both ends of the scale,
// frame 0 and a leading plus sign.
TEST(Options, ValuesThatMeanSomethingAreTaken)
{
    // A value may begin with "-" when it is no option name.
    parsed p = parse({"--rom-path", "-roms", "--scale", "16", "--screenshot", "0:a:b.png",
                      "--screenshot", "9223372036854775807:x", "--frames", "-9223372036854775808"});
    ASSERT_EQ(p.result, 0) << p.err;
    EXPECT_EQ(p.err, "");
    EXPECT_STREQ(p.options.rom_path, "-roms");
    EXPECT_EQ(p.options.frames, INT64_MIN);  // any negative count runs until the quit
    EXPECT_EQ(p.options.scale, 16);
    ASSERT_EQ(p.options.screenshot_count, 2);
    EXPECT_EQ(p.options.screenshots[0].frame, 0);
    EXPECT_STREQ(p.options.screenshots[0].path, "a:b.png");  // everything after the first colon
    EXPECT_EQ(p.options.screenshots[1].frame, INT64_MAX);
    EXPECT_EQ(parse({"--frames", "-1"}).options.frames, -1);
    EXPECT_EQ(parse({"--frames", "+12"}).options.frames, 12);
    EXPECT_EQ(parse({"--scale", "1"}).options.scale, 1);
    EXPECT_EQ(parse({"--frames", "0"}).options.frames, 0);
}

// Every usage error names what is wrong in one line, then prints the usage text.
TEST(Options, UsageErrorsNameTheOptionAndValue)
{
    // Each row is a command line and the error line it must give, without the newline. Rows that
    // differ by one step mark the limits: 9223372036854775808 is one more than INT64_MAX, and
    // scales 0 and 17 lie just outside 1 to 16.
    const struct { std::vector<std::string> args; std::string line; } cases[] = {
        {{"--frames"}, "error: --frames is missing its value"},
        {{"--wav", "--headless"}, "error: --wav is missing its value (the next word is the option '--headless')"},
        {{"--rom-path", "-h"}, "error: --rom-path is missing its value (the next word is the option '-h')"},
        {{"--frames", "abc"}, "error: --frames takes a whole number, not 'abc'"},
        {{"--frames", "10abc"}, "error: --frames takes a whole number, not '10abc'"},
        {{"--frames", "1e30"}, "error: --frames takes a whole number, not '1e30'"},
        {{"--frames", ""}, "error: --frames takes a whole number, not ''"},
        {{"--frames", " 5"}, "error: --frames takes a whole number, not ' 5'"},
        {{"--frames", "-"}, "error: --frames takes a whole number, not '-'"},
        {{"--frames", "9223372036854775808"}, "error: --frames takes a whole number, not '9223372036854775808'"},
        {{"--frames", "-9223372036854775809"}, "error: --frames takes a whole number, not '-9223372036854775809'"},
        {{"--scale", "0"}, "error: --scale takes a whole number from 1 to 16, not '0'"},
        {{"--scale", "17"}, "error: --scale takes a whole number from 1 to 16, not '17'"},
        {{"--scale", "-2"}, "error: --scale takes a whole number from 1 to 16, not '-2'"},
        {{"--scale", "2147483647"}, "error: --scale takes a whole number from 1 to 16, not '2147483647'"},
        {{"--scale", "3x"}, "error: --scale takes a whole number from 1 to 16, not '3x'"},
        {{"--screenshot", "12"}, "error: --screenshot takes N:FILE, a frame number from 0 and a path, not '12'"},
        {{"--screenshot", "abc:F"}, "error: --screenshot takes N:FILE, a frame number from 0 and a path, not 'abc:F'"},
        {{"--screenshot", ":a.png"}, "error: --screenshot takes N:FILE, a frame number from 0 and a path, not ':a.png'"},
        {{"--screenshot", "-3:a.png"}, "error: --screenshot takes N:FILE, a frame number from 0 and a path, not '-3:a.png'"},
        {{"--screenshot", "5:"}, "error: --screenshot takes N:FILE, a frame number from 0 and a path, not '5:'"},
        {{"--rom-path", ""}, "error: --rom-path takes a path, not ''"},
        {{"--bios-path", ""}, "error: --bios-path takes a path, not ''"},
        {{"--bios", ""}, "error: --bios takes a path, not ''"},
        {{"--record", ""}, "error: --record takes a path, not ''"},
        {{"--input", ""}, "error: --input takes a path, not ''"},
        {{"--dump-misses", ""}, "error: --dump-misses takes a path, not ''"},
        {{"--wav", ""}, "error: --wav takes a path, not ''"},
        {{"bare"}, "error: unexpected argument 'bare'"},
        {{"bare", "--help"}, "error: unexpected argument 'bare'"},  // the first non-option decides
        // A joined value is no option; where the name takes a value, the line says how to give it.
        {{"--frames=5"}, "error: unknown option '--frames=5'; write --frames 5"},
        {{"--rom-path=/my/roms", "--frames", "30"}, "error: unknown option '--rom-path=/my/roms'; write --rom-path /my/roms"},
        {{"--screenshot=5:a=b.png"}, "error: unknown option '--screenshot=5:a=b.png'; write --screenshot 5:a=b.png"},
        {{"--rom-path=my roms"}, "error: unknown option '--rom-path=my roms'; write --rom-path 'my roms'"},
        {{"--bios=it's.sp1"}, "error: unknown option '--bios=it's.sp1'; write --bios \"it's.sp1\""},
        {{"--headless=1"}, "error: unknown option '--headless=1'"},  // a flag takes no value
        {{"--frames="}, "error: unknown option '--frames='"},        // nor would an empty one do
        {{"--speed=2"}, "error: unknown option '--speed=2'"},
        {{"--wav=a\\b.wav"}, "error: unknown option '--wav=a\\x5Cb.wav'"},  // shown escaped: not to be typed
        {{"-help"}, "error: unknown option '-help'"},
        {{"--HEADLESS"}, "error: unknown option '--HEADLESS'"},
        {{"--frames", "\x1b[2J"}, "error: --frames takes a whole number, not '\\x1B[2J'"},
        // An option of one value given twice: the first would be dropped without a word.
        {{"--wav", "a.wav", "--wav", "b.wav"}, "error: --wav is given twice ('a.wav' and 'b.wav'); it takes one value"},
        {{"--input", "bad.txt", "--headless", "--input", "bad.txt"},
         "error: --input is given twice ('bad.txt' and 'bad.txt'); it takes one value"},
        {{"--frames", "5", "--frames", "x"}, "error: --frames is given twice ('5' and 'x'); it takes one value"},
        {{"--rom-path", "r", "--bios-path", "b", "--bios", "f", "--record", "x.mp4", "--dump-misses", "m.txt",
          "--scale", "2", "--scale", "\x1b"},
         "error: --scale is given twice ('2' and '\\x1B'); it takes one value"},
        {{"--bios", "a", "--bios", "a"}, "error: --bios is given twice ('a' and 'a'); it takes one value"},
        {{"--bios-path", "a", "--bios-path", "b"}, "error: --bios-path is given twice ('a' and 'b'); it takes one value"},
        {{"--record", "a.mp4", "--record", "a.mkv"}, "error: --record is given twice ('a.mp4' and 'a.mkv'); it takes one value"},
    };
    // The order of checks matters too: "--frames 5 --frames x" must be reported as given twice,
    // not as a bad number, so the repeat has to be noticed before the second value is read.
    for (const auto& c : cases) {
        parsed p = parse(c.args);
        EXPECT_EQ(p.result, 2) << c.line;
        // Comparing the whole output also proves that a single error is reported, even where
        // several words are wrong.
        EXPECT_EQ(p.err, c.line + "\n" + usage_text) << c.line;
    }
}

// Both spellings must end the process with status 0, even with a stray word behind them that would
// be a usage error if it came first.
TEST(Options, HelpExitsWithZeroAfterTheUsageOnStdout)
{
    char out_name[] = "/tmp/kelvane-help-XXXXXX";
    // mkstemp creates the file and opens it; only the name is needed, so the descriptor is closed
    // at once.
    close(mkstemp(out_name));
    for (const char* flag : {"--help", "-h"}) {
        // The count given below is 3, for the name, the flag and the stray word, without the
        // closing null pointer.
        std::vector<char*> argv = {const_cast<char*>("kelvane"), const_cast<char*>(flag),
                                   const_cast<char*>("bare"), nullptr};
        run_options o;
        // Nothing on stderr: the usage text goes to stdout, so that it can be paged.
        EXPECT_EXIT((std::freopen(out_name, "w", stdout), parse_options(3, argv.data(), &o)),
                    testing::ExitedWithCode(0), "^$");
        // EXPECT_EXIT runs its statement in a child process, so redirecting stdout there leaves
        // the test's own alone, and the exit flushes the text to the file. Mode "w" empties the
        // file first, so the second flag is not compared with the output of both.
        EXPECT_EQ(read_text(out_name), usage_text) << flag;
    }
    unlink(out_name);
}

// Unlike the options of one value, --screenshot may be repeated, up to MAX_SCREENSHOTS times. The
// 64 in the expected message and in the extra request is written out, so a new limit means
// changing both.
TEST(Options, SixtyFourScreenshotsFitTheSixtyFifthDoesNot)
{
    std::vector<std::string> args;
    // Requests frames 0 to 63, which fills the list exactly.
    for (int i = 0; i < MAX_SCREENSHOTS; i++) {
        args.push_back("--screenshot");
        args.push_back(std::to_string(i) + ":f.png");
    }
    // parse() copies the words, so the same list can be extended by one request and parsed again.
    EXPECT_EQ(parse(args).result, 0);
    args.push_back("--screenshot");
    args.push_back("64:f.png");
    parsed p = parse(args);
    EXPECT_EQ(p.result, 2);
    // The error quotes the request that did not fit, here the one for frame 64.
    EXPECT_EQ(p.err, "error: --screenshot takes at most 64 requests, not '64:f.png'\n" + usage_text);
}

}  // namespace
