// The statistics line, the profile listing and the uncovered-entry list file.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine_internal.h"
#include "engine/tests/fake_machine.h"

namespace {

// Checks the text exec_print_stats writes to standard error and the list file dump_misses merges.
// The fixture gives each test a reset machine, an engine without native entries, a drained profile
// and a temporary directory of its own. Tests feed in data through note_miss, profile_add or the
// global counters, then call stats or dump, which capture standard error and return or pass back
// the text for an exact comparison.
std::string read_file(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& text)
{
    // The temporary stream truncates an old file and closes at the end of the statement, so the
    // text is in place before the next call reads it. No newline is added, which lets a test leave
    // the last line open.
    std::ofstream(path) << text;
}

class EngineStats : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        fake_machine_reset();
        exec_init(nullptr, 0, 0);
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/engine_stats_XXXXXX";
        dir = mkdtemp(pattern);
        // Drain the profile that earlier tests may have left.
        setenv("NG_PROFILE", "", 1);
        ::testing::internal::CaptureStderr();
        // Printing the profile also empties it. The output is captured only to be thrown away.
        exec_print_stats();
        ::testing::internal::GetCapturedStderr();
        unsetenv("NG_PROFILE");
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
    // GoogleTest allows one open capture of standard error at a time, so stats and dump must not
    // be called inside another capture.
    std::string stats()
    {
        ::testing::internal::CaptureStderr();
        exec_print_stats();
        return ::testing::internal::GetCapturedStderr();
    }
    int dump(const std::string& path, std::string* err = nullptr)
    {
        ::testing::internal::CaptureStderr();
        int r = dump_misses(path.c_str());
        std::string e = ::testing::internal::GetCapturedStderr();
        // A caller that passes no string still has the message captured, just not returned.
        if (err)
            *err = e;
        return r;
    }
    size_t files_in_dir()  // temporary files are hidden ones: count those too
    {
        size_t n = 0;
        DIR* d = opendir(dir.c_str());
        while (dirent* e = readdir(d))
            n += strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0;
        closedir(d);
        return n;
    }
};

TEST_F(EngineStats, TotalsLinePercentages)
{
    // The share is native / (native + interpreted): 3 of 4 gives 75.00 and 2 of 3 rounds to 66.67.
    // With both at 0 the line must still show 0.00 instead of dividing by zero.
    struct Case {
        uint64_t native, interpreted;
        const char* percent;
    } cases[] = {{3, 1, "(75.00% native)"}, {0, 0, "(0.00% native)"}, {0, 5, "(0.00% native)"},
                 {2, 1, "(66.67% native)"}};
    for (const Case& c : cases) {
        native_blocks = 7;
        native_instructions = c.native;
        interpreted_instructions = c.interpreted;
        miss_count = 2;
        std::string expected = "[exec] native blocks 7, native instructions " + std::to_string(c.native) +
                               ", interpreted instructions " + std::to_string(c.interpreted) + " " +
                               c.percent + ", 2 uncovered entry points\n";
        EXPECT_EQ(stats(), expected);
    }
}

