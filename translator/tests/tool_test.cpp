// kelvane_translate's command line and inputs, run as a subprocess.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/tests/romset.h"

namespace {

using result = command_result;

// Runs the tool with the arguments, after the shell commands in limits and with the
// test shim (files/tests/preload_shim.cpp) preloaded in the mode shim, if one is given.
// An input that made it wait or read without end would fail the test after 60 s. A
// run that a signal ended has the status the shell gives it, 128 and the signal.
result run(const std::string& args, const std::string& limits = "", const std::string& shim = "")
{
    // A sanitizer build lets the shim load ahead of its runtime.
    const std::string preload = shim.empty() ? "" : "env KELVANE_SHIM=" + shim + " LD_PRELOAD=" +
        shell_quoted(PRELOAD_SHIM_PATH) + " ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" ";
    return run_command(limits + "timeout 60 " + preload + shell_quoted(KELVANE_TRANSLATE_PATH) + " " + args);
}

// A flat program's translation, in the order the files are written.
std::vector<std::string> flat_translation_files()
{
    std::vector<std::string> names;
    for (int unit = 1; unit <= 16; unit++)
        names.push_back((unit < 10 ? "unit_0" : "unit_") + std::to_string(unit) + ".cpp");
    names.push_back("entry_table.cpp");
    return names;
}

std::set<std::string> folder_entries(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
        closedir(d);
    }
    return names;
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

// The tool sets itself up as the program does: a usage written into a pipe whose reader
// is gone is a failed write (SIGPIPE is ignored), not an end by the signal.
TEST_F(TranslateTool, HelpIntoAPipeNoOneReadsIsAFailedWrite)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    const std::string err = dir + "/err";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(ends[1], 1);
        dup2(fd, 2);
        execl(KELVANE_TRANSLATE_PATH, KELVANE_TRANSLATE_PATH, "--help", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(read_text(err), "error: cannot write the usage text to stdout: Broken pipe\n");
}

// What is wrong comes first, on a line of its own; then the usage text; status 2.
TEST_F(TranslateTool, CommandLineErrorsAreNamedBeforeTheUsage)
{
    const std::string address = "error: --load takes an address (0x and hexadecimal digits, or decimal digits), not ";
    const struct { std::string args, line; } cases[] = {
        {"", "error: give --rom-path DIR or --flat FILE"},
        {"--bogus", "error: unknown option '--bogus'"},
        {"--rom-path=r --out o", "error: unknown option '--rom-path=r'; write --rom-path r"},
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

// A sampling profiler's SIGPROF (a -pg build, or one preloaded as here) is left to it:
// the translation goes on under its ticks.
TEST_F(TranslateTool, AProfilersSignalIsLeftToIt)
{
    std::string set = make_romset(romset_variant::complete);
    result r = run("--rom-path " + set + " --out " + out, "", "profiler");
    remove_romset(set);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("[translate] ", 0), 0u) << r.out;
    int ticks = 0;
    EXPECT_EQ(std::sscanf(r.err.c_str(), "[profiler] %d ticks\n", &ticks), 1) << r.err;
    EXPECT_GT(ticks, 0) << r.err;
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

// Listed addresses in the bank window are counted apart inside the parentheses, each
// once, and only when there are any: the fields around them keep their places.
TEST_F(TranslateTool, ListedAddressesInTheBankWindowAreCountedApart)
{
    std::string set = make_romset(romset_variant::complete);
    const struct {
        const char* list;
        std::string listed, in_window;
    } cases[] = {
        {"001000\nC00400\n300000\n", "3 listed addresses (", " not translated), roots: "},
        {"200000\n001000\n2FFFFE\n200001\n300000\n200000\n", "6 listed addresses (",
         " not translated; 3 in the bank window, native only while bank 0 is mapped), roots: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        write_file(dir + "/entries.txt", c.list);
        result r = run("--rom-path " + set + " --entries " + dir + "/entries.txt --out " + out);
        EXPECT_EQ(r.status, 0) << r.err;
        size_t listed = r.out.find(", " + c.listed);
        ASSERT_NE(listed, std::string::npos) << r.out;
        size_t digits = listed + 2 + c.listed.size();
        size_t rest = r.out.find_first_not_of("0123456789", digits);
        EXPECT_GT(rest, digits) << r.out;
        EXPECT_EQ(r.out.compare(rest, c.in_window.size(), c.in_window), 0) << r.out;
    }
    remove_romset(set);
}

// A run that fails leaves the folder's old translation whole, never a mix of old and new
// files, and no temporary file; one that succeeds replaces every file. Temporary files
// are made afresh, never through a name that is there already. A signal during the
// renames waits for the last, and then ends the run by its default action.
TEST_F(TranslateTool, TheTranslationIsWrittenWholeOrTheOldOneStays)
{
    // $1000: NOP, RTS, STOP #$2700, RTS: one routine, whose unit is the only one over 1 KB.
    write_file(dir + "/flat.bin", std::string("\x4E\x71\x4E\x75\x4E\x72\x27\x00\x4E\x75", 10));
    write_file(dir + "/entries.txt", "001000\n001002\n");
    const std::string args = "--flat " + dir + "/flat.bin --load 0x1000 --entries " + dir + "/entries.txt --out ";
    const struct {
        const char* what;
        std::string limits;                             // shell commands before the run
        std::string shim;                               // preloaded in this mode
        std::function<void(const std::string&)> plant;  // into the output folder
        int status;
        std::string line;                               // on stderr
        bool replaced;                                  // the new translation is there
    } cases[] = {
        {"a file-size limit at the eighth unit, after seven were written", "ulimit -f 1; ", "", nullptr, 1,
         "error: cannot write " + out + "/unit_08.cpp: File too large\n", false},
        {"a folder in the way of the entry table, found before anything is written", "", "",
         [](const std::string& o) {
             ASSERT_EQ(unlink((o + "/entry_table.cpp").c_str()), 0);
             ASSERT_EQ(mkdir((o + "/entry_table.cpp").c_str(), 0755), 0);
         },
         1, "error: cannot write " + out + "/entry_table.cpp: not a regular file\n", false},
        {"a link where an earlier version put its temporary file", "", "",
         [](const std::string& o) { ASSERT_EQ(symlink("../victim.txt", (o + "/unit_05.cpp.tmp").c_str()), 0); },
         0, "", true},
        // The tool says nothing; the line is the shell's.
        {"SIGTERM after the fifth of the seventeen renames", "", "rename-signal", nullptr, 128 + SIGTERM,
         "Terminated\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string command = "rm -rf " + shell_quoted(out) + " && mkdir " + shell_quoted(out);
        ASSERT_EQ(std::system(command.c_str()), 0);
        for (const std::string& name : flat_translation_files()) write_file(out + "/" + name, "// old " + name + "\n");
        write_file(dir + "/victim.txt", "victim\n");
        if (c.plant) c.plant(out);
        std::set<std::string> before = folder_entries(out);
        result r = run(args + out, c.limits, c.shim);
        EXPECT_EQ(r.status, c.status);
        if (c.status) {
            EXPECT_EQ(r.err, c.line);
            EXPECT_EQ(r.out, "");
        }
        EXPECT_EQ(folder_entries(out), before);  // nothing left behind, nothing planted followed or removed
        for (const std::string& name : flat_translation_files()) {
            struct stat st;
            if (stat((out + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            std::string text = read_text(out + "/" + name);
            if (!c.replaced)
                EXPECT_EQ(text, "// old " + name + "\n");
            else
                EXPECT_EQ(text.rfind("// Generated by kelvane_translate from ", 0), 0u) << name;
        }
        EXPECT_EQ(read_text(dir + "/victim.txt"), "victim\n");
    }
}

// Messages name the folder the user gave, escaped as the program escapes paths; so do
// the generated files' first lines, where a newline would end the comment.
TEST_F(TranslateTool, PathsAreEscapedInMessagesAndInTheGeneratedFiles)
{
    const std::string missing = dir + "/no\x1B[2Jdir";
    result r = run("--flat " + dir + "/none.bin --load 0x1000 --out " + shell_quoted(missing));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: cannot write the translation to " + dir + "/no\\x1B[2Jdir: No such file or directory\n");

    const std::string odd = dir + "/a\nb";
    ASSERT_EQ(mkdir(odd.c_str(), 0755), 0);
    write_file(odd + "/flat.bin", std::string("\x4E\x75", 2));
    r = run("--flat " + shell_quoted(odd + "/flat.bin") + " --load 0x1000 --out " + out);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string unit = read_text(out + "/unit_01.cpp");
    EXPECT_EQ(unit.substr(0, unit.find('\n')),
              "// Generated by kelvane_translate from " + dir + "/a\\x0Ab/flat.bin. Do not edit.");
}

// Whatever the memory limit, the run ends with a line saying what failed (or not at all)
// and leaves the old translation whole or the new one; somewhere in the range the
// translation itself runs out of memory.
TEST_F(TranslateTool, RunningOutOfMemoryIsALineAndLeavesTheOldTranslation)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "skipped: AddressSanitizer reserves more address space than any limit here allows";
#endif
    write_file(dir + "/flat.bin", std::string("\x4E\x71\x4E\x75", 4));
    const std::string translate = "--flat " + dir + "/flat.bin --load 0x1000 --out " + out;
    bool translation_ran_out = false;
    for (int limit_kb = 4000; limit_kb <= 40000; limit_kb += 2000) {
        SCOPED_TRACE("ulimit -v " + std::to_string(limit_kb));
        for (const std::string& name : flat_translation_files()) write_file(out + "/" + name, "// old\n");
        result r = run(translate, "ulimit -v " + std::to_string(limit_kb) + "; ");
        if (r.status == 127) continue;  // too little for the program to start at all
        ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << " " << r.err;
        if (r.status == 1) {
            EXPECT_EQ(r.err.rfind("error: cannot allocate ", 0), 0u) << r.err;
            translation_ran_out |= r.err == "error: cannot allocate the memory the translation needs\n";
        }
        EXPECT_EQ(folder_entries(out).size(), flat_translation_files().size());
        for (const std::string& name : flat_translation_files())
            EXPECT_EQ(read_text(out + "/" + name) == "// old\n", r.status == 1) << name;
    }
    EXPECT_TRUE(translation_ran_out);
}

}  // namespace
