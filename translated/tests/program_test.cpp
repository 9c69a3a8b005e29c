// The program's command-line behaviour, run as a subprocess. The program is
// KELVANE_PROGRAM when set (the real kelvane), else the build's kelvane_stubbed.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "driver/tests/romset.h"
#include "driver/tests/usage_text.h"

namespace {

std::string program()
{
    const char* path = std::getenv("KELVANE_PROGRAM");
    return path && *path ? path : KELVANE_STUBBED_PATH;
}

using result = command_result;

// Runs the program with the arguments (argv[0] is the program path).
result run(const std::string& args)
{
    return run_command(shell_quoted(program()) + " " + args);
}

std::string usage()
{
    return expected_usage(program());
}

// The start line as the program under test prints it on the synthetic set. The stubbed
// program interprets everything. The real one was translated from another set (the
// demo's, or the one its build was given), and the synthetic bytes differ in every
// region: the ROM guard leaves each region that has native code to the interpreter,
// each with its warning line, so no entry is left in use. The window has native code
// only where the translated set had code in bank 0.
std::string start_line(const std::string& err, const std::string& warning = "")
{
    const std::string interpreted = warning + "[kelvane] gossduel: 0 recompiled entry points, interpreter only\n";
    if (program() == KELVANE_STUBBED_PATH)
        return interpreted;
    auto guard = [](const std::string& file) {
        return "warning: " + file + " differs from the ROM this program was translated from; "
               "its code runs in the interpreter\n";
    };
    std::string window = err.find(guard("913-p2.sp2")) != std::string::npos ? guard("913-p2.sp2") : "";
    return guard("913-p1.p1") + window + guard("sp-s2.sp1") + interpreted;
}
const std::string missing_line = "error: missing ROM files; see docs/running.md for the expected set\n";

// The line before the start line of a run with --dump-misses PATH on the synthetic set,
// which runs in the interpreter alone: the list is left untouched.
std::string nothing_recorded(const std::string& path)
{
    const std::string why = program() == KELVANE_STUBBED_PATH
                                ? "this program holds no native code"
                                : "this program was translated from other ROMs; build it for this set first "
                                  "(docs/running.md, \"Native code for your own ROM set\")";
    return "warning: --dump-misses records nothing in an interpreter-only run: " + why + "; " + path +
           " is left untouched\n";
}

// --help prints the usage text to stdout, so that it can be paged; every usage error
// prints its line and the usage text to stderr.
TEST(Program, UsageAndExitCodes)
{
    const std::string record_names = "a video file name ending in .mp4, .mkv, .mov or another container "
                                     "that docs/running.md lists";
    const struct { const char* args; int status; std::string line; } cases[] = {
        {"--help", 0, ""}, {"-h", 0, ""}, {"--help stray", 0, ""},
        {"stray --help", 2, "error: unexpected argument 'stray'\n"},
        {"--frames", 2, "error: --frames is missing its value\n"},
        {"--frames=3", 2, "error: unknown option '--frames=3'; write --frames 3\n"},
        {"--headless --rom-path=/my/roms", 2, "error: unknown option '--rom-path=/my/roms'; write --rom-path /my/roms\n"},
        {"--frames 10abc", 2, "error: --frames takes a whole number, not '10abc'\n"},
        {"--scale 0", 2, "error: --scale takes a whole number from 1 to 16, not '0'\n"},
        {"--wav --headless", 2, "error: --wav is missing its value (the next word is the option '--headless')\n"},
        {"--rom-path ''", 2, "error: --rom-path takes a path, not ''\n"},
        {"--screenshot 5", 2, "error: --screenshot takes N:FILE, a frame number from 0 and a path, not '5'\n"},
        // A recording goes to a container that ffmpeg writes video to, told by the name.
        {"--record out.wav", 2, "error: --record takes " + record_names + ", not 'out.wav'\n"},
        {"--record movie", 2, "error: --record takes " + record_names + ", not 'movie'\n"},
        {"--record .mp4", 2, "error: --record takes " + record_names + ", not '.mp4'\n"},
        {"--record dir.mp4/x.png", 2, "error: --record takes " + record_names + ", not 'dir.mp4/x.png'\n"},
        // Two outputs on one file: the later would replace the earlier's.
        {"--record same.mp4 --wav same.mp4", 2,
         "error: --record 'same.mp4' and --wav 'same.mp4' are the same file\n"},
        {"--wav x.wav --screenshot 5:./x.wav", 2,
         "error: --wav 'x.wav' and --screenshot './x.wav' are the same file\n"},
        {"--screenshot 1:/tmp/../tmp/m.txt --dump-misses /tmp/m.txt", 2,
         "error: --dump-misses '/tmp/m.txt' and --screenshot '/tmp/../tmp/m.txt' are the same file\n"},
        // An output on a file the run reads would destroy it: a ROM file, the script.
        {"--input /tmp/play.txt --wav /tmp/play.txt", 2,
         "error: --wav '/tmp/play.txt' and --input '/tmp/play.txt' are the same file\n"},
        {"--input /tmp/m.txt --dump-misses /tmp/./m.txt", 2,
         "error: --dump-misses '/tmp/./m.txt' and --input '/tmp/m.txt' are the same file\n"},
        {"--rom-path /tmp --screenshot 3:/tmp/913-v2.v2", 2,
         "error: --screenshot '/tmp/913-v2.v2' and the ROM file '/tmp/913-v2.v2' are the same file\n"},
        {"--bios-path /tmp/ --wav /tmp/sfix.sfix", 2,
         "error: --wav '/tmp/sfix.sfix' and the system ROM file '/tmp//sfix.sfix' are the same file\n"},
        {"--bios /tmp/system.mp4 --record /tmp/../tmp/system.mp4", 2,
         "error: --record '/tmp/../tmp/system.mp4' and the system ROM file '/tmp/system.mp4' are the same file\n"},
        // An option of one value given twice: the first would be dropped without a word.
        {"--wav a.wav --wav b.wav", 2, "error: --wav is given twice ('a.wav' and 'b.wav'); it takes one value\n"},
        {"--dump-misses m.txt --record a.mp4 --dump-misses m.txt", 2,
         "error: --dump-misses is given twice ('m.txt' and 'm.txt'); it takes one value\n"},
        {"--rom-path a --rom-path b", 2, "error: --rom-path is given twice ('a' and 'b'); it takes one value\n"},
    };
    for (const auto& c : cases) {
        result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.err, c.status == 0 ? "" : c.line + usage()) << c.args;
        EXPECT_EQ(r.out, c.status == 0 ? usage() : "") << c.args;
    }
}

