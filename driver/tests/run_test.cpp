#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "driver/driver_internal.h"
#include "machine/machine.h"
#include "driver/tests/fakes.h"
#include "driver/tests/romset.h"

namespace {

TEST(FrameLines, TimingOfOneFrame)
{
    fake_reset();
    const int64_t F = 1000;  // the clock stands before the frame, so every target runs
    frame_start_cycle = F;
    watchdog_deadline = INT64_MAX;
    run_frame_lines();

    std::vector<int64_t> targets;
    std::vector<int> lines;
    int64_t vblank_cycle = -1;
    for (const fake_call& c : fake_calls) {
        if (c.name == "cpu_execute")
            targets.push_back(c.arg);
        if (c.name == "render_line") {
            EXPECT_EQ(c.cycle, F + (c.arg + 16) * 768) << "line " << c.arg << " drawn at its start";
            lines.push_back(int(c.arg));
        }
        if (c.name == "lspc_vblank")
            vblank_cycle = c.cycle;
    }
    std::vector<int64_t> expected;
    for (int line = -16; line <= 247; line++) {
        expected.push_back(F + (line + 16) * 768);
        if (line == 224)
            expected.push_back(F + 184894);
    }
    expected.push_back(F + 202752);
    ASSERT_EQ(targets.size(), 266u);
    EXPECT_EQ(targets, expected);
    ASSERT_EQ(lines.size(), 224u);
    for (int i = 0; i < 224; i++)
        EXPECT_EQ(lines[i], i);
    EXPECT_EQ(vblank_cycle, F + 184894);
    EXPECT_GT(vblank_cycle, F + 184320);
    EXPECT_LT(vblank_cycle, F + 185088);

    // frame_start_cycle moves on before the frame-end run, not before line 247's.
    const fake_call& last = fake_calls.back();
    const fake_call& line247 = fake_calls[fake_calls.size() - 2];
    EXPECT_EQ(last.arg, F + 202752);
    EXPECT_EQ(last.frame_start, F + 202752);
    EXPECT_EQ(line247.arg, F + 201984);
    EXPECT_EQ(line247.frame_start, F);
    EXPECT_EQ(frame_start_cycle, F + 202752);
}

// Runs the whole program against the fakes on a synthetic ROM set.
class RunGame : public testing::Test {
protected:
    static std::string dir;
    std::string err;
    static void SetUpTestSuite() { dir = make_romset(romset_variant::complete); }
    static void TearDownTestSuite() { remove_romset(dir); }

