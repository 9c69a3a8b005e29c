// kelvane_translate's command line and inputs, run as a subprocess.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "driver/tests/romset.h"

namespace {

using result = command_result;

// Runs the tool with the arguments. An input that made it wait or read without end
// would fail the test after 60 s.
result run(const std::string& args)
{
    return run_command("timeout 60 " + shell_quoted(KELVANE_TRANSLATE_PATH) + " " + args);
}

class TranslateTool : public testing::Test {
protected:
    std::string dir, out;
    void SetUp() override
    {
        dir = make_romset(romset_variant::empty_dir);
        out = dir + "/out";
        mkdir(out.c_str(), 0755);
    }
    void TearDown() override { remove_romset(dir); }
    std::string usage() { return run("--help").out; }
};

TEST_F(TranslateTool, HelpPrintsTheUsageToStdout)
{
    for (const char* args : {"--help", "-h", "--out o --help"}) {
        result r = run(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(r.err, "") << args;
        EXPECT_EQ(r.out.rfind("usage: kelvane_translate --rom-path DIR --out DIR", 0), 0u) << r.out;
    }
}

// What is wrong comes first, on a line of its own; then the usage text; status 2.
TEST_F(TranslateTool, CommandLineErrorsAreNamedBeforeTheUsage)
{
    const std::string address = "error: --load takes an address (0x and hexadecimal digits, or decimal digits), not ";
    const struct { std::string args, line; } cases[] = {
        {"", "error: give --rom-path DIR or --flat FILE"},
        {"--bogus", "error: unknown option '--bogus'"},
        {"stray --out o", "error: unexpected argument 'stray'"},
        {"--flat f --load 4096 --out", "error: --out is missing its value"},
        {"--flat --out o", "error: --flat is missing its value"},
        {"--out ''", "error: --out takes a value, not ''"},
        {"--rom-path r --flat f --load 4096 --out o", "error: --rom-path and --flat are two modes; give one of them"},
        {"--rom-path r", "error: --out DIR is missing"},
        {"--flat f --out o", "error: --flat needs --load ADDRESS"},
        {"--rom-path r --load 4096 --out o", "error: --load goes with --flat"},
        {"--flat f --bios x --load 4096 --out o", "error: --bios-path and --bios go with --rom-path"},
        {"--flat f --load ' 0x1000' --out o", address + "' 0x1000'"},
        {"--flat f --load 0x1000garbage --out o", address + "'0x1000garbage'"},
        {"--flat f --load 0x --out o", address + "'0x'"},
        {"--flat f --load -4096 --out o", address + "'-4096'"},
        {"--flat f --load 0x100000000 --out o", address + "'0x100000000'"},
    };
    const std::string text = usage();
    ASSERT_NE(text, "");
    for (const auto& c : cases) {
        result r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err, c.line + "\n" + text) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
    }
}

// The flat program is read under the program's rules for its inputs: a regular file,
// not empty, no larger than the room from its address to the end of the first 1 MB,
// checked before it is read.
TEST_F(TranslateTool, FlatInputMustBeARegularFileThatFits)
{
    const std::string fifo = dir + "/fifo", empty = dir + "/empty", huge = dir + "/huge";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);  // must not wait for a writer
    write_file(empty, "");
    write_file(huge, "");
    ASSERT_EQ(truncate(huge.c_str(), off_t(1) << 40), 0);
    const struct { std::string file, line; } cases[] = {
        {fifo, "cannot read " + fifo + ": not a regular file"},
        {dir, "cannot read " + dir + ": not a regular file"},
        {"/dev/zero", "cannot read /dev/zero: not a regular file"},
        {dir + "/none", "cannot read " + dir + "/none: No such file or directory"},
        {empty, empty + " is empty"},
        {huge, huge + " holds 1099511627776 bytes, more than the 1044480 from --load to the end of the first 1 MB"},
    };
    for (const auto& c : cases) {
        result r = run("--flat " + shell_quoted(c.file) + " --load 0x1000 --out " + out);
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_EQ(r.err, "error: " + c.line + "\n");
        EXPECT_EQ(r.out, "");
    }
    write_file(dir + "/odd", std::string("\x4E\x75", 2));
    result r = run("--flat " + dir + "/odd --load 0x1001 --out " + out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: a flat program goes at an even address from 0x80 up, within the first 1 MB\n");
}

// The system ROM as the program reads it: its first 128 KB, from a regular file of at
// least that size; a longer file is taken without reading the rest.
TEST_F(TranslateTool, SystemRomIsReadAsTheProgramReadsIt)
{
    std::string set = make_romset(romset_variant::complete);
    std::string bios = set + "/sp-s2.sp1";
    ASSERT_EQ(truncate(bios.c_str(), 0), 0);
    result r = run("--rom-path " + set + " --out " + out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: sp-s2.sp1 is not a 128 KB system ROM (0 bytes; it needs 131072)\n");
    unlink(bios.c_str());
    mkdir(bios.c_str(), 0755);
    r = run("--rom-path " + set + " --out " + out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: " + bios + " is not a regular file\n");
    rmdir(bios.c_str());
    write_file(bios, std::string(0x20000, '\0'));
    ASSERT_EQ(truncate(bios.c_str(), off_t(1) << 40), 0);  // 1 TB, read no further than 128 KB
    r = run("--rom-path " + set + " --out " + out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("[translate] ", 0), 0u) << r.out;
    remove_romset(set);
}

// The entry list is read as the program reads it. Listed addresses that become no entry
// (odd, outside the code regions, or a STOP that the interpreter keeps) are counted in
// the summary.
TEST_F(TranslateTool, EntryListIsReadStrictlyAndWhatIsNotTranslatedIsCounted)
{
    // $1000: NOP, RTS, STOP #$2700, RTS
    write_file(dir + "/flat.bin", std::string("\x4E\x71\x4E\x75\x4E\x72\x27\x00\x4E\x75", 10));
    write_file(dir + "/entries.txt", "001000\n001002\n001004\n001001\n300000\n001000\n");
    result r = run("--flat " + dir + "/flat.bin --load 0x1000 --entries " + dir + "/entries.txt --out " + out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(", 6 listed addresses (3 not translated), roots: "), std::string::npos) << r.out;

    write_file(dir + "/notes.md", "# kelvane\n");
    r = run("--flat " + dir + "/flat.bin --load 0x1000 --entries " + dir + "/notes.md --out " + dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: " + dir + "/notes.md is not an uncovered-entry list: line 1 is '# kelvane', "
                     "not a six-digit hexadecimal address\n");
    struct stat st;
    EXPECT_NE(stat((dir + "/entry_table.cpp").c_str(), &st), 0);  // nothing written
}

}  // namespace