// Standard streams as a shell can leave them: a help that stdout did not take is an
// error, and a closed stderr takes no file's place (the start line would go into it).
TEST(Program, ClosedOrFullStandardStreams)
{
    const std::string cannot = "error: cannot write the usage text to stdout: ";
    const struct { const char* args; const char* redirect; int status; std::string err; } cases[] = {
        {"--help", ">/dev/full", 1, cannot + "No space left on device\n"},
        {"-h", ">&-", 1, cannot + "Bad file descriptor\n"},
        {"--help", "<&- 2>&-", 0, ""},
    };
    for (const auto& c : cases) {
        result r = run_command("(" + shell_quoted(program()) + " " + c.args + " " + c.redirect + ")");
        EXPECT_EQ(r.status, c.status) << c.args << " " << c.redirect;
        EXPECT_EQ(r.err, c.err) << c.args << " " << c.redirect;
        EXPECT_EQ(r.out, std::string(c.redirect).find("2>&-") != std::string::npos ? usage() : "") << c.args;
    }
}

TEST(Program, SixtyFifthScreenshotRequestIsAUsageError)
{
    std::string args;
    for (int i = 0; i < 64; i++)
        args += " --screenshot " + std::to_string(i) + ":/nonexistent/s.png";
    result r = run(args + " --rom-path /nonexistent/roms --frames 0");
    EXPECT_EQ(r.status, 1);  // 64 requests are accepted; the ROM set is then missing
    r = run(args + " --screenshot 64:x.png");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "error: --screenshot takes at most 64 requests, not '64:x.png'\n" + usage());
}