    int shutdown_result = 0;  // what the host's shutdown answers
    int run(std::vector<std::string> args, const entry_point* entries = nullptr, uint64_t count = 0,
            int quit_at = -1, const uint32_t* checksums = nullptr)
    {
        fake_reset();
        fake_quit_at_frame = quit_at;
        fake_shutdown_result = shutdown_result;
        args.insert(args.begin(), {"kelvane", "--rom-path", dir, "--headless"});
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStderr();
        int status = run_game(int(args.size()), argv.data(), &gossduel_record, entries, count, checksums, nullptr);
        err = testing::internal::GetCapturedStderr();
        return status;
    }
    // Calls with the per-line work left out, to compare the order of everything else.
    std::vector<std::string> outline()
    {
        std::vector<std::string> names;
        for (const fake_call& c : fake_calls)
            if (c.name != "cpu_execute" && c.name != "render_line")
                names.push_back(c.name);
        return names;
    }
};
std::string RunGame::dir;

const std::vector<std::string> startup = {
    "host_preinit", "memory_map_init", "io_reset", "video_init", "sound_init", "exec_init",
    "exec_set_verify", "host_init", "bus_reset", "lspc_reset", "palette_set_bank",
    "video_select_fix", "sound_select_rom", "sound_reset", "cpu_reset"};
const std::vector<std::string> frame = {"host_frame", "io_set_inputs", "lspc_vblank",
                                        "sound_sync", "sound_pull", "audio_output"};
const std::vector<std::string> shutdown = {"host_note_end", "host_frame", "exec_print_stats",
                                           "host_shutdown", "video_free", "sound_shutdown"};

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(RunGame, StartUpFramesAndShutdownInOrder)
{
    cpu_state.cycle_count = 12345;  // power-on clears the clock
    machine_hooks.watchdog_kick = [] {};
    ASSERT_EQ(run({"--frames", "2"}), 0);
    EXPECT_EQ(outline(), joined({startup, frame, frame, shutdown}));
    EXPECT_EQ(err, "[kelvane] gossduel: 0 recompiled entry points, interpreter only\n");
    EXPECT_EQ(fake_calls[1].arg, 0x300000);          // program image size in the bus config
    EXPECT_EQ(fake_calls[2].arg, 1);                 // MVS
    EXPECT_EQ(fake_calls[3].arg, 25165824);          // sprite image size
    EXPECT_EQ(fake_calls[4].arg, 2);                 // two V ROMs
    EXPECT_EQ(fake_calls[5].arg, 1);                 // no entries: interpreter only
    EXPECT_EQ(fake_calls[7].arg, 3 * 2 + 1);         // scale 3, headless
    EXPECT_EQ(fake_calls[8].cycle, 0);               // bus reset after the clock is cleared
    EXPECT_EQ(fake_count("render_line"), 2 * 224);
    EXPECT_EQ(frame_start_cycle, 2 * CYCLES_PER_FRAME);

    std::vector<int64_t> host_pixels;
    for (const fake_call& c : fake_calls) {
        if (c.name == "host_frame")
            host_pixels.push_back(c.arg);
        if (c.name == "sound_pull") {
            EXPECT_EQ(c.arg, 4096);
        }
        if (c.name == "audio_output") {
            EXPECT_EQ(c.arg, 925);  // what sound_pull returned
        }
    }
    EXPECT_EQ(host_pixels, (std::vector<int64_t>{0, 1, 1}));  // no frame before the first

    // The I/O area reaches the watchdog through the hook that run_game filled in.
    cpu_state.cycle_count = 5000;
    machine_hooks.watchdog_kick();
    EXPECT_EQ(watchdog_deadline, 5000 + WATCHDOG_PERIOD);
}

TEST_F(RunGame, ZeroFramesStillResetsAndShutsDown)
{
    std::string misses = dir + "/misses.txt";
    ASSERT_EQ(run({"--frames", "0", "--dump-misses", misses},
                  reinterpret_cast<const entry_point*>(16), 5),
              0);
    std::vector<std::string> expected = joined({startup, shutdown});
    expected.insert(expected.begin() + startup.size() + 3, "dump_misses");
    EXPECT_EQ(outline(), expected);
    EXPECT_EQ(fake_calls[startup.size() + 1].arg, 1);  // the last frame's pixels
    EXPECT_EQ(err, "[kelvane] gossduel: 5 recompiled entry points\n");
    EXPECT_EQ(watchdog_deadline, WATCHDOG_PERIOD);
    EXPECT_EQ(irq_pending, 4);
}

TEST_F(RunGame, EntryTableRunsNativeUnlessInterp)
{
    ASSERT_EQ(run({"--frames", "0", "--verify", "--mute"},
                  reinterpret_cast<const entry_point*>(16), 12106),
              0);
    EXPECT_EQ(err, "[kelvane] gossduel: 12106 recompiled entry points\n");
    EXPECT_EQ(fake_calls[5].arg, 12106 * 2);  // interp_only 0
    EXPECT_EQ(fake_calls[6].arg, 1);          // verify on
    EXPECT_EQ(fake_calls[8].name, "host_mute");
}

void routine_stub() {}

// The ROM guard: a table with entries in all three regions, and the checksums of the
// set it runs on with those of some regions changed.
TEST_F(RunGame, RomGuardLeavesOutTheRegionsThatDiffer)
{
    const entry_point table[] = {{0x000200, routine_stub}, {0x0FFFFE, routine_stub},
                                 {0x200000, routine_stub}, {0xC00400, routine_stub},
                                 {0xC1FFFE, routine_stub}};
    uint8_t* program = load_program_rom(dir.c_str(), &gossduel_record);
    uint64_t size = 0;
    uint8_t* system = load_file(dir.c_str(), "sp-s2.sp1", UINT64_MAX, &size);
    ASSERT_TRUE(program && system);
    swap_bytes16(system, size);
    uint32_t matching[CODE_REGION_COUNT];
    for (int r = 0; r < CODE_REGION_COUNT; r++)
        matching[r] = code_region_checksum(program, gossduel_record.program_size, system, r);
    free(program);
    free(system);

    const std::string p1 = "warning: 913-p1.p1 differs from the ROM this program was translated from; "
                           "its code runs in the interpreter\n";
    const std::string p2 = "warning: 913-p2.sp2 differs from the ROM this program was translated from; "
                           "its code runs in the interpreter\n";
    const std::string bios = "warning: sp-s2.sp1 differs from the ROM this program was translated from; "
                             "its code runs in the interpreter\n";
    const struct {
        unsigned changed;  // bit r: region r's recorded checksum differs
        std::string warnings;
        std::vector<uint32_t> kept;
    } cases[] = {
        {0, "", {0x000200, 0x0FFFFE, 0x200000, 0xC00400, 0xC1FFFE}},
        {1, p1, {0x200000, 0xC00400, 0xC1FFFE}},
        {2, p2, {0x000200, 0x0FFFFE, 0xC00400, 0xC1FFFE}},
        {4, bios, {0x000200, 0x0FFFFE, 0x200000}},
        {5, p1 + bios, {0x200000}},
        {7, p1 + p2 + bios, {}},
    };
    for (const auto& c : cases) {
        uint32_t sums[CODE_REGION_COUNT];
        for (int r = 0; r < CODE_REGION_COUNT; r++)
            sums[r] = matching[r] ^ ((c.changed >> r) & 1);
        ASSERT_EQ(run({"--frames", "1"}, table, 5, -1, sums), 0);
        std::string start = "[kelvane] gossduel: " + std::to_string(c.kept.size()) + " recompiled entry points" +
                            (c.kept.empty() ? ", interpreter only\n" : "\n");
        EXPECT_EQ(err, c.warnings + start) << c.changed;
        EXPECT_EQ(fake_calls[5].name, "exec_init");
        EXPECT_EQ(fake_calls[5].arg, int64_t(c.kept.size()) * 2 + c.kept.empty()) << c.changed;
        std::vector<uint32_t> given;
        for (size_t i = 0; i < c.kept.size(); i++)
            given.push_back(fake_exec_entries[i].pc);
        EXPECT_EQ(given, c.kept) << c.changed;
        if (c.changed == 0) {
            EXPECT_EQ(fake_exec_entries, table);  // a matching set uses the table as it is
        }
        // Nothing else about the run changes: the same calls in the same order.
        EXPECT_EQ(outline(), joined({startup, frame, shutdown})) << c.changed;
    }
}

// Only native code's dispatcher notes uncovered entries: a run with none in use says
// so before it starts and again at the end, and leaves the list as it was.
TEST_F(RunGame, DumpMissesInAnInterpreterOnlyRunRecordsNothing)
{
    const entry_point table[] = {{0x000200, routine_stub}, {0xC00400, routine_stub}};
    uint32_t differ[CODE_REGION_COUNT] = {1, 1, 1};  // no region matches the set
    const std::string misses = dir + "/misses.txt", kept = "000346\n";
    const std::string left = "; " + misses + " is left untouched\n",
                      at_end = "warning: " + misses + " is left untouched: an interpreter-only run records "
                               "no entry points\n";
    const std::string guard = "warning: 913-p1.p1 differs from the ROM this program was translated from; "
                              "its code runs in the interpreter\n"
                              "warning: sp-s2.sp1 differs from the ROM this program was translated from; "
                              "its code runs in the interpreter\n";
    const struct { std::vector<std::string> args; uint64_t count; const uint32_t* sums; std::string before; } cases[] = {
        {{"--interp"}, 2, nullptr,
         "warning: --dump-misses records nothing in an interpreter-only run (--interp)" + left},
        {{}, 2, differ,
         guard + "warning: --dump-misses records nothing in an interpreter-only run: this program was "
                 "translated from other ROMs; build it for this set first (docs/running.md, \"Native code "
                 "for your own ROM set\")" + left},
        {{}, 0, nullptr, "warning: --dump-misses records nothing in an interpreter-only run: this program "
                         "holds no native code" + left},
    };
    for (const auto& c : cases) {
        write_file(misses, kept);
        std::vector<std::string> args = {"--frames", "1", "--dump-misses", misses};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ASSERT_EQ(run(args, table, c.count, -1, c.sums), 0);
        EXPECT_EQ(err, c.before + "[kelvane] gossduel: " + (c.count && !c.sums ? "2" : "0") +
                           " recompiled entry points, interpreter only\n" + at_end);
        EXPECT_EQ(fake_count("dump_misses"), 0);
        EXPECT_EQ(read_text(misses), kept);
    }
    // With native code in use the list is written, without a word.
    ASSERT_EQ(run({"--frames", "1", "--dump-misses", misses}, table, 2), 0);
    EXPECT_EQ(err, "[kelvane] gossduel: 2 recompiled entry points\n");
    EXPECT_EQ(fake_count("dump_misses"), 1);
    unlink(misses.c_str());
}

TEST_F(RunGame, QuitBeforeAFrameLeavesItUnrun)
{
    ASSERT_EQ(run({}, nullptr, 0, 2), 0);  // no --frames: only the quit ends the run
    EXPECT_EQ(outline(), joined({startup, frame, frame, {"host_frame"}, shutdown}));
    EXPECT_EQ(fake_count("render_line"), 2 * 224);
    // Any negative --frames, not only the default -1, runs until the quit.
    ASSERT_EQ(run({"--frames", "-5"}, nullptr, 0, 6), 0);
    EXPECT_EQ(fake_count("render_line"), 6 * 224);
}

TEST_F(RunGame, ScreenshotsOfTheFrameInCommandLineOrder)
{
    std::string a = dir + "/a.png", b = dir + "/b.png", full = dir + "/full.png";
    ASSERT_EQ(run({"--frames", "3", "--screenshot", "1:" + a, "--screenshot", "1:" + b,
                   "--screenshot", "1:" + full, "--screenshot", "2:" + a,
                   "--screenshot", "9:" + b}),
              1);  // the run goes on, but its exit status tells that a file is missing
    EXPECT_EQ(err, "[kelvane] gossduel: 0 recompiled entry points, interpreter only\n"
                   "[kelvane] frame 1 -> " + a + "\n"
                   "[kelvane] frame 1 -> " + b + "\n"
                   "error: cannot write " + full + ": No space left on device\n"
                   "[kelvane] frame 2 -> " + a + "\n"
                   "error: cannot write " + b + ": the run ended before frame 9\n");
    EXPECT_EQ(fake_count("png_write"), 4);
    for (const fake_call& c : fake_calls)
        if (c.name == "png_write") {
            EXPECT_EQ(c.arg, 320 * 1000 + 224);
        }
    unlink(a.c_str());
    unlink(b.c_str());
}

TEST_F(RunGame, ScreenshotOfAFrameAfterTheQuitIsAnError)
{
    std::string a = dir + "/a.png";
    // The window closes before frame 2, so frame 1's screenshot is taken and frame 2's never.
    ASSERT_EQ(run({"--screenshot", "2:" + a, "--screenshot", "1:" + a}, nullptr, 0, 2), 1);
    EXPECT_EQ(err, "[kelvane] gossduel: 0 recompiled entry points, interpreter only\n"
                   "[kelvane] frame 1 -> " + a + "\n"
                   "error: cannot write " + a + ": the run ended before frame 2\n");
    EXPECT_EQ(fake_count("host_shutdown"), 1);  // the shutdown runs whole
    unlink(a.c_str());
}

TEST_F(RunGame, ScriptedInputReachesTheLatchesFrameByFrame)
{
    std::string script = dir + "/script.txt";
    write_file(script, "1 a\n2-2 coin\n");
    ASSERT_EQ(run({"--frames", "4", "--input", script}), 0);
    std::vector<int64_t> latched;
    for (const fake_call& c : fake_calls)
        if (c.name == "io_set_inputs")
            latched.push_back(c.arg);
    const int64_t a = int64_t(INPUT_A) << 16 | 1, coin = 1 << INPUT_COIN1;
    EXPECT_EQ(latched, (std::vector<int64_t>{0, a, a | coin, a}));
    unlink(script.c_str());
}

// A script's lines may come in any order; each frame gets the events that cover it.
TEST_F(RunGame, ScriptLinesInAnyOrderReachTheirFrames)
{
    std::string script = dir + "/script.txt";
    write_file(script, "5-6 b\n1-1 a\n0-0 coin\n3-1 c\n2-4 d\n6-7 up\n");
    ASSERT_EQ(run({"--frames", "8", "--input", script}), 0);
    std::vector<int64_t> latched;
    for (const fake_call& c : fake_calls)
        if (c.name == "io_set_inputs")
            latched.push_back(c.arg);
    auto p1 = [](int bits) { return int64_t(bits) << 16 | 1; };
    const int64_t coin = 1 << INPUT_COIN1;
    EXPECT_EQ(latched, (std::vector<int64_t>{coin, p1(INPUT_A), p1(INPUT_D), p1(INPUT_D), p1(INPUT_D), p1(INPUT_B),
                                             p1(INPUT_B | INPUT_UP), p1(INPUT_UP)}));
    unlink(script.c_str());
}

TEST_F(RunGame, StartUpFailuresReturnOne)
{
    EXPECT_EQ(run({"--input", dir + "/none.txt"}), 1);
    EXPECT_EQ(err, "error: cannot open " + dir + "/none.txt: No such file or directory\n");
    EXPECT_EQ(outline(), std::vector<std::string>{"host_preinit"});
    EXPECT_EQ(run({"--bios", "nothere.sp1"}), 1);
    EXPECT_EQ(err, "error: cannot open " + dir + "/nothere.sp1: No such file or directory\n"
                   "error: missing ROM files; see docs/running.md for the expected set\n");
    // A --dump-misses file that is no list is refused before anything starts, and kept.
    write_file(dir + "/notes.md", "# notes\n");
    EXPECT_EQ(run({"--dump-misses", dir + "/notes.md"}), 1);
    EXPECT_EQ(err, "error: " + dir + "/notes.md is not an uncovered-entry list: line 1 is '# notes', "
                   "not a six-digit hexadecimal address\n");
    EXPECT_EQ(outline(), std::vector<std::string>{"host_preinit"});
    EXPECT_EQ(read_text(dir + "/notes.md"), "# notes\n");
    EXPECT_EQ(run({"--wav", dir + "/full.wav"}), 1);
    // A failure after the host started drops its outputs, so no ffmpeg child outlives it
    // and no file is touched.
    std::vector<std::string> calls = outline();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "wav_open");
    EXPECT_EQ(calls.back(), "host_discard");
    // An output path that names no regular file, or whose folder takes no new file, is
    // refused before anything starts, not after a whole run.
    std::string folder = dir + "/folder.mp4";
    mkdir(folder.c_str(), 0755);
    const std::string refused[][2] = {
        {folder, "not a regular file"},
        {dir + "/none/out.mp4", "No such file or directory"},
        {dir + "/notes.md/out.mp4", "Not a directory"},
    };
    for (const auto& [path, reason] : refused)
        for (const char* value : {"--wav", "--record", "--dump-misses", "--screenshot"}) {
            std::string option = value;
            EXPECT_EQ(run({option, option == "--screenshot" ? "5:" + path : path}), 1);
            EXPECT_EQ(err, "error: cannot write " + path + ": " + reason + "\n");
            EXPECT_EQ(outline(), std::vector<std::string>{"host_preinit"});
        }
    rmdir(folder.c_str());
    EXPECT_EQ(run({"--screenshot", "5:/dev/null"}), 1);
    EXPECT_EQ(err, "error: cannot write /dev/null: not a regular file\n");
    EXPECT_EQ(run({"--frames"}), 2);
}

TEST_F(RunGame, OutputsThatFailMakeTheExitStatusOne)
{
    std::string misses = dir + "/full-misses.txt";
    EXPECT_EQ(run({"--frames", "1", "--dump-misses", misses}, reinterpret_cast<const entry_point*>(16), 5), 1);
    EXPECT_NE(err.find("error: cannot write " + misses + ": No space left on device\n"), std::string::npos);
    EXPECT_EQ(fake_count("host_shutdown"), 1);  // the shutdown still runs whole
    shutdown_result = -1;  // the WAV or the recording could not be finished
    EXPECT_EQ(run({"--frames", "1"}), 1);
    EXPECT_EQ(fake_count("video_free"), 1);
}

}  // namespace