// Window entries noted while a bank other than 0 was mapped get a line after the totals:
// each listed one counted once, whatever else it was noted under.
TEST_F(EngineStats, BankWindowLineCountsEntriesReachedWithAnotherBank)
{
    struct note {
        uint32_t pc, bank_offset;
    };
    const std::string tail = " reached in the bank window 0x200000-0x2FFFFF while a bank other than 0 was "
                             "mapped; code there runs natively only from bank 0, so ";
    // In the third case 0x200101 and 0x200100 are one entry, as bit 0 is dropped, and 0x200000 was
    // seen under bank 0 only, so the count is 1. In the fourth, 0x200100 is already listed from
    // bank 0 when it comes again under another bank; the repeat must still mark it, which with
    // 0x2FFFFE makes 2.
    const struct {
        const char* what;
        bool list_full_first;
        std::vector<note> notes;
        std::string line;
    } cases[] = {
        {"bank 0 only", false, {{0x200000, 0}, {0x2FFFFE, 0}}, ""},
        {"another bank, outside the window", false, {{0x001000, 0x100000}, {0xC00400, 0x100000}}, ""},
        {"one entry under two banks, twice", false, {{0x200101, 0x100000}, {0x200100, 0x700000}, {0x200000, 0}},
         "[exec] 1 of the uncovered entry points was" + tail + "it stays in the interpreter\n"},
        {"noted under bank 0 first", false, {{0x200100, 0}, {0x200100, 0x100000}, {0x2FFFFE, 0x100000}},
         "[exec] 2 of the uncovered entry points were" + tail + "they stay in the interpreter\n"},
        {"not listed: the list was full", true, {{0x200100, 0x100000}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once per test, not once per case, so without this the entries of one case
        // would count in the next.
        fake_machine_reset();
        exec_init(nullptr, 0, 0);
        // Steps of 2 keep the fillers distinct, since an odd address would fall together with the
        // even one below it.
        if (c.list_full_first)
            for (uint32_t i = 0; i < miss_list_capacity; i++)
                note_miss(i * 2);
        for (const note& n : c.notes) {
            // The bank has to be set before the call, because note_miss takes only the PC and sees
            // the bank through this global.
            bank_offset = n.bank_offset;
            note_miss(n.pc);
        }
        // With bank 0 back before printing, the line can only come from what was remembered at
        // each note.
        bank_offset = 0;
        std::string out = stats();
        ASSERT_EQ(out.rfind("[exec] native blocks ", 0), 0u) << out;
        EXPECT_EQ(out.substr(out.find('\n') + 1), c.line);
    }
}

TEST_F(EngineStats, VerifyLineOnlyWithVerify)
{
    exec_set_verify(1);
    std::string out = stats();
    // rfind with position 0 matches only at the start of the text, so this also requires the
    // verify line to come before the totals.
    EXPECT_EQ(out.rfind("[verify] ", 0), 0u) << out;
    EXPECT_NE(out.find(" blocks checked, "), std::string::npos);
    exec_set_verify(0);
    EXPECT_EQ(stats().find("[verify]"), std::string::npos);
}

// Computes the profile table's slot for a PC, one of 4096, so that the test can arrange
// collisions. It must agree with the hash profile_add uses, or the expected order of ties below no
// longer holds.
uint32_t profile_hash(uint32_t pc)
{
    return (pc * 0x9E3779B1u) & 0xFFF;
}

TEST_F(EngineStats, ProfileListsLargestFirstAndIsUsedUp)
{
    put16(0x2000, 0x4E71);
    // A second PC hashing to 0x2000's slot lands in the next one; a third elsewhere.
    uint32_t slot = profile_hash(0x2000), other = 0x2002, third = 0x6000;
    // The low 12 bits of the product depend only on the low 12 bits of the PC, so 0x2000 has slot
    // 0 and the search stops at 0x3000, also slot 0.
    while (profile_hash(other) != slot)
        other += 2;
    // 0x6000 falls in slot 0 as well; one step on, 0x6002 gives slot 0x362, clear of slots 0 and
    // 1.
    while (profile_hash(third) == slot || profile_hash(third) == ((slot + 1) & 0xFFF))
        third += 2;
    // 0x2000 has to be added before other to hold the shared slot and push other into the next
    // one.
    profile_add(0x2000, 5);
    profile_add(other, 7);
    profile_add(0x2000, 4);  // 9 in all
    profile_add(0x4000, 0);  // leaves its slot free
    profile_add(third, 7);   // ties with other: the lower slot prints first
    uint32_t first7 = ((slot + 1) & 0xFFF) < profile_hash(third) ? other : third;
    uint32_t second7 = first7 == other ? third : other;
    setenv("NG_PROFILE", "1", 1);
    std::string out = stats();
    unsetenv("NG_PROFILE");
    std::istringstream lines(out);
    std::string l[4];
    for (std::string& line : l)
        std::getline(lines, line);
    char expect[3][64];
    snprintf(expect[0], 64, "[profile]          9 interpreted from $002000  ");
    snprintf(expect[1], 64, "[profile]          7 interpreted from $%06X  ", first7);
    snprintf(expect[2], 64, "[profile]          7 interpreted from $%06X  ", second7);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(l[i].rfind(expect[i], 0), 0u) << out;
    // The totals come straight after three profile lines, so 0x4000 with its count of 0 was not
    // listed.
    EXPECT_EQ(l[3].rfind("[exec] ", 0), 0u) << out;
    setenv("NG_PROFILE", "", 1);
    out = stats();
    unsetenv("NG_PROFILE");
    EXPECT_EQ(out.find("[profile]"), std::string::npos) << out;
}

TEST_F(EngineStats, ListMergeReadsSixDigitLinesAndLeavesOtherFilesAlone)
{
    std::string path = dir + "/misses.txt";
    write_file(path, "0002a0\n\n0001F4\nC00400");  // lower case, an empty line, no last newline
    std::string err;
    EXPECT_EQ(dump(path, &err), 0);
    // Even with nothing new the file is rewritten in order, in upper case, without the empty line
    // and with a last newline.
    EXPECT_EQ(read_file(path), "0001F4\n0002A0\nC00400\n");
    EXPECT_EQ(err, "[exec] 0 new entry points; " + path + " now lists 3\n");

    // Text that is no list stays as it was, even with entries to add.
    note_miss(0x001000);
    // "add" and "cafe" consist of hexadecimal digits but are not six long, so a looser reader
    // could take them for addresses.
    const std::string notes = "# kelvane\n\nadd\ncafe\n";
    write_file(path, notes);
    EXPECT_EQ(dump(path, &err), -1);
    EXPECT_EQ(err, "error: " + path + " is not an uncovered-entry list: line 1 is '# kelvane', not a "
                   "six-digit hexadecimal address\n");
    EXPECT_EQ(read_file(path), notes);
    EXPECT_EQ(files_in_dir(), 1u);
}

TEST_F(EngineStats, ListMergeAddsThisRunSortedWithoutRepeats)
{
    std::string path = dir + "/misses.txt";
    write_file(path, "002000\n003000\n");
    note_miss(0x003000);
    note_miss(0x001000);
    note_miss(0xC20400);
    std::string err;
    EXPECT_EQ(dump(path, &err), 0);
    EXPECT_EQ(read_file(path), "001000\n002000\n003000\nC20400\n");
    // 003000 was listed already: two are new.
    EXPECT_EQ(err, "[exec] 2 new entry points; " + path + " now lists 4\n");
}

TEST_F(EngineStats, EmptyListWithoutFileWritesEmptyFile)
{
    std::string path = dir + "/new.txt";
    std::string err;
    EXPECT_EQ(dump(path, &err), 0);
    EXPECT_EQ(read_file(path), "");
    EXPECT_EQ(err, "[exec] 0 new entry points; " + path + " now lists 0\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // 0044 holds the read bits of group and others; mkstemp creates files with mode 0600, which
    // would fail here.
    EXPECT_NE(st.st_mode & 0044, 0u);  // not left with a temporary file's private mode
}

TEST_F(EngineStats, ListThatCannotBeUsedIsReportedAndLeftAlone)
{
    mkfifo((dir + "/fifo").c_str(), 0644);  // reading it must not wait for a writer
    mkdir((dir + "/sub").c_str(), 0755);
    // O_NOCTTY keeps the new terminal from becoming the controlling one. grantpt and unlockpt must
    // succeed before the other end, named by ptsname, can be opened.
    int terminal = posix_openpt(O_RDWR | O_NOCTTY);  // a device of our own
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    std::string device = ptsname(terminal);
    // A missing file alone counts as an empty list, so the first path fails only when written; the
    // others exist and are refused when read.
    const struct { std::string path, line; } cases[] = {
        {dir + "/no/such/dir/list.txt", "cannot write " + dir + "/no/such/dir/list.txt: No such file or directory"},
        {dir + "/sub", "cannot read " + dir + "/sub: not a regular file"},
        {dir + "/fifo", "cannot read " + dir + "/fifo: not a regular file"},
        {device, "cannot read " + device + ": not a regular file"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_EQ(dump(c.path, &err), -1) << c.path;
        EXPECT_EQ(err, "error: " + c.line + "\n");
    }
    // The terminal stays open until the loop is done, because its device path goes away with it.
    close(terminal);
    struct stat st;
    EXPECT_EQ(stat((dir + "/fifo").c_str(), &st), 0);
    // Still being a FIFO shows that no regular file was renamed over it.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(files_in_dir(), 2u);  // the FIFO and the folder, nothing left beside them
}

TEST_F(EngineStats, FailedWriteKeepsExistingList)
{
    std::string path = dir + "/misses.txt";
    std::string old_list;
    // 50 lines of 7 bytes make 350 bytes; with the 100 entries noted below, the merged list would
    // need 1050.
    for (int i = 0; i < 50; i++) {
        char line[16];
        snprintf(line, sizeof line, "%06X\n", 0x10000 + 2 * i);
        old_list += line;
    }
    write_file(path, old_list);
    for (uint32_t i = 0; i < 100; i++)
        note_miss(0x20000 + 2 * i);
    // A file size limit far below the merged list makes the write fail part-way.
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again afterwards without privileges.
    small.rlim_cur = 256;  // room for the captured message, not for the list
    // Writing past the limit raises SIGXFSZ, which by default ends the process; when ignored, the
    // write fails with "File too large" instead.
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string err;
    int result = dump(path, &err);
    // Limit and handler go back before the checks, so that a failing check can still write its
    // output.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(err, "error: cannot write " + path + ": File too large\n");
    EXPECT_EQ(read_file(path), old_list);
    EXPECT_EQ(files_in_dir(), 1u) << "temporary file left behind";
}

TEST_F(EngineStats, ListThroughSymlinkUpdatesItsTarget)
{
    std::string target = dir + "/list.txt", link = dir + "/link.txt";
    write_file(target, "002000\n");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    note_miss(0x001000);
    EXPECT_EQ(dump(link), 0);
    EXPECT_EQ(read_file(target), "001000\n002000\n");
    struct stat st;
    // lstat examines the link itself where stat would follow it, so a list renamed over the link
    // would show up as a regular file.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(EngineStats, CompareU32Orders)
{
    // Subtracting these as 32-bit values gives 2, the wrong sign, and a signed comparison would
    // take b for -1; both mistakes would fail here.
    uint32_t a = 1, b = 0xFFFFFFFF;
    EXPECT_EQ(compare_u32(&a, &b), -1);
    EXPECT_EQ(compare_u32(&b, &a), 1);
    EXPECT_EQ(compare_u32(&a, &a), 0);
}

}  // namespace