TEST(Program, EmptyDirectoryListsEveryMissingFile)
{
    std::string d = make_romset(romset_variant::empty_dir);
    result r = run("--headless --frames 0 --rom-path " + d);
    EXPECT_EQ(r.status, 1);
    std::string expected;
    for (const char* name : {"913-p1.p1", "913-p2.sp2", "sp-s2.sp1", "sfix.sfix", "sm1.sm1", "000-lo.lo",
                             "913-c1.c1", "913-c2.c2", "913-c3.c3", "913-c4.c4", "913-c5.c5", "913-c6.c6",
                             "913-s1.s1", "913-m1.m1", "913-v1.v1", "913-v2.v2"})
        expected += "error: cannot open " + d + "/" + name + ": No such file or directory\n";
    EXPECT_EQ(r.err, expected + missing_line);
    remove_romset(d);
}

TEST(Program, BrokenSetsFailWithTheirLines)
{
    const struct { romset_variant variant; std::string lines; } cases[] = {
        {romset_variant::missing_sprite_c3,
         "error: cannot open DIR/913-c3.c3: No such file or directory\n" + missing_line},
        {romset_variant::program_p2_too_small,
         "error: 913-p2.sp2 is smaller than the layout expects (2097150 bytes; it needs 2097152)\n" +
             missing_line},
        {romset_variant::sprite_c3_cut,
         "error: 913-c3.c3 holds 4000000 bytes but 913-c4.c4 holds 4194304; the two files of a sprite "
         "pair must be the same size\n" + missing_line},
        {romset_variant::system_rom_131071,
         "error: sp-s2.sp1 is not a 128 KB system ROM (131071 bytes; it needs 131072)\n" + missing_line},
        {romset_variant::missing_v2, "error: cannot open DIR/913-v2.v2: No such file or directory\n" + missing_line},
    };
    for (const auto& c : cases) {
        std::string d = make_romset(c.variant);
        result r = run("--headless --frames 0 --rom-path " + d);
        std::string expected = c.lines;
        for (size_t at; (at = expected.find("DIR")) != std::string::npos;)
            expected.replace(at, 3, d);
        EXPECT_EQ(r.status, 1) << expected;
        EXPECT_EQ(r.err, expected);
        remove_romset(d);
    }
}

TEST(Program, ShortSystemFixIsPaddedAndRuns)
{
    std::string d = make_romset(romset_variant::short_system_fix);
    result r = run("--headless --frames 2 --rom-path " + d);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.rfind("warning: sfix.sfix holds 65536 bytes, less than the 131072 the machine "
                          "reads; the rest reads as zeros\n" + start_line(r.err), 0),
              0u)
        << r.err;
    remove_romset(d);
}

class ProgramOnASet : public testing::Test {
protected:
    static std::string dir;
    static void SetUpTestSuite() { dir = make_romset(romset_variant::complete); }
    static void TearDownTestSuite() { remove_romset(dir); }
    result run_set(const std::string& args) { return run("--headless --rom-path " + dir + " " + args); }
};
std::string ProgramOnASet::dir;

TEST_F(ProgramOnASet, ZeroFramesPrintsTheStartLineAndExitsZero)
{
    result r = run_set("--frames 0");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.rfind(start_line(r.err), 0), 0u) << r.err;  // statistics may follow
}

// A run in the interpreter alone notes no uncovered entry: --dump-misses says so before
// the run and after it, and neither writes the list nor makes one.
TEST_F(ProgramOnASet, DumpMissesInAnInterpreterOnlyRunLeavesTheListAlone)
{
    const std::string misses = dir + "/misses.txt";
    const std::string at_end = "warning: " + misses + " is left untouched: an interpreter-only run records "
                               "no entry points\n";
    const struct { std::string args, warning; } cases[] = {
        {"", nothing_recorded(misses)},
        {" --interp", "warning: --dump-misses records nothing in an interpreter-only run (--interp); " + misses +
                          " is left untouched\n"},
    };
    for (const auto& c : cases) {
        result r = run_set("--frames 0 --dump-misses " + misses + c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err.rfind(start_line(r.err, c.warning), 0), 0u) << r.err;
        EXPECT_NE(r.err.find(at_end), std::string::npos) << r.err;
        EXPECT_EQ(access(misses.c_str(), F_OK), -1) << c.args;
    }
}

TEST_F(ProgramOnASet, SeparateSystemDirectory)
{
    std::string bios = make_romset(romset_variant::complete);
    result r = run("--headless --frames 0 --rom-path " + dir + " --bios-path " + bios +
                   "/ --bios sp-s2.sp1");
    EXPECT_EQ(r.status, 0) << r.err;
    r = run("--headless --frames 0 --rom-path " + dir + " --bios-path /nonexistent");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: cannot open system ROM directory /nonexistent: No such file or directory\n");
    r = run("--headless --frames 0 --rom-path /nonexistent");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: cannot open ROM directory /nonexistent: No such file or directory\n");
    remove_romset(bios);
}

TEST_F(ProgramOnASet, ScreenshotsAreWrittenAndReported)
{
    std::string a = dir + "/shot-a.png";
    // A screenshot whose folder is missing is refused before the run, not after it.
    result r = run_set("--frames 2 --screenshot 1:" + a + " --screenshot 1:/nonexistent/b.png");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: cannot write /nonexistent/b.png: No such file or directory\n");
    EXPECT_EQ(access(a.c_str(), F_OK), -1);
    r = run_set("--frames 2 --screenshot 1:" + a + " --screenshot 5:" + a);
    EXPECT_EQ(r.status, 1);  // the run went on, and its status tells that a file is missing
    EXPECT_NE(r.err.find(start_line(r.err) + "[kelvane] frame 1 -> " + a + "\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("error: cannot write " + a + ": the run ended before frame 5\n"), std::string::npos);
    EXPECT_EQ(access(a.c_str(), F_OK), 0);
    unlink(a.c_str());
}

TEST_F(ProgramOnASet, ScriptedInputErrorsNameFileAndLine)
{
    std::string script = dir + "/bad-script.txt";
    std::string pluses;
    for (int i = 0; i < 100; i++)
        pluses += "a+";
    const std::string range = ": frame number out of range (the largest is 9223372036854775807)\n";
    const struct { std::string text; int status; std::string line; } cases[] = {
        {"# warm up\n10 start\n\n20-30 a+jump\n", 1, ":4: unknown button 'jump'\n"},
        // Lines are read whole: the tail of a long comment is no event of its own, and a
        // long word is read to its end.
        {"# " + std::string(253, 'x') + "40 jump\n", 0, ""},
        {"5 " + pluses + "jump\n", 1, ":1: unknown button 'jump'\n"},
        // A frame number is never cut to fit.
        {"99999999999999999999 coin\n", 1, ":1" + range},
        {"0 coin\n5-9223372036854775808 a\n", 1, ":2" + range},
        {"-9223372036854775809 a\n", 1, ":1" + range},
        {"-9223372036854775808-9223372036854775807 a\n", 0, ""},
        // An editor's byte-order mark is no part of the first line.
        {"\xEF\xBB\xBF" "5 jump\n", 1, ":1: unknown button 'jump'\n"},
        // A name of a megabyte is shown by its first 40 characters.
        {"5 " + std::string(1 << 20, 'x') + "\n", 1, ":1: unknown button '" + std::string(40, 'x') + "...'\n"},
    };
    for (const auto& c : cases) {
        write_file(script, c.text);
        result r = run_set("--frames 1 --input " + script);
        EXPECT_EQ(r.status, c.status) << c.text;
        if (c.status != 0) {
            EXPECT_EQ(r.err, script + c.line) << c.text;
        }
    }
    result r = run_set("--frames 1 --input " + dir + "/no-script.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: cannot open " + dir + "/no-script.txt: No such file or directory\n");
    write_file(script, "0 coin\n5-7 start+a\n");
    r = run_set("--frames 2 --input " + script);
    EXPECT_EQ(r.status, 0) << r.err;
    unlink(script.c_str());
}

// ---- inputs checked before the run ----

// Without --rom-path the set is looked for in ./roms; where there is none, the line
// after the error says how to name one, and names the sets of the program's build:
// the one it was translated from, and the demo set where the build made it (in the
// default build both are the demo set). The build knows them, wherever the program
// is started from and wherever it lies; they are shown from the working folder when
// they lie below it.
TEST(Program, MissingDefaultRomFolderSaysHowToNameOne)
{
    const std::string translated = KELVANE_TRANSLATED_SET, demo = KELVANE_DEMO_SET;
    const std::string build = demo.substr(0, demo.rfind('/'));
    const std::string above = build.substr(0, build.rfind('/'));
    std::string away = make_romset(romset_variant::empty_dir);
    // A copy of the program beside a folder that looks like a demo set: the build's sets
    // are still the ones named.
    const std::string copy = away + "/copy";
    ASSERT_EQ(system(("mkdir -p " + copy + "/bin " + copy + "/roms && cp " + shell_quoted(program()) + " " + copy +
                      "/bin/kelvane && touch " + copy + "/roms/913-p1.p1").c_str()), 0);
    auto held = [](const std::string& dir) { return access((dir + "/913-p1.p1").c_str(), F_OK) == 0; };
    auto shown = [](const std::string& dir, const std::string& cwd) {
        char* real = realpath(dir.c_str(), nullptr);
        std::string path = real ? real : dir;
        std::free(real);
        return path.rfind(cwd + "/", 0) == 0 ? path.substr(cwd.size() + 1) : path;
    };
    auto hint = [&](const std::string& cwd) {
        std::string line = "[kelvane] name the ROM set's folder with --rom-path DIR";
        const bool own_set = held(translated) && translated != demo;
        if (own_set)
            line += "; this program was translated from the set in " + shown(translated, cwd);
        if (held(demo))
            line += (own_set ? ", and" : ";") + std::string(" the demo set this build made is ") + shown(demo, cwd);
        return line + "\n";
    };
    ASSERT_TRUE(held(translated)) << "the program was translated from " << translated;
    const std::string error = "error: cannot open ROM directory roms: No such file or directory\n";
    const struct { std::string cwd, exe, args; } cases[] = {
        {above, program(), ""},
        {away, program(), ""},
        {away, program(), " --rom-path roms"},
        {away, program(), " --bios-path " + away},
        {away, copy + "/bin/kelvane", ""},
    };
    for (const auto& c : cases) {
        result r = run_command("cd " + shell_quoted(c.cwd) + " && " + shell_quoted(c.exe) + " --headless --frames 0" + c.args);
        EXPECT_EQ(r.status, 1) << c.cwd;
        EXPECT_EQ(r.err, error + hint(c.cwd)) << c.cwd << c.args;
    }
    EXPECT_EQ(hint(above).find(above), std::string::npos) << "shown from the working folder";
    remove_romset(away);
}

// A folder that is almost the set gets one line after the usual ones: names in
// capitals, the set one folder down, or the file the set came in.
TEST(Program, AlmostRightRomFoldersGetAHint)
{
    std::string upper = make_romset(romset_variant::complete), nested = make_romset(romset_variant::empty_dir);
    for (const char* name : {"913-p1.p1", "913-p2.sp2", "913-c1.c1"}) {
        std::string capitals = name;
        for (char& ch : capitals)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        ASSERT_EQ(rename((upper + "/" + name).c_str(), (upper + "/" + capitals).c_str()), 0);
    }
    std::string set = make_romset(romset_variant::complete);
    ASSERT_EQ(rename(set.c_str(), (nested + "/gossduel").c_str()), 0);
    write_file(nested + "/gossduel.zip", "PK");
    const struct { std::string rom_path, before, hint; } cases[] = {
        {upper, missing_line, "[kelvane] ROM file names are lower case: found 913-P1.P1\n"},
        {nested, missing_line, "[kelvane] did you mean " + nested + "/gossduel?\n"},
        {nested + "/gossduel.zip",
         "error: cannot open ROM directory " + nested + "/gossduel.zip: Not a directory\n",
         "[kelvane] a ROM set is a folder of unpacked files\n"},
    };
    for (const auto& c : cases) {
        result r = run("--headless --frames 0 --rom-path " + c.rom_path);
        EXPECT_EQ(r.status, 1) << c.rom_path;
        const std::string ends = c.before + c.hint;
        EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), ends.size())), ends) << r.err;
        EXPECT_EQ(r.err.find("[kelvane]"), r.err.size() - c.hint.size()) << "one hint, the last line";
    }
    // Following the hint runs the set.
    result r = run("--headless --frames 1 --rom-path " + nested + "/gossduel");
    EXPECT_EQ(r.status, 0) << r.err;
    remove_romset(upper);
    remove_romset(nested);
}

// Each file the machine uses whole is checked against the most it can reach before
// anything is read or allocated: a larger one is refused with its size and the limit.
// Sparse files of 1 TB cost nothing unless they are read.
TEST(Program, RomFilesLargerThanTheMachineCanUseAreRefusedUnread)
{
    const uint64_t TB = uint64_t(1) << 40;
    const std::string more = " bytes, more than the ";
    const struct { const char* file; uint64_t size; std::string lines; } cases[] = {
        {"913-s1.s1", TB, "DIR/913-s1.s1 holds 1099511627776" + more + "131072 the machine can use\n" + missing_line},
        {"913-s1.s1", 0x20001, "DIR/913-s1.s1 holds 131073" + more + "131072 the machine can use\n" + missing_line},
        {"913-m1.m1", TB, "DIR/913-m1.m1 holds 1099511627776" + more + "262144 the machine can use\n" + missing_line},
        {"913-m1.m1", 0x40001, "DIR/913-m1.m1 holds 262145" + more + "262144 the machine can use\n" + missing_line},
        {"913-v1.v1", TB, "DIR/913-v1.v1 holds 1099511627776" + more + "16777216 the machine can use\n" + missing_line},
        // The V ROMs share the 16 MB sample space: 913-v1.v1 holds 4 MB of it.
        {"913-v2.v2", 0xC00001, "DIR/913-v2.v2 holds 12582913" + more + "12582912 the machine can use\n" + missing_line},
    };
    for (const auto& c : cases) {
        std::string d = make_romset(romset_variant::complete);
        ASSERT_EQ(truncate((d + "/" + c.file).c_str(), off_t(c.size)), 0);
        result r = run("--headless --frames 0 --rom-path " + d);
        std::string expected = "error: " + c.lines;
        for (size_t at; (at = expected.find("DIR")) != std::string::npos;)
            expected.replace(at, 3, d);
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_EQ(r.err, expected);
        remove_romset(d);
    }
    // At the limits the set runs.
    std::string d = make_romset(romset_variant::complete);
    ASSERT_EQ(truncate((d + "/913-m1.m1").c_str(), 0x40000), 0);
    ASSERT_EQ(truncate((d + "/913-v2.v2").c_str(), 0xC00000), 0);
    result r = run("--headless --frames 1 --rom-path " + d);
    EXPECT_EQ(r.status, 0) << r.err;
    remove_romset(d);
}

// The command that runs the program as the user nobody, ready for its arguments. Nobody
// may not reach the build at all (a clone in a folder only root can enter), so it runs
// a copy in the folder dir, which it can enter.
std::string as_nobody(const std::string& dir)
{
    const std::string copy = dir + "/kelvane";
    if (chmod(dir.c_str(), 0755) != 0 || !std::filesystem::copy_file(program(), copy) ||
        chmod(copy.c_str(), 0755) != 0)
        std::abort();
    return "setpriv --reuid=65534 --regid=65534 --clear-groups " + shell_quoted(copy) + " ";
}

// A ROM folder the program may not enter is one line, not a line for every file in it.
// Root enters any folder, so as root the program runs as the user nobody.
TEST(Program, RomFolderThatCannotBeEnteredIsOneLine)
{
    std::string d = make_romset(romset_variant::complete);
    ASSERT_EQ(chmod(d.c_str(), 0600), 0);  // no search permission
    std::string copies, command = shell_quoted(program()) + " ";
    if (geteuid() == 0) {
        copies = make_romset(romset_variant::empty_dir);
        command = as_nobody(copies);
    }
    result r = run_command(command + "--headless --frames 0 --rom-path " + d);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: cannot open ROM directory " + d + ": Permission denied\n");
    r = run_command(command + "--headless --frames 0 --rom-path /nonexistent --bios-path " + d);
    EXPECT_EQ(r.err, "error: cannot open ROM directory /nonexistent: No such file or directory\n"
                     "error: cannot open system ROM directory " + d + ": Permission denied\n");
    ASSERT_EQ(chmod(d.c_str(), 0700), 0);
    remove_romset(d);
    if (!copies.empty())
        remove_romset(copies);
}

// --bios takes a name in the system ROM folder, or an absolute path as it is.
TEST(Program, BiosGivenAsAnAbsolutePathIsTakenAsItIs)
{
    std::string d = make_romset(romset_variant::complete);
    std::string elsewhere = make_romset(romset_variant::empty_dir);
    ASSERT_EQ(rename((d + "/sp-s2.sp1").c_str(), (elsewhere + "/system.rom").c_str()), 0);
    result r = run("--headless --frames 1 --rom-path " + d + " --bios " + elsewhere + "/system.rom");
    EXPECT_EQ(r.status, 0) << r.err;
    r = run("--headless --frames 0 --rom-path " + d + " --bios system.rom");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: cannot open " + d + "/system.rom: No such file or directory\n" + missing_line);
    remove_romset(elsewhere);
    remove_romset(d);
}

// --dump-misses merges into an uncovered-entry list; a file that is anything else is
// refused before the run, with its first bad line, and left as it was.
TEST_F(ProgramOnASet, DumpMissesRefusesAFileThatIsNoList)
{
    std::string path = dir + "/notes.md";
    const struct { std::string text, line; } cases[] = {
        {"# kelvane\n\nkelvane runs one Neo Geo MVS arcade game natively.\n", "1 is '# kelvane'"},
        {"000346\nadd\ncafe\n", "2 is 'add'"},
        {"000346\n100000346\n", "2 is '100000346'"},
        {std::string(63, '0') + "000346\n", "1 is '" + std::string(40, '0') + "...'"},
        {std::string("\x89PNG\r\n\x1A\n", 8), "1 is '\\x89PNG\\x0D'"},
    };
    for (const auto& c : cases) {
        write_file(path, c.text);
        result r = run_set("--frames 1 --dump-misses " + path);
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_EQ(r.err, "error: " + path + " is not an uncovered-entry list: line " + c.line +
                             ", not a six-digit hexadecimal address\n");
        EXPECT_EQ(read_text(path), c.text);
    }
    // A list is taken. This set runs in the interpreter alone, which notes no entry, so
    // the list stays as it was, blank line and all.
    write_file(path, "000346\n\n");
    result r = run_set("--frames 1 --dump-misses " + path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.rfind(start_line(r.err, nothing_recorded(path)), 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("new entry points"), std::string::npos) << r.err;
    EXPECT_EQ(read_text(path), "000346\n\n");
    unlink(path.c_str());
}

// A requested screenshot of a frame the run never reached is an output not written,
// like any other: an error line naming the path and the frame, and exit status 1.
TEST_F(ProgramOnASet, ScreenshotsNeverTakenAreErrors)
{
    const std::string shot = dir + "/never.png", taken = dir + "/taken.png";
    const struct { std::string args; std::string lines; } cases[] = {
        {"--frames 10 --screenshot 10:" + shot, "error: cannot write " + shot + ": the run ended before frame 10\n"},
        {"--frames 0 --screenshot 0:" + shot, "error: cannot write " + shot + ": the run ended before frame 0\n"},
        {"--frames 3 --screenshot 7:" + shot + " --screenshot 2:" + taken + " --screenshot 3:" + shot,
         "[kelvane] frame 2 -> " + taken + "\nerror: cannot write " + shot +
             ": the run ended before frame 7\nerror: cannot write " + shot + ": the run ended before frame 3\n"},
    };
    for (const auto& c : cases) {
        result r = run_set(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.err.find(start_line(r.err) + c.lines), std::string::npos) << r.err;
        EXPECT_EQ(access(shot.c_str(), F_OK), -1) << c.args;
    }
    unlink(taken.c_str());
}

// Paths in messages are shown as option values are, control characters as \xNN, so a
// file name cannot send escape sequences to the terminal.
TEST_F(ProgramOnASet, PathsInMessagesAreEscaped)
{
    const std::string raw = "\x1b]0;x\x07\x1b[2J", shown = "\\x1B]0;x\\x07\\x1B[2J";
    const std::string folder = dir + "/out" + raw + ".wav", script = dir + "/in" + raw;
    mkdir(folder.c_str(), 0755);
    write_file(script, "1 jump\n");
    const std::string set = "--rom-path " + dir + " ";
    const struct { std::string args; int status; std::string lines; } cases[] = {
        {"--rom-path " + shell_quoted("roms" + raw), 1,
         "error: cannot open ROM directory roms" + shown + ": No such file or directory\n"},
        {set + "--input " + shell_quoted(dir + "/none" + raw), 1, "error: cannot open " + dir + "/none" + shown + ": No such file or directory\n"},
        {set + "--input " + shell_quoted(script), 1, dir + "/in" + shown + ":1: unknown button 'jump'\n"},
        {set + "--bios " + shell_quoted("sp" + raw), 1, "error: cannot open " + dir + "/sp" + shown + ": No such file or directory\n" + missing_line},
        {set + "--wav " + shell_quoted(folder), 1, "error: cannot write " + dir + "/out" + shown + ".wav: not a regular file\n"},
    };
    for (const auto& c : cases) {
        result r = run("--headless --frames 0 " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.err, c.lines) << c.args;
    }
    const std::string shot = dir + "/shot" + raw + ".png";
    result r = run_set("--frames 1 --screenshot 0:" + shell_quoted(shot) + " --screenshot 3:" + shell_quoted(shot));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("[kelvane] frame 0 -> " + dir + "/shot" + shown + ".png\nerror: cannot write " +
                         dir + "/shot" + shown + ".png: the run ended before frame 3\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    unlink(shot.c_str());
    unlink(script.c_str());
    rmdir(folder.c_str());
}

// Nothing is checked when everything runs in the interpreter: the run says so.
// A ROM file reached through a hard link or a symbolic link is still the ROM file.
TEST_F(ProgramOnASet, OutputsOnRomFilesAreRefusedAndTheFilesKept)
{
    const std::string hard = dir + "/hard.wav", soft = dir + "/soft.png", rom = dir + "/913-m1.m1";
    const std::string before = read_text(rom);
    ASSERT_EQ(link(rom.c_str(), hard.c_str()), 0);
    ASSERT_EQ(symlink("sp-s2.sp1", soft.c_str()), 0);
    const struct { std::string args, line; } cases[] = {
        {"--wav " + hard, "error: --wav '" + hard + "' and the ROM file '" + rom + "' are the same file\n"},
        {"--screenshot 0:" + soft,
         "error: --screenshot '" + soft + "' and the system ROM file '" + dir + "/sp-s2.sp1' are the same file\n"},
    };
    for (const auto& c : cases) {
        result r = run_set("--frames 1 " + c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err, c.line + usage()) << c.args;
    }
    EXPECT_EQ(read_text(rom), before);
    unlink(hard.c_str());
    unlink(soft.c_str());
}

TEST_F(ProgramOnASet, VerifyWithInterpWarns)
{
    result r = run_set("--frames 1 --interp --verify");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.rfind("warning: --verify checks nothing with --interp: no native block runs\n" +
                              start_line(r.err), 0),
              0u)
        << r.err;
}

}  // namespace
